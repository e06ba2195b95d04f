// Tokens: text storage, flags, comparison and validity.

#include <VorskLanguage/VorskToken.h>

#include "VorskTokenRecord.h"

#include <VorskCharset/VorskUnicode.h>

#include <bit>
#include <cstring>
#include <utility>
#include <string_view>

namespace VorskLanguage::Quorin {

// The punctuation kinds are the character library's classes.
static_assert(std::uint32_t{PUNCT_BOUNDARY} == std::uint32_t{VorskCharset::Unicode::PUNCT_SEPARATOR});
static_assert(std::uint32_t{PUNCT_QUOTE} == std::uint32_t{VorskCharset::Unicode::PUNCT_QUOTATION_MARK});
static_assert(std::uint32_t{PUNCT_ARITHMETIC} == std::uint32_t{VorskCharset::Unicode::PUNCT_SYMBOL});
static_assert(std::uint32_t{PUNCT_OPENBRACKET} == std::uint32_t{VorskCharset::Unicode::PUNCT_OPENING_BRACKET});
static_assert(std::uint32_t{PUNCT_CLOSEBRACKET} == std::uint32_t{VorskCharset::Unicode::PUNCT_CLOSING_BRACKET});
static_assert(std::uint32_t{PUNCT_TRADEMARK} == std::uint32_t{VorskCharset::Unicode::PUNCT_REGISTERED});
static_assert(std::uint32_t{PUNCT_COMMERCIALAT} == std::uint32_t{VorskCharset::Unicode::PUNCT_AT});
static_assert(std::uint32_t{PUNCT_OTHER} == std::uint32_t{VorskCharset::Unicode::PUNCT_VERTICAL_OR_LOW_LINE});
// Token types must equal the values of the knowledge base import; renumbering either side stops
// the build here.
static_assert(TYPE_WORD == KnowledgeBaseImport::TypeValues::TYPE_WORD);
static_assert(TYPE_PUNCTUATION == KnowledgeBaseImport::TypeValues::TYPE_PUNCTUATION);

namespace TokenDetail {

// Returns a new[] array that the caller must release with delete[]. Empty text gives an array
// holding just the terminator, not null, and skips memcpy because an empty view may have a null
// data pointer.
char16_t* CopyText(std::u16string_view text)
{
    auto* copy = new char16_t[text.size() + 1];
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = 0;
    return copy;
}

// Null counts as empty text, so in operator== a token without text equals one with an empty text.
std::u16string_view View(const char16_t* text)
{
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

} // namespace TokenDetail

// The former content moves into old, which holds it until the function returns. Therefore other
// must be a different token: this one is moved from before other is read.
void Token::AssignOwned(const Token& other)
{
    const Token old(std::move(*this));
    CopyFrom(other);
}

// For tokens that own their texts only. Borrowed arrays belong to someone else, and inline
// characters are not addresses. The pointers are left as they are, so the caller must overwrite
// them or end the token's life.
void Token::FreeTexts() noexcept
{
    delete[] m_RawText.pointer;
    delete[] m_CanonText.pointer;
}

// Frees nothing that this token held, so the caller must have dealt with that first, as
// AssignOwned does. A copy of a token with borrowed texts is a plain field copy and borrows too.
void Token::CopyFrom(const Token& other)
{
    if (!other.OwnsTexts()) {
        TakeFields(other);
        return;
    }
    // Two tokens never free the same texts: the copy owns copies.
    char16_t* raw = TokenDetail::CopyText(TokenDetail::View(other.m_RawText.pointer));
    char16_t* canon = nullptr;
    try {
        canon = TokenDetail::CopyText(TokenDetail::View(other.m_CanonText.pointer));
    } catch (...) {
        delete[] raw;
        throw;
    }
    // Both allocations are done by now, so a failure leaves this token unchanged. The fields come
    // first because the pointers set below must replace those of other.
    TakeFields(other);
    m_RawText.pointer = raw;
    m_CanonText.pointer = canon;
}

// The storage bits say how the texts are held, and they survive even with replace. If a caller's
// flags could change them, characters might be read as pointers or borrowed arrays freed.
void Token::SetState(std::uint32_t flags, bool replace)
{
    const std::uint32_t storage = m_State & STATE_STORAGE_BITS;
    const std::uint32_t kept = replace ? 0 : m_State & ~STATE_STORAGE_BITS;
    m_State = static_cast<std::uint16_t>(storage | kept | (flags & ~STATE_STORAGE_BITS));
}

void Token::SetType(std::uint32_t flags, bool replace)
{
    m_Type = static_cast<std::uint16_t>(replace ? flags : m_Type | flags);
}

void Token::SetPartOfSpeechType(std::uint32_t flags, bool replace)
{
    m_Flags = replace ? flags : m_Flags | flags;
}

// Writes the same field as SetPartOfSpeechType; the token type decides how it is read. Adding
// without replace to a token that has word flags would mix the two kinds.
void Token::SetPunctuationType(std::uint32_t flags, bool replace)
{
    m_Flags = replace ? flags : m_Flags | flags;
}

// For inline texts the result points into the token itself, so it must not outlive the token or a
// change of its texts.
const char16_t* Token::RawText() const
{
    return HoldsInline() ? m_RawText.characters : m_RawText.pointer;
}

const char16_t* Token::CanonText() const
{
    return HoldsInline() ? m_CanonText.characters : m_CanonText.pointer;
}

void Token::StoreInline(char16_t raw, char16_t canon)
{
    // Zeroing the whole field also sets the second character to 0, which ends the text and is what
    // IsValid checks.
    std::memset(&m_RawText, 0, sizeof m_RawText);
    std::memset(&m_CanonText, 0, sizeof m_CanonText);
    m_RawText.characters[0] = raw;
    m_CanonText.characters[0] = canon;
    m_State = static_cast<std::uint16_t>((m_State & ~STATE_OWNED_TEXTS) | STATE_INLINE_TEXTS);
}

// Frees the former arrays except those the token still uses, so SetTexts may be given its own
// arrays again. With old texts A and B and new texts A and C, only B is deleted. If both old
// pointers are the same array, it is deleted once.
void Token::FreeOwned(const char16_t* raw, const char16_t* canon, const Token& now)
{
    const bool nowPointers = !now.HoldsInline();
    if (raw != nullptr && !(nowPointers && (raw == now.m_RawText.pointer || raw == now.m_CanonText.pointer)))
        delete[] raw;
    if (canon != nullptr && canon != raw &&
        !(nowPointers && (canon == now.m_RawText.pointer || canon == now.m_CanonText.pointer)))
        delete[] canon;
}

// With owned set, the token takes over arrays that must come from new[]. Otherwise it only borrows
// them and they must outlive its use, except that two one-character texts are copied into the
// token.
void Token::SetTexts(const char16_t* raw, const char16_t* canon, bool owned)
{
    // Read before the storage bits change below; afterwards nothing would tell whether the old
    // arrays have to be freed.
    const bool ownedBefore = OwnsTexts();
    const char16_t* oldRaw = ownedBefore ? m_RawText.pointer : nullptr;
    const char16_t* oldCanon = ownedBefore ? m_CanonText.pointer : nullptr;
    // Owned texts stay pointers even at one character, because storing them inline would drop the
    // arrays without freeing them.
    if (!owned && TokenRecordDetail::IsOneCharacter(raw) && TokenRecordDetail::IsOneCharacter(canon)) {
        StoreInline(raw[0], canon[0]);
    } else {
        m_RawText.pointer = raw;
        m_CanonText.pointer = canon;
        m_State = static_cast<std::uint16_t>(m_State & ~STATE_STORAGE_BITS);
        if (owned)
            m_State = static_cast<std::uint16_t>(m_State | STATE_OWNED_TEXTS);
    }
    // Freeing comes last, since raw and canon may point into the old arrays and are still read
    // above.
    if (ownedBefore)
        FreeOwned(oldRaw, oldCanon, *this);
}

void Token::SetCopyOfTexts(const std::u16string& raw, const std::u16string& canon)
{
    // SetTexts takes such texts inline and keeps no pointer to the caller's strings. Longer texts
    // need the copies below, or the token would point into strings it does not control.
    if (raw.size() == 1 && canon.size() == 1 && raw[0] != 0 && canon[0] != 0) {
        SetTexts(raw.c_str(), canon.c_str(), false);
        return;
    }
    char16_t* rawCopy = TokenDetail::CopyText(raw);
    char16_t* canonCopy = nullptr;
    try {
        canonCopy = TokenDetail::CopyText(canon);
    } catch (...) {
        delete[] rawCopy;
        throw;
    }
    SetTexts(rawCopy, canonCopy, true);
}

void Token::SetPositions(std::uint32_t sourcePosition, std::uint32_t sourceLength, std::uint32_t sentenceNumber,
                         std::uint32_t wordPos)
{
    m_SourcePosition = sourcePosition;
    // The length is held in 16 bits, so callers must keep it at 65535 or below.
    m_SourceLength = static_cast<std::uint16_t>(sourceLength);
    m_SentenceNumber = sentenceNumber;
    m_WordPos = wordPos;
}

// Compares texts by content and masks out the storage bits, so a token holding "a" inline equals
// one that points to "a" if the other fields agree.
bool Token::operator==(const Token& other) const
{
    return TokenDetail::View(RawText()) == TokenDetail::View(other.RawText()) &&
           TokenDetail::View(CanonText()) == TokenDetail::View(other.CanonText()) &&
           m_SourcePosition == other.m_SourcePosition && m_SourceLength == other.m_SourceLength &&
           m_SentenceNumber == other.m_SentenceNumber && m_WordPos == other.m_WordPos &&
           ((m_State ^ other.m_State) & ~STATE_STORAGE_BITS) == 0 && m_Type == other.m_Type &&
           m_Flags == other.m_Flags;
}

void Token::Clear()
{
    Token cleared;
    *this = std::move(cleared);
}

void Token::Set(const char16_t* raw, const char16_t* canon, std::uint32_t sourcePosition,
                std::uint32_t sourceLength, std::uint32_t sentenceNumber, std::uint32_t wordPos,
                std::uint32_t stateFlags, std::uint32_t typeFlags, std::uint32_t partOfSpeechFlags,
                std::uint32_t punctuationFlags)
{
    SetPositions(sourcePosition, sourceLength, sentenceNumber, wordPos);
    // Keeps the storage bits, which SetTexts still needs at the end to see whether the previous
    // texts must be freed.
    SetState(stateFlags, true);
    m_Type = static_cast<std::uint16_t>(typeFlags);
    m_Flags = (typeFlags & TYPE_WORD) != 0 ? partOfSpeechFlags : punctuationFlags;
    SetTexts(raw, canon, false);
}

bool Token::IsValid() const
{
    // A token without raw text is valid only as a wholly empty one, with all the fields tested
    // here null or zero.
    if (!HoldsInline() && m_RawText.pointer == nullptr)
        return m_CanonText.pointer == nullptr && m_SourcePosition == 0 && m_SourceLength == 0 &&
               m_SentenceNumber == 0 && m_State == 0 && m_Type == 0 && m_WordPos == 0 && m_Flags == 0;
    bool valid = m_SourceLength > 0 && m_Type != 0;
    // Punctuation has exactly one kind, so flags of 3, with two bits set, are rejected.
    // PUNCT_OTHER is the upper bound, so a new kind above it must move this limit.
    if ((m_Type & TYPE_PUNCTUATION) != 0)
        valid = valid && (m_Type & TYPE_WORD) == 0 && m_Flags != 0 && m_Flags <= PUNCT_OTHER &&
                std::has_single_bit(m_Flags);
    if ((m_Type & TYPE_WORD) != 0)
        valid = valid && (m_Type & TYPE_PUNCTUATION) == 0;
    if (OwnsTexts())
        valid = valid && !HoldsInline() && m_CanonText.pointer != nullptr;
    if (HoldsInline())
        valid = valid && m_RawText.characters[1] == 0 && m_CanonText.characters[1] == 0;
    return valid;
}

} // namespace VorskLanguage::Quorin
