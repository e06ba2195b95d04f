#pragma once
// The analysis context: the settings and shared services that every step of
// text analysis (tokenizer, token list, noun and key phrases, rhetoric,
// segmenter, summarizer) receives by const reference.
//
// A caller builds one context per document, adjusts its settings and hands
// it to each step in turn. The context owns nothing it refers to: the
// stemmer, the stop words and the stop flag must outlive it; the
// knowledge-base language object belongs to the knowledge base.
//
// The context is read-only while analysis runs. The one value that changes
// under a running analysis is the stop flag, set by another thread: the
// long loops poll IsStopped and leave once it reads true, and the caller
// then tests the same flag to report the stop.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskBase/VorskLanguageID.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace VorskLanguage {
class StemmingBase;
class StopWords;
} // namespace VorskLanguage

namespace VorskLanguage::Quorin {

namespace KnowledgeBaseImport {
class Language;
}

// Segmentation algorithms; the segmenter carries out the word count one
// only (any other value yields no segments).
enum EnumSegmenterAlgorithm : std::int32_t {
    SEGMENTER_WORD_COUNT = 0,
};

// Processing-rule bits read by the tokenizer and the token list.
enum EnumProcessingRules : std::uint32_t {
    RULE_SENTENCES = 0x1,          // sentence boundaries
    RULE_WORD_CLASSES = 0x2,       // knowledge-base word classes (with RULE_SENTENCES)
    RULE_WORD_OCCURRENCES = 0x100000,  // the token list records every non-stop word
};

class VORSKLANGUAGE_EXPORT Context {
public:
    // The defaults every new context starts from.
    static constexpr std::uint32_t UNLIMITED = 0xFFFFFFFF;
    static constexpr std::uint32_t DEFAULT_MAX_SIZE = UNLIMITED;
    static constexpr std::uint32_t DEFAULT_MAX_TOKENS = 0xFFFFFFFE;
    static constexpr std::uint32_t DEFAULT_MAX_SENTENCES = UNLIMITED;
    static constexpr std::uint32_t DEFAULT_MAX_WORDS = UNLIMITED;
    static constexpr bool DEFAULT_CUT_LAST_SENTENCE = false;
    static constexpr std::uint32_t DEFAULT_MAX_CANON_WORD_OCCURENCES = UNLIMITED;
    static constexpr std::uint32_t DEFAULT_MAX_WORD_LENGTH = 128;
    static constexpr std::uint32_t DEFAULT_MAX_NOUN_PHRASE_LENGTH = 7;
    static constexpr std::uint32_t DEFAULT_NUM_WORKING_NOUN_PHRASES = 50;
    static constexpr bool DEFAULT_IGNORE_ENTITIES_IN_KEY_PHRASES = false;
    static constexpr std::uint32_t DEFAULT_NUM_KEY_PHRASES = 10;
    static constexpr std::uint32_t DEFAULT_PROCESSING_RULES = 0;
    static constexpr std::uint32_t DEFAULT_TOKEN_LIST_MAX_MEMORY_FOR_TOKENS = 4194304;
    static constexpr bool DEFAULT_TOKEN_LIST_USE_STRING_CACHE = false;
    static constexpr std::uint32_t DEFAULT_TOKEN_LIST_STRING_CACHE_SIZE = 5000;
    static constexpr std::uint32_t DEFAULT_TOKEN_LIST_STRING_BUFFER_SIZE = 65536;
    static constexpr EnumSegmenterAlgorithm DEFAULT_SEGMENTER_ALGORITHM = SEGMENTER_WORD_COUNT;
    static constexpr std::uint32_t DEFAULT_SEGMENTER_WORD_COUNT = 2500;
    static constexpr std::uint32_t DEFAULT_SEGMENTER_MAX_SEGMENTS = 500;
    static constexpr std::uint32_t DEFAULT_SUMMARIZER_MAX_SENTENCES = UNLIMITED;

    // Stores the arguments, takes every default and looks up the
    // knowledge-base object of the language (the default language object
    // for a language without tables). `stopFlag` may be null.
    Context(Vorsk::LANGUAGE language, const StemmingBase& stemmer, const VorskLanguage::StopWords& stopWords,
            const std::atomic<bool>* stopFlag);
    ~Context();

