#pragma once
// QueryHighlighterCallback: rewrites an HTML page so that the words of a
// query's phrases are wrapped in highlight tags. It is a client of the
// streaming HTML tokenizer (VorskHtmlStreamParser.h): the query highlighter
// builds one per page over an output buffer and runs the tokenizer with it.
//
// Words are matched in the form the index stores them: prepared (lower case,
// accents folded unless the user keeps them and does not stem, ligatures
// spelled out), then stemmed unless they are stop words; a stop word of the
// page matches any stop word of the query. A phrase matches across tags that
// only change the look of the text ("br", "td", ...) but not across a "p"
// tag; a word cut by a "b", "strong" or "i" tag is still one word, and its
// highlight is closed around the markup inside it. Nothing is highlighted in
// the head, title, style, select and option regions.
//
// The page reaches the output without its active content (its scripts,
// frames, objects, base element, event handlers, script addresses and META
// refresh: ActiveContentFilter.h), so that a search page may stream it into
// its own document: every tag is written anew as it was parsed and checked,
// text outside markup with its character entities decoded and escaped
// again (in the head, title, style and select regions as it came, less
// its "<"). Without phrases (or without tag pairs) the page is written so
// too, nothing highlighted. Text after a plaintext start tag is written
// escaped inside "<pre>".
//
// Memory is bounded whatever the page's size: elements wait in a pending
// queue until it holds more than DRAIN_NODES nodes or DRAIN_CHARACTERS
// characters, are then cut into words down to KEEP_NODES nodes, and the
// last HELD_TOKENS words and separators stay back between passes so that a
// phrase can match across a pass. Output leaves in chunks of at most
// OUTPUT_CHUNK_BYTES bytes, a character never split between two chunks.
//
// One page per object, one thread at a time.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConv.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskParser/VorskHtmlStreamParserBase.h>
#include <VorskParser/VorskHtmlStreamParserCallback.h>
#include <VorskParser/VorskHtmlNodeTypeTable.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class ActiveContentFilter;

class KEYWORDINDEXENGINE_EXPORT QueryHighlighterCallback : public VorskParser::HtmlStreamParserCallback {
public:
    using Phrase = std::vector<std::u16string>;
    using Phrases = std::vector<Phrase>;
    // Opening and closing text of one highlight.
    using TagPair = std::pair<std::u16string, std::u16string>;

    static constexpr std::size_t MAX_PHRASES = 20;
    static constexpr std::size_t MAX_PHRASE_WORDS = 15;
    static constexpr std::size_t DRAIN_NODES = 100;
    static constexpr std::size_t DRAIN_CHARACTERS = 262144;
    static constexpr std::size_t KEEP_NODES = 20;
    // A word is cut when its text would exceed this many bytes of UTF-16.
    static constexpr std::size_t MAX_WORD_BYTES = 1001;
    static constexpr std::size_t HELD_TOKENS = 100;
    static constexpr std::size_t OUTPUT_CHUNK_BYTES = 4096;

    // Phrase i is wrapped in tag pair i modulo the number of pairs. The
    // stemming type is NO_STEMMING when the user does not stem, the stop
    // words an empty own list when the user does not use them.
    QueryHighlighterCallback(Vorsk::BinaryStreamBuf& output, Vorsk::CHARSET charset, const Phrases& phrases,
                             const std::vector<TagPair>& highlightTags,
                             VorskLanguage::Language::StemmingType stemming,
                             const VorskLanguage::StopWords& stopWords, bool ignoreAccents);
    ~QueryHighlighterCallback() override;

    QueryHighlighterCallback(const QueryHighlighterCallback&) = delete;
    QueryHighlighterCallback& operator=(const QueryHighlighterCallback&) = delete;

    // The phrases that can be highlighted: the first MAX_PHRASES phrases,
    // each cut to MAX_PHRASE_WORDS words, without the phrases made only of
    // stop words. `out` is replaced.
    static void CleanQuery(const Phrases& in, const VorskLanguage::StopWords& stopWords, Phrases& out);

