#pragma once
// The token: the unit of text analysis. One word, punctuation mark or other
// piece of a text, with its raw and canonical spellings, where it stood in
// the source, its sentence and word numbers and four flag words that the
// tokenizer sets and the later analysis steps read and extend.
//
// A token is a small value. Its two texts are held in one of three ways,
// told by the two storage bits of the state word:
//   - inline (STATE_INLINE_TEXTS): both texts are one character long and
//     live in the text fields themselves, each followed by a 0 character;
//   - owned (STATE_OWNED_TEXTS): heap copies made for this token, freed
//     with it; copying such a token copies the texts;
//   - borrowed (neither bit): someone else's texts (normally a token list's
//     string buffers), which must outlive the token.
// The storage bits belong to the text setters: the flag setters never
// change them, so a token can neither lose texts it owns nor free texts it
// borrows.

#include <VorskLanguage/VorskLanguageExport.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseTypes.h>

#include <cstdint>
#include <string>

namespace VorskLanguage::Quorin {

// State flags: the low byte of the state word.
enum EnumStateTypes : std::uint32_t {
    STATE_BOLD = 0x1,
    STATE_UNDERLINED = 0x2,
    STATE_ITALIC = 0x4,
    STATE_TITLE = 0x8,
    STATE_HEADER_OR_FOOTER = 0x10,
    STATE_SECTION_TITLE = 0x20,
    STATE_ALL_CAP_SENTENCE = 0x40,
    STATE_TO_SUMMARIZE = 0x80,
};

// Type flags: the type word.
enum EnumTokenTypes : std::uint32_t {
    TYPE_STOPWORD = 0x1,
    TYPE_WORD = 0x2,
    TYPE_PUNCTUATION = 0x4,
    TYPE_NOUNPHRASE = 0x8,
    TYPE_KEYPHRASE = 0x10,
    ENTITY_PERSON = 0x20,
    ENTITY_LOCATION = 0x40,
    ENTITY_ORGANIZATION = 0x80,
    ENTITY_NOTHING = 0x100,
    ENTITY_MONEY = 0x200,
    ENTITY_MEASURE = 0x400,
    ENTITY_PERCENT = 0x800,
    ENTITY_TIME = 0x1000,
    ENTITY_DATE = 0x2000,
};

// Part-of-speech flags of a word token: the knowledge base's bits
// (POS_CONJUNCTION 0x1 ... ADVERB 0x20000000).
using KnowledgeBaseImport::EnumPOSTypes;
using enum KnowledgeBaseImport::EnumPOSTypes;

// Punctuation kinds of a punctuation token (exactly one per token): the
// values of the character library's punctuation classes.
enum EnumPunctTypes : std::uint32_t {
    PUNCT_BOUNDARY = 0x1,
    PUNCT_COMMA = 0x2,
    PUNCT_PERIOD = 0x4,
    PUNCT_APOSTROPHE = 0x8,
    PUNCT_QUOTE = 0x10,
    PUNCT_EXCLAMATION = 0x20,
    PUNCT_QUESTION = 0x40,
    PUNCT_COLON = 0x80,
    PUNCT_SEMICOLON = 0x100,
    PUNCT_ARITHMETIC = 0x200,
    PUNCT_ASTERISK = 0x400,
    PUNCT_DASH = 0x800,
    PUNCT_SLASH = 0x1000,
    PUNCT_BULLET = 0x2000,
    PUNCT_OPENBRACKET = 0x4000,
    PUNCT_CLOSEBRACKET = 0x8000,
    PUNCT_CURRENCY = 0x10000,
    PUNCT_COPYRIGHT = 0x20000,
    PUNCT_TRADEMARK = 0x40000,
    PUNCT_COMMERCIALAT = 0x80000,
    PUNCT_PERCENT = 0x100000,
    PUNCT_AMPERSAND = 0x200000,
    PUNCT_INVERTED = 0x400000,
    PUNCT_OTHER = 0x800000,
};

class VORSKLANGUAGE_EXPORT Token {
public:
    // The storage bits of the state word.
    static constexpr std::uint32_t STATE_INLINE_TEXTS = 0x4000;
    static constexpr std::uint32_t STATE_OWNED_TEXTS = 0x8000;
    static constexpr std::uint32_t STATE_STORAGE_BITS = STATE_INLINE_TEXTS | STATE_OWNED_TEXTS;

    // Both texts null, every number and flag word 0.
    Token() noexcept = default;
    // Owned texts are copied (the copy owns its own); borrowed and inline
    // texts are copied as they stand. Tokens are copied on every read of a
    // token list, so the common case (no owned texts) is a plain copy of
    // the fields, inline.
    Token(const Token& other)
    {
        if (other.OwnsTexts())
            CopyFrom(other);
        else
            TakeFields(other);
    }
    Token& operator=(const Token& other)
    {
        if (!OwnsTexts() && !other.OwnsTexts())
            TakeFields(other);
        else if (this != &other)
            AssignOwned(other);
        return *this;
    }
    // Owned texts change hands.
    Token(Token&& other) noexcept
    {
        TakeFields(other);
        other.TakeFields(Token());
    }
    Token& operator=(Token&& other) noexcept
    {
        if (this != &other) {
            if (OwnsTexts())
                FreeTexts();
            // Take the fields as they stand, then leave the source a
            // cleared token that owns nothing.
            TakeFields(other);
            other.TakeFields(Token());
        }
        return *this;
    }
    ~Token()
    {
        if (OwnsTexts())
            FreeTexts();
    }