    Context(const Context&) = default;
    Context& operator=(const Context&) = delete;

    Vorsk::LANGUAGE Language() const { return m_Language; }
    const KnowledgeBaseImport::Language* LanguageSpecificKnowledge() const { return m_Knowledge; }
    // Replaces the knowledge-base object (never owned; it must outlive the
    // context): for callers and tests with word tables of their own. Null
    // is refused (std::invalid_argument).
    void LanguageSpecificKnowledge(const KnowledgeBaseImport::Language* knowledge);

    // One getter and one setter per setting; setters check no range.
    std::uint32_t MaxSize() const { return m_MaxSize; }
    void MaxSize(std::uint32_t value) { m_MaxSize = value; }
    std::uint32_t MaxTokens() const { return m_MaxTokens; }
    void MaxTokens(std::uint32_t value) { m_MaxTokens = value; }
    std::uint32_t MaxSentences() const { return m_MaxSentences; }
    void MaxSentences(std::uint32_t value) { m_MaxSentences = value; }
    std::uint32_t MaxWords() const { return m_MaxWords; }
    void MaxWords(std::uint32_t value) { m_MaxWords = value; }
    bool CutLastSentence() const { return m_CutLastSentence; }
    void CutLastSentence(bool value) { m_CutLastSentence = value; }
    std::uint32_t MaxCanonWordOccurences() const { return m_MaxCanonWordOccurences; }
    void MaxCanonWordOccurences(std::uint32_t value) { m_MaxCanonWordOccurences = value; }
    std::uint32_t MaxWordLength() const { return m_MaxWordLength; }
    void MaxWordLength(std::uint32_t value) { m_MaxWordLength = value; }
    std::uint32_t MaxNounPhraseLength() const { return m_MaxNounPhraseLength; }
    void MaxNounPhraseLength(std::uint32_t value) { m_MaxNounPhraseLength = value; }
    std::uint32_t NumWorkingNounPhrases() const { return m_NumWorkingNounPhrases; }
    void NumWorkingNounPhrases(std::uint32_t value) { m_NumWorkingNounPhrases = value; }
    bool IgnoreEntitiesInKeyPhrases() const { return m_IgnoreEntitiesInKeyPhrases; }
    void IgnoreEntitiesInKeyPhrases(bool value) { m_IgnoreEntitiesInKeyPhrases = value; }
    std::uint32_t NumKeyPhrases() const { return m_NumKeyPhrases; }
    void NumKeyPhrases(std::uint32_t value) { m_NumKeyPhrases = value; }
    std::uint32_t ProcessingRules() const { return m_ProcessingRules; }
    void ProcessingRules(std::uint32_t value) { m_ProcessingRules = value; }
    std::uint32_t TokenListMaxMemoryForTokens() const { return m_TokenListMaxMemoryForTokens; }
    void TokenListMaxMemoryForTokens(std::uint32_t value) { m_TokenListMaxMemoryForTokens = value; }
    // The folder of the token lists' spill files; empty: DefaultTempPath().
    const std::string& TokenListTempPath() const { return m_TokenListTempPath; }
    void TokenListTempPath(const std::string& value) { m_TokenListTempPath = value; }
    bool TokenListUseStringCache() const { return m_TokenListUseStringCache; }
    void TokenListUseStringCache(bool value) { m_TokenListUseStringCache = value; }
    std::uint32_t TokenListStringCacheSize() const { return m_TokenListStringCacheSize; }
    void TokenListStringCacheSize(std::uint32_t value) { m_TokenListStringCacheSize = value; }
    std::uint32_t TokenListStringBufferSize() const { return m_TokenListStringBufferSize; }
    void TokenListStringBufferSize(std::uint32_t value) { m_TokenListStringBufferSize = value; }
    EnumSegmenterAlgorithm SegmenterAlgorithm() const { return m_SegmenterAlgorithm; }
    void SegmenterAlgorithm(EnumSegmenterAlgorithm value) { m_SegmenterAlgorithm = value; }
    std::uint32_t SegmenterWordCount() const { return m_SegmenterWordCount; }
    void SegmenterWordCount(std::uint32_t value) { m_SegmenterWordCount = value; }
    std::uint32_t SegmenterMaxSegments() const { return m_SegmenterMaxSegments; }
    void SegmenterMaxSegments(std::uint32_t value) { m_SegmenterMaxSegments = value; }
    std::uint32_t SummarizerMaxSentences() const { return m_SummarizerMaxSentences; }
    void SummarizerMaxSentences(std::uint32_t value) { m_SummarizerMaxSentences = value; }