    // The phrases as matched: each word prepared and stemmed as the page's
    // words are.
    const Phrases& PreparedPhrases() const { return m_Phrases; }

    void StartDocument() override {}
    // Writes what is still queued and flushes the output.
    void EndDocument() override;
    // Queues one element; always goes on.
    bool Element(VorskParser::ElementType type, unsigned int start, unsigned int end,
                 const std::u16string& text) override;

private:
    enum NodeFlags : std::uint32_t {
        NODE_TEXT = 2,
        NODE_MARKUP = 4,
        NODE_NOT_SEARCHED = 8,
        NODE_BREAKS_WORDS = 16,
        NODE_PHRASE_BOUNDARY = 32,
        NODE_WORD = 64,
        NODE_STOP_WORD = 128,
    };
    static constexpr int NO_PAIR = -1;

    // One element of the page or one piece cut from it. A word (NODE_WORD)
    // holds its matching form in `text` and the page's text pieces and the
    // markup inside it in `pieces`.
    struct Node {
        std::u16string text;
        std::uint32_t flags = 0;
        std::vector<Node> pieces;
        int pair = NO_PAIR;

        bool Has(std::uint32_t bits) const { return (flags & bits) != 0; }
    };

    // The region a start tag opened in which nothing is searched.
    enum class SkipRegion { NONE, HEAD, TITLE, SCRIPT, STYLE, SELECT };

    void PreprocessQuery(const Phrases& phrases);
    // The matching form of a word: prepared, stemmed unless a stop word.
    void MatchingForm(const std::u16string& word, std::u16string& form, bool& stopWord) const;
    bool IsStopWord(const std::u16string& prepared) const;
    // Opens or closes the skip region at a tag.
    void UpdateSkipRegion(VorskNewParser::NodeTypeEnum type, bool endTag);
    void Queue(Node node);
    // Cuts pending nodes into tokens until at most KEEP_NODES nodes and
    // DRAIN_CHARACTERS characters wait (all of them when final) and
    // highlights what is safe to write.
    void ProcessNodeList(bool final);
    void FindNext();
    // Appends the word that starts at the read position of the first
    // pending node to the tokens.
    void CollectWord();
    void TakeFrontText(std::size_t count, std::u16string& into);
    bool IsMatch(std::size_t start, std::size_t& end, std::size_t& phrase) const;
    void HighlightWords(bool final);
    void WriteWordRun(std::size_t& index, std::size_t limit);
    void OutputTextToBuffer(const std::u16string& text, bool escape);
    // Converts the queued output; with `all`, a lone trailing high
    // surrogate too (as a space).
    void ConvertOutput(bool all);

    Vorsk::BinaryStreamBuf& m_Output;
    Vorsk::CHARSET m_Charset;
    std::vector<TagPair> m_HighlightTags;
    VorskLanguage::StopWords m_StopWords;
    VorskLanguage::Language m_Language;
    std::uint32_t m_PrepareMode;
    Phrases m_Phrases;
    // Per phrase word, whether its query form is a stop word.
    std::vector<std::vector<bool>> m_PhraseStopWords;
    // What of the page the output may hold.
    std::unique_ptr<ActiveContentFilter> m_Filter;
    const std::u16string m_PreOpen{u"<pre>"};

    std::deque<Node> m_Pending;
    std::size_t m_PendingCharacters = 0;  // not yet read, over all pending nodes
    std::size_t m_ReadPosition = 0;       // inside the first pending node
    std::deque<Node> m_Tokens;

    SkipRegion m_SkipRegion = SkipRegion::NONE;
    bool m_PlainText = false;

    std::u16string m_Scratch;       // escaped text
    mutable std::u16string m_Prepared;  // the word being put in matching form
    mutable std::u16string m_Folded;
    std::u16string m_OutputUnits;   // UTF-16 waiting for conversion
    std::vector<std::uint8_t> m_ConvertedChunk;
    VorskCharset::Conv::ContinuedConversion m_Convert;
};

} // namespace Tolvan
