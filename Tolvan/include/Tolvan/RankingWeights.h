#pragma once
// The two packed inputs of result ranking, computed by the conversion step
// when a document is indexed and kept by the index files.
//
// RankingEngineTermDocWeight (16 bits per term and document) says where and
// how the term occurs in the document. Bit 0 is the least significant:
//   0 in title | 1-4 concept number | 5 in summary | 6 bold | 7 part of URI
//   8 underlined | 9 big font | 10 company-server word | 11 last directory
//   of the URI | 12-13 position class | 14-15 zero in merged weights
//
// RankingEngineDocWeight (15 bytes per document, no padding) holds the
// document-wide inputs; multi-byte values are little-endian and unaligned:
//   0-1   word: bits 0-5 title length, 6-8 quality class, 9-15 languages
//   2     bits 0-4 length class (bits 5-7 unused)
//   3-6   date, seconds since 1970 UTC
//   7-10  link rank, 32-bit float
//   11-12 collection id    13-14 source id
//
// Every setter stores its value masked to its field's width (a value out of
// range wraps) and leaves every other bit unchanged. Ranking keeps document
// weights in arrays and reads and writes each as one 15-byte block.

#include <Tolvan/TolvanExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstddef>
#include <cstdint>

namespace Tolvan {

class TOLVAN_EXPORT RankingEngineTermDocWeight {
public:
    constexpr RankingEngineTermDocWeight() = default;

    constexpr bool IsInTitle() const { return Bit(IN_TITLE); }
    constexpr void IsInTitle(bool value) { SetBit(IN_TITLE, value); }
    constexpr std::uint8_t ConceptNumber() const { return Field(CONCEPT_SHIFT, CONCEPT_MASK); }
    constexpr void ConceptNumber(std::uint8_t value) { SetField(CONCEPT_SHIFT, CONCEPT_MASK, value); }
    constexpr bool IsInSummary() const { return Bit(IN_SUMMARY); }
    constexpr void IsInSummary(bool value) { SetBit(IN_SUMMARY, value); }
    constexpr bool IsBold() const { return Bit(BOLD); }
    constexpr void IsBold(bool value) { SetBit(BOLD, value); }
    constexpr bool IsPartOfURI() const { return Bit(PART_OF_URI); }
    constexpr void IsPartOfURI(bool value) { SetBit(PART_OF_URI, value); }
    constexpr bool IsUnderlined() const { return Bit(UNDERLINED); }
    constexpr void IsUnderlined(bool value) { SetBit(UNDERLINED, value); }
    constexpr bool IsBigFont() const { return Bit(BIG_FONT); }
    constexpr void IsBigFont(bool value) { SetBit(BIG_FONT, value); }
    constexpr bool IsCompanyServer() const { return Bit(COMPANY_SERVER); }
    constexpr void IsCompanyServer(bool value) { SetBit(COMPANY_SERVER, value); }
    constexpr bool IsLastDirInURI() const { return Bit(LAST_DIR_IN_URI); }
    constexpr void IsLastDirInURI(bool value) { SetBit(LAST_DIR_IN_URI, value); }
    constexpr std::uint8_t TermPosition() const { return Field(POSITION_SHIFT, POSITION_MASK); }
    constexpr void TermPosition(std::uint8_t value) { SetField(POSITION_SHIFT, POSITION_MASK, value); }

    // The weight of two occurrences of one term in one document: the smaller
    // concept number and position class, the union of the flags, bits 14-15
    // clear. Symmetric.
    static RankingEngineTermDocWeight MergeTermDocWeights(const RankingEngineTermDocWeight& a,
                                                          const RankingEngineTermDocWeight& b);

    // The whole word, for the stream form and for tests.
    constexpr std::uint16_t GetBits() const { return m_Bits; }
    constexpr void SetBits(std::uint16_t bits) { m_Bits = bits; }

    friend constexpr bool operator==(const RankingEngineTermDocWeight&, const RankingEngineTermDocWeight&) = default;

private:
    static constexpr int IN_TITLE = 0;
    static constexpr int CONCEPT_SHIFT = 1;
    static constexpr std::uint16_t CONCEPT_MASK = 0x0F;
    static constexpr int IN_SUMMARY = 5;
    static constexpr int BOLD = 6;
    static constexpr int PART_OF_URI = 7;
    static constexpr int UNDERLINED = 8;
    static constexpr int BIG_FONT = 9;
    static constexpr int COMPANY_SERVER = 10;
    static constexpr int LAST_DIR_IN_URI = 11;
    static constexpr int POSITION_SHIFT = 12;
    static constexpr std::uint16_t POSITION_MASK = 0x03;