    // The token list's share: the string cache size when the cache is on,
    // else 0.
    std::uint32_t EffectiveStringCacheSize() const
    {
        return m_TokenListUseStringCache ? m_TokenListStringCacheSize : 0;
    }

    const StemmingBase& Stemmer() const { return m_Stemmer; }
    const VorskLanguage::StopWords& StopWords() const { return m_StopWords; }

    // False without a stop flag, else the flag's current value.
    bool IsStopped() const { return m_StopFlag != nullptr && m_StopFlag->load(std::memory_order_relaxed); }

private:
    Vorsk::LANGUAGE m_Language;
    const KnowledgeBaseImport::Language* m_Knowledge;
    std::uint32_t m_MaxSize = DEFAULT_MAX_SIZE;
    std::uint32_t m_MaxTokens = DEFAULT_MAX_TOKENS;
    std::uint32_t m_MaxSentences = DEFAULT_MAX_SENTENCES;
    std::uint32_t m_MaxWords = DEFAULT_MAX_WORDS;
    bool m_CutLastSentence = DEFAULT_CUT_LAST_SENTENCE;
    std::uint32_t m_MaxCanonWordOccurences = DEFAULT_MAX_CANON_WORD_OCCURENCES;
    std::uint32_t m_MaxWordLength = DEFAULT_MAX_WORD_LENGTH;
    std::uint32_t m_MaxNounPhraseLength = DEFAULT_MAX_NOUN_PHRASE_LENGTH;
    std::uint32_t m_NumWorkingNounPhrases = DEFAULT_NUM_WORKING_NOUN_PHRASES;
    bool m_IgnoreEntitiesInKeyPhrases = DEFAULT_IGNORE_ENTITIES_IN_KEY_PHRASES;
    std::uint32_t m_NumKeyPhrases = DEFAULT_NUM_KEY_PHRASES;
    std::uint32_t m_ProcessingRules = DEFAULT_PROCESSING_RULES;
    std::uint32_t m_TokenListMaxMemoryForTokens = DEFAULT_TOKEN_LIST_MAX_MEMORY_FOR_TOKENS;
    std::string m_TokenListTempPath;
    bool m_TokenListUseStringCache = DEFAULT_TOKEN_LIST_USE_STRING_CACHE;
    std::uint32_t m_TokenListStringCacheSize = DEFAULT_TOKEN_LIST_STRING_CACHE_SIZE;
    std::uint32_t m_TokenListStringBufferSize = DEFAULT_TOKEN_LIST_STRING_BUFFER_SIZE;
    EnumSegmenterAlgorithm m_SegmenterAlgorithm = DEFAULT_SEGMENTER_ALGORITHM;
    std::uint32_t m_SegmenterWordCount = DEFAULT_SEGMENTER_WORD_COUNT;
    std::uint32_t m_SegmenterMaxSegments = DEFAULT_SEGMENTER_MAX_SEGMENTS;
    std::uint32_t m_SummarizerMaxSentences = DEFAULT_SUMMARIZER_MAX_SENTENCES;
    const StemmingBase& m_Stemmer;
    const VorskLanguage::StopWords& m_StopWords;
    const std::atomic<bool>* m_StopFlag;
};

// The directory of the token lists' spill files: the TEMP environment
// variable as read when the library loaded, or empty (the disk buffer then
// uses the user's private temporary directory).
VORSKLANGUAGE_EXPORT const std::string& DefaultTempPath();

} // namespace VorskLanguage::Quorin
