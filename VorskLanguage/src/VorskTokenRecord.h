#pragma once
// The fixed 32-byte little-endian form of a token record in a token list's
// spill file, and field copies shared by the list and the token forms.
//
//   0  raw text       4  reference, or the inline character and a 0
//   4  canonical text 4  the same
//   8  source position 4
//  12  source length  2, then 2 bytes of 0
//  16  sentence number 4
//  20  state word     2 (storage bits included)
//  22  type word      2
//  24  word position  4
//  28  part of speech or punctuation kind 4

#include <VorskLanguage/VorskToken.h>

#include <cstdint>
#include <cstring>

namespace VorskLanguage::Quorin::TokenRecordDetail {

inline bool IsOneCharacter(const char16_t* text)
{
    return text != nullptr && text[0] != 0 && text[1] == 0;
}

// An inline text field: the character, then its terminator.
inline std::uint32_t InlineField(char16_t c)
{
    return c;
}

inline char16_t InlineCharacter(std::uint32_t field)
{
    return static_cast<char16_t>(field & 0xFFFF);
}

struct Fields {
    std::uint32_t rawField;
    std::uint32_t canonField;
    std::uint32_t sourcePosition;
    std::uint16_t sourceLength;
    std::uint32_t sentenceNumber;
    std::uint16_t state;
    std::uint16_t type;
    std::uint32_t wordPos;
    std::uint32_t flags;
};

template <class T>
inline void PutLittleEndian(unsigned char* at, T value)
{
    for (unsigned i = 0; i < sizeof(T); ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

template <class T>
inline T GetLittleEndian(const unsigned char* at)
{
    T value = 0;
    for (unsigned i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | static_cast<T>(static_cast<T>(at[i]) << (8 * i)));
    return value;
}

inline void Pack(const Token& token, std::uint32_t rawField, std::uint32_t canonField, unsigned char (&record)[32])
{
    PutLittleEndian<std::uint32_t>(record + 0, rawField);
    PutLittleEndian<std::uint32_t>(record + 4, canonField);
    PutLittleEndian<std::uint32_t>(record + 8, token.SourcePosition());
    PutLittleEndian<std::uint16_t>(record + 12, static_cast<std::uint16_t>(token.SourceLength()));
    PutLittleEndian<std::uint16_t>(record + 14, 0);
    PutLittleEndian<std::uint32_t>(record + 16, token.SentenceNumber());
    PutLittleEndian<std::uint16_t>(record + 20, static_cast<std::uint16_t>(token.GetStateFlags()));
    PutLittleEndian<std::uint16_t>(record + 22, static_cast<std::uint16_t>(token.GetTypeFlags()));
    PutLittleEndian<std::uint32_t>(record + 24, token.WordPos());
    PutLittleEndian<std::uint32_t>(record + 28, token.GetPartOfSpeechTypeFlags());
}

inline Fields Unpack(const unsigned char* record)
{
    return Fields{GetLittleEndian<std::uint32_t>(record + 0),  GetLittleEndian<std::uint32_t>(record + 4),
                  GetLittleEndian<std::uint32_t>(record + 8),  GetLittleEndian<std::uint16_t>(record + 12),
                  GetLittleEndian<std::uint32_t>(record + 16), GetLittleEndian<std::uint16_t>(record + 20),
                  GetLittleEndian<std::uint16_t>(record + 22), GetLittleEndian<std::uint32_t>(record + 24),
                  GetLittleEndian<std::uint32_t>(record + 28)};
}

// Everything but the texts and the storage bits, which the text setters own.
inline void ApplyFields(const Fields& fields, Token& token)
{
    token.SetPositions(fields.sourcePosition, fields.sourceLength, fields.sentenceNumber, fields.wordPos);
    token.SetState(fields.state, true);
    token.SetType(fields.type, true);
    token.SetPartOfSpeechType(fields.flags, true);
}

inline void CopyFieldsWithoutTexts(const Token& from, Token& to)
{
    to.SetPositions(from.SourcePosition(), from.SourceLength(), from.SentenceNumber(), from.WordPos());
    to.SetState(from.GetStateFlags(), true);
    to.SetType(from.GetTypeFlags(), true);
    to.SetPartOfSpeechType(from.GetPartOfSpeechTypeFlags(), true);
}

} // namespace VorskLanguage::Quorin::TokenRecordDetail