    // True when every bit of the mask is set (a mask of 0 always is).
    bool IsState(std::uint32_t mask) const { return (m_State & mask) == mask; }
    bool IsType(std::uint32_t mask) const { return (m_Type & mask) == mask; }
    bool IsPartOfSpeechType(std::uint32_t mask) const { return (m_Flags & mask) == mask; }
    bool IsPunctuationType(std::uint32_t mask) const { return (m_Flags & mask) == mask; }

    // The state word whole, storage bits included.
    std::uint32_t GetStateFlags() const { return m_State; }
    std::uint32_t GetTypeFlags() const { return m_Type; }
    // Both read the one shared word: part of speech for a word, punctuation
    // kind for any other token.
    std::uint32_t GetPartOfSpeechTypeFlags() const { return m_Flags; }
    std::uint32_t GetPunctuationTypeFlags() const { return m_Flags; }

    // replace false: the flags are added; true: the word is replaced (for
    // the state word, all but its storage bits).
    void SetState(std::uint32_t flags, bool replace);
    void SetType(std::uint32_t flags, bool replace);
    void SetPartOfSpeechType(std::uint32_t flags, bool replace);
    void SetPunctuationType(std::uint32_t flags, bool replace);

    // The texts: the inline slots of the token itself, or the stored
    // pointers (null on a cleared token).
    const char16_t* RawText() const;
    const char16_t* CanonText() const;

    // owned false with two one-character texts: stored inline. Otherwise
    // the pointers are stored; owned true hands the texts (allocated with
    // new[]) to the token, owned false borrows them. Texts the token owned
    // before are freed once the new ones are in place.
    void SetTexts(const char16_t* raw, const char16_t* canon, bool owned);
    // Inline when both are one character long, else owned copies.
    void SetCopyOfTexts(const std::u16string& raw, const std::u16string& canon);

    std::uint32_t SourcePosition() const { return m_SourcePosition; }
    std::uint32_t SourceLength() const { return m_SourceLength; }
    std::uint32_t SentenceNumber() const { return m_SentenceNumber; }
    std::uint32_t WordPos() const { return m_WordPos; }
    // The length keeps its low 16 bits.
    void SetPositions(std::uint32_t sourcePosition, std::uint32_t sourceLength, std::uint32_t sentenceNumber,
                      std::uint32_t wordPos);

    // Texts by content (a null text reads as empty), the four numbers, the
    // state words without their storage bits, the type and shared words.
    bool operator==(const Token& other) const;
    bool operator!=(const Token& other) const { return !(*this == other); }

    // Back to the default token; owned texts are freed.
    void Clear();

    // Every field at once. The shared word takes the part-of-speech flags
    // when the type has TYPE_WORD, else the punctuation flags; the texts are
    // stored as by SetTexts(raw, canon, false).
    void Set(const char16_t* raw, const char16_t* canon, std::uint32_t sourcePosition, std::uint32_t sourceLength,
             std::uint32_t sentenceNumber, std::uint32_t wordPos, std::uint32_t stateFlags,
             std::uint32_t typeFlags, std::uint32_t partOfSpeechFlags, std::uint32_t punctuationFlags);

    // Whether the token is well formed: a cleared token, or one with a
    // source length and a type, not both word and punctuation, a
    // punctuation token with exactly one kind, owned texts with a canonical
    // text, inline texts each followed by a 0 character.
    bool IsValid() const;

private:
    // A text field: a pointer, or one character and its terminator (the
    // rest of the field is 0).
    union TextField {
        const char16_t* pointer;
        char16_t characters[sizeof(const char16_t*) / sizeof(char16_t)];
    };

    bool HoldsInline() const { return (m_State & STATE_INLINE_TEXTS) != 0; }
    bool OwnsTexts() const { return (m_State & STATE_OWNED_TEXTS) != 0; }
    void StoreInline(char16_t raw, char16_t canon);
    // Frees owned texts other than the ones the token now points at.
    static void FreeOwned(const char16_t* raw, const char16_t* canon, const Token& now);
    // Copies every field as it stands (texts by pointer).
    void TakeFields(const Token& other) noexcept
    {
        m_RawText = other.m_RawText;
        m_CanonText = other.m_CanonText;
        m_SourcePosition = other.m_SourcePosition;
        m_SourceLength = other.m_SourceLength;
        m_SentenceNumber = other.m_SentenceNumber;
        m_State = other.m_State;
        m_Type = other.m_Type;
        m_WordPos = other.m_WordPos;
        m_Flags = other.m_Flags;
    }
    // Copies every field, owned texts by value (this token owns nothing).
    void CopyFrom(const Token& other);
    // Copy assignment where either token owns its texts: the old texts are
    // freed once the copy is made.
    void AssignOwned(const Token& other);
    // Frees the owned texts (the fields stay as they are).
    void FreeTexts() noexcept;

    TextField m_RawText{nullptr};
    TextField m_CanonText{nullptr};
    std::uint32_t m_SourcePosition = 0;
    std::uint16_t m_SourceLength = 0;
    std::uint32_t m_SentenceNumber = 0;
    std::uint16_t m_State = 0;
    std::uint16_t m_Type = 0;
    std::uint32_t m_WordPos = 0;
    std::uint32_t m_Flags = 0;  // part of speech or punctuation kind
};

} // namespace VorskLanguage::Quorin