    constexpr bool Bit(int bit) const { return (m_Bits >> bit) & 1; }
    constexpr void SetBit(int bit, bool value)
    {
        m_Bits = static_cast<std::uint16_t>(value ? m_Bits | (1u << bit) : m_Bits & ~(1u << bit));
    }
    constexpr std::uint8_t Field(int shift, std::uint16_t mask) const
    {
        return static_cast<std::uint8_t>((m_Bits >> shift) & mask);
    }
    constexpr void SetField(int shift, std::uint16_t mask, std::uint8_t value)
    {
        m_Bits = static_cast<std::uint16_t>((m_Bits & ~(mask << shift)) | ((value & mask) << shift));
    }

    std::uint16_t m_Bits = 0;
};

class [[gnu::packed]] RankingEngineDocWeight {
public:
    static constexpr std::uint32_t STREAMED_SIZE = 15;

    constexpr RankingEngineDocWeight() = default;

    constexpr std::uint8_t GetTitleLength() const { return static_cast<std::uint8_t>(m_Word & 0x3F); }
    constexpr void SetTitleLength(std::uint8_t value) { SetWordField(0, 0x3F, value); }
    constexpr std::uint8_t GetDocQuality() const { return static_cast<std::uint8_t>((m_Word >> 6) & 0x07); }
    constexpr void SetDocQuality(std::uint8_t value) { SetWordField(6, 0x07, value); }
    constexpr std::uint8_t GetLanguage() const { return static_cast<std::uint8_t>(m_Word >> 9); }
    constexpr void SetLanguage(std::uint8_t value) { SetWordField(9, 0x7F, value); }
    constexpr std::uint8_t GetDocumentLength() const { return static_cast<std::uint8_t>(m_Length & 0x1F); }
    constexpr void SetDocumentLength(std::uint8_t value)
    {
        m_Length = static_cast<std::uint8_t>((m_Length & 0xE0) | (value & 0x1F));
    }
    constexpr std::uint32_t GetDocumentDate() const { return m_Date; }
    constexpr void SetDocumentDate(std::uint32_t value) { m_Date = value; }
    constexpr float GetLinkRank() const { return m_LinkRank; }
    constexpr void SetLinkRank(float value) { m_LinkRank = value; }
    constexpr std::uint16_t GetCollectionID() const { return m_CollectionID; }
    constexpr void SetCollectionID(std::uint16_t value) { m_CollectionID = value; }
    constexpr std::uint16_t GetSourceID() const { return m_SourceID; }
    constexpr void SetSourceID(std::uint16_t value) { m_SourceID = value; }

private:
    constexpr void SetWordField(int shift, std::uint16_t mask, std::uint8_t value)
    {
        m_Word = static_cast<std::uint16_t>((m_Word & ~(mask << shift)) | ((value & mask) << shift));
    }

    std::uint16_t m_Word = 0;
    std::uint8_t m_Length = 0;
    std::uint32_t m_Date = 0;
    float m_LinkRank = 0;
    std::uint16_t m_CollectionID = 0;
    std::uint16_t m_SourceID = 0;

    friend struct RankingWeightLayout;
};

// The record layouts are stored forms: sizes and offsets are fixed.
struct TOLVAN_EXPORT RankingWeightLayout {
    static_assert(sizeof(RankingEngineTermDocWeight) == 2);
    static_assert(sizeof(RankingEngineDocWeight) == RankingEngineDocWeight::STREAMED_SIZE);
    static_assert(offsetof(RankingEngineDocWeight, m_Word) == 0);
    static_assert(offsetof(RankingEngineDocWeight, m_Length) == 2);
    static_assert(offsetof(RankingEngineDocWeight, m_Date) == 3);
    static_assert(offsetof(RankingEngineDocWeight, m_LinkRank) == 7);
    static_assert(offsetof(RankingEngineDocWeight, m_CollectionID) == 11);
    static_assert(offsetof(RankingEngineDocWeight, m_SourceID) == 13);
};

// The term weight as its 2-byte word: a short transfer throws the stream's
// BinaryStreamPutEOFException or BinaryStreamGetEOFException.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RankingEngineTermDocWeight& weight);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RankingEngineTermDocWeight& weight);

// The document weight as its 15 bytes, moved with the stream's plain Put
// and Get: a short transfer is not detected. A short read fills the bytes
// that arrived and leaves the rest of the record as it was; callers that
// read weights from files check the sizes themselves.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RankingEngineDocWeight& weight);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RankingEngineDocWeight& weight);

} // namespace Tolvan
