#pragma once
// The tokenizer's scanner: everything between a raw token (the characters
// up to the next white space or control character, with the separators
// after it) and the tokens it gives. The reading of raw tokens from a
// source is the tokenizer's template (VorskTokenizer.cpp); the rest is here:
// building tokens (VorskTokenScanner.cpp), word classification and
// compounds (VorskTokenScannerWords.cpp) and sentence boundaries
// (VorskTokenScannerSentences.cpp).

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseFlatWordMap.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskLanguage::Quorin {

namespace TokenizerConstants {

// Classes of the characters that end a raw token: white space and control
// characters.
constexpr std::uint32_t TEXT_SEPARATORS = 0x420;
// Every canonical text: lower case, base letters (listed accents kept),
// ligatures expanded, punctuation look-alikes mapped.
constexpr std::uint32_t TOKEN_PREPARE_OPTIONS = 0x75;
// Most dash characters of a word joined across a line break.
constexpr std::uint32_t MAX_JOINED_DASHES = 5;
// Most parts of one run of a compound recorded as a word occurrence.
constexpr std::size_t MAX_COMPOUND_RUN = 16;

} // namespace TokenizerConstants

class Tokenizer::Scanner {
public:

    // Clears the list and gives it the context's limits.
    Scanner(const Context& context, TokenList& list);

    // The loop's limit checks before the next raw token: true when it must
    // stop (characters remain and more than MaxSize were read, more tokens
    // than MaxTokens, the sentence or word limit reached).
    bool LimitsStop(bool charactersRemain, std::uint32_t charsConsumed) const;
    // The same tests for the end, with MaxTokens itself a limit.
    bool LimitReached(bool charactersRemain, std::uint32_t charsConsumed) const;
    // Cuts the list back to the limits (and the last incomplete sentence
    // with CutLastSentence).
    void CutToLimits(bool complete);

    // Builds the tokens of one raw token. `positions` holds the source
    // position of each character and, last, the end position.
    void ProcessRawToken(const std::u16string& raw, const std::vector<std::uint32_t>& positions,
                         std::uint32_t state, const std::u16string& separators);

    static bool IsAbbreviationWord(const std::u16string& canon, const Context& context);
    // The same with the word's facts at hand.
    static bool AbbreviationWord(const std::u16string& canon, const KnowledgeBaseImport::Language& knowledge,
                                 const KnowledgeBaseImport::WordFacts& facts);

private:
    // A token being built, with its texts kept here until the list copies
    // them.
    struct Pending {
        std::u16string raw;
        std::u16string canon;
        Token token;
        // The canonical texts of the raw texts seen so far (at most
        // MAX_PREPARED_TEXTS), in one buffer: a text met again is not
        // prepared again.
        struct Span {
            std::size_t offset;
            std::size_t length;
        };
        static constexpr std::size_t MAX_PREPARED_TEXTS = 1u << 16;
        KnowledgeBaseImport::FlatWordMap<Span> prepared;
        std::u16string preparedTexts;

        // Texts from `text` (cut to the maximum word length), the type and
        // the state; both texts borrowed by the token.
        void Make(std::u16string_view text, std::uint32_t maxLength, std::uint32_t type, std::uint32_t state);
    };

    bool SentenceRule() const { return (m_Rules & RULE_SENTENCES) != 0; }

    // ---- Tokens (VorskTokenScanner.cpp)
    std::uint32_t AddWord(std::u16string_view text, std::uint32_t start, std::uint32_t length, std::uint32_t type,
                          std::uint32_t flags, std::uint32_t state, bool sentenceTest, bool wordPosition);
    void AddPunctuation(std::u16string_view characters, const std::uint32_t* positions, bool leading,
                        std::uint32_t state);
    // Positions, Add, the token-added step; returns the index.
    std::uint32_t Append(Token& token, std::uint32_t start, std::uint32_t length);
    void IncreaseWordPosition()
    {
        if (m_List.TokenCount() != 0)
            ++m_WordPosition;
    }

    // ---- Words (VorskTokenScannerWords.cpp)
    // Adds the flags a word's canonical text gives it: abbreviation, stop
    // word, number, part of speech, verb, rhetorical marker. They depend on
    // the text alone (and the context), so each text's flags are looked up
    // once per scanner (ClassFlags) and OR-ed in.
    void Classify(Token& token, const std::u16string& canon);
    struct WordClass {
        std::uint32_t partOfSpeech = 0;
        std::uint32_t type = 0;
    };
    WordClass ClassFlags(const std::u16string& canon) const;
    void SplitAtInnerPunctuation(std::u16string_view word, const std::uint32_t* positions, std::uint32_t state);
    void ClassifyCompound(std::uint32_t firstIndex, const std::vector<std::u16string>& parts);
    void AddCompoundOccurrences(std::uint32_t firstIndex, const std::vector<std::u16string>& parts);
    void EndCompound(std::uint32_t firstIndex, const std::vector<std::u16string>& parts);

    // ---- Sentences (VorskTokenScannerSentences.cpp)
    void TokenAdded();
    void CloseSentence();
    void CheckSentenceStart(const Token& token, std::uint32_t position);
    bool SentenceStartTest(const Token& t3, const Token& t2, const Token& t1, const Token& t,
                           std::uint32_t position) const;
    bool ShortSentenceStartTest(const Token& t2, const Token& t1, const Token& t, std::uint32_t position) const;
    bool SeparatorEndsSentence(const std::u16string& separators);
    void MarkCapitalisedSentence();

    const Context& m_Context;
    TokenList& m_List;
    const KnowledgeBaseImport::Language& m_Knowledge;
    std::uint32_t m_Rules;
    std::uint32_t m_MaxWordLength;

    std::uint32_t m_WordPosition = 0;
    std::uint32_t m_SentenceNumber = 0;
    std::uint32_t m_SentenceStart = 0;  // index of the current sentence's first token
    bool m_SentenceStartPending = true;
    bool m_NoLowercaseWord = true;
    std::uint32_t m_TokensInSentence = 0;
    bool m_LineBreakSinceToken = false;
    bool m_LineBreakSeen = true;
    // The last token's sentence number and word position, for the limits.
    std::uint32_t m_LastSentence = 0;
    std::uint32_t m_LastWordPosition = 0;

    // Reused texts, so that a raw token costs no allocation once they have
    // grown.
    Pending m_Pending;
    std::u16string m_Canon;
    std::u16string m_Joined;
    // The flags of the texts classified so far (at most
    // MAX_CLASSIFIED_WORDS texts; later ones are looked up each time).
    static constexpr std::size_t MAX_CLASSIFIED_WORDS = 1u << 16;
    KnowledgeBaseImport::FlatWordMap<WordClass> m_Classes;
};

} // namespace VorskLanguage::Quorin
