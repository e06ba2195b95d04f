// The HTML highlighting callback: elements are queued as nodes, cut into
// words and separators, matched against the prepared phrases and written
// back with the matched words wrapped in their tag pairs.

#include <KeywordIndexEngine/QueryHighlighterCallback.h>

#include "ActiveContentFilter.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskUnicode.h>
#include <VorskLanguage/VorskStemmingBase.h>
#include <VorskParser/VorskHtmlEntities.h>
#include <VorskParser/VorskHtmlNodeTypeTable.h>

#include <algorithm>

namespace Tolvan {

namespace HighlightDetail {

using VorskCharset::Unicode;
using NodeType = VorskNewParser::NodeTypeEnum;

// A word character of the page and of the query: letters and digits.
bool IsWordUnit(char16_t c)
{
    return Unicode::IsWordCharacter(c, true);
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Start and end tags of these change the look of a word, not where it ends.
bool KeepsWordsWhole(NodeType type)
{
    return type == VorskNewParser::NODE_B || type == VorskNewParser::NODE_STRONG || type == VorskNewParser::NODE_I;
}

// The tags after which an open head or title region has ended: the body
// and what only a body holds.
bool StartsBody(NodeType type)
{
    return type == VorskNewParser::NODE_BODY || type == VorskNewParser::NODE_TABLE || type == VorskNewParser::NODE_P ||
           type == VorskNewParser::NODE_PLAINTEXT;
}

bool IsFormControl(NodeType type)
{
    return type == VorskNewParser::NODE_SELECT || type == VorskNewParser::NODE_INPUT ||
           type == VorskNewParser::NODE_FORM;
}

constexpr std::u16string_view PRE_CLOSE = u"</pre>";

// Output is converted once this many UTF-16 units wait.
constexpr std::size_t OUTPUT_UNITS_BEFORE_CONVERSION = 2048;
constexpr std::size_t MAX_WORD_UNITS = QueryHighlighterCallback::MAX_WORD_BYTES / 2;

// Prepare modes: lower case, accents folded, ligatures expanded; the
// accents the user keeps stay when words are not stemmed.
constexpr std::uint32_t PREPARE_FOLDED = Unicode::LOWER | Unicode::REMOVE_ACCENTS | Unicode::EXPAND_LIGATURES;
constexpr std::uint32_t PREPARE_KEEP_ACCENTS = PREPARE_FOLDED | Unicode::KEEP_LISTED_ACCENTS;

} // namespace HighlightDetail


// Phrases are prepared here once, so each page word is later compared with finished forms. An
// empty m_Phrases switches the object to plain copying in Element. With no tag pairs it stays
// empty, which also keeps the modulo by the number of pairs in HighlightWords from dividing by
// zero.
QueryHighlighterCallback::QueryHighlighterCallback(Vorsk::BinaryStreamBuf& output, Vorsk::CHARSET charset,
                                                   const Phrases& phrases, const std::vector<TagPair>& highlightTags,
                                                   VorskLanguage::Language::StemmingType stemming,
                                                   const VorskLanguage::StopWords& stopWords, bool ignoreAccents)
    : m_Output(output),
      m_Charset(charset),
      m_HighlightTags(highlightTags),
      m_StopWords(stopWords),
      m_Language(stemming),
      m_PrepareMode(stemming == VorskLanguage::Language::NO_STEMMING && !ignoreAccents ? HighlightDetail::PREPARE_KEEP_ACCENTS
                                                                                       : HighlightDetail::PREPARE_FOLDED),
      m_Filter(std::make_unique<ActiveContentFilter>()),
      m_Convert(VorskCharset::Conv::WcToMbConversionFunction(charset))
{
    m_Scratch.reserve(1024);
    m_ConvertedChunk.resize(OUTPUT_CHUNK_BYTES);
    // Without a tag pair nothing can be highlighted: the page is copied.
    if (!m_HighlightTags.empty())
        PreprocessQuery(phrases);
}

QueryHighlighterCallback::~QueryHighlighterCallback() = default;

bool QueryHighlighterCallback::IsStopWord(const std::u16string& prepared) const
{
    // The list holds folded words; a prepared word may still carry the
    // accents the user keeps.
    m_Folded.clear();
    VorskLanguage::Language::Fold(prepared, m_Folded);
    return m_StopWords.IsStopWord(m_Folded);
}

// Keeps at most MAX_PHRASES phrases, each cut to its first MAX_PHRASE_WORDS words. A phrase of
// stop words alone is dropped, but stop words beside a real word stay, so that the phrase still
// lines up word by word with the page. Empty phrases go too, so each phrase in out has at least
// one word.
void QueryHighlighterCallback::CleanQuery(const Phrases& in, const VorskLanguage::StopWords& stopWords, Phrases& out)
{
    out.clear();
    std::u16string folded;
    for (const Phrase& phrase : in) {
        if (out.size() >= MAX_PHRASES)
            break;
        Phrase& kept = out.emplace_back();
        bool hasRealWord = false;
        for (const std::u16string& word : phrase) {
            if (kept.size() >= MAX_PHRASE_WORDS)
                break;
            kept.push_back(word);
            folded.clear();
            VorskLanguage::Language::Fold(word, folded);
            hasRealWord = hasRealWord || !stopWords.IsStopWord(folded);
        }
        if (!hasRealWord)
            out.pop_back();
    }
}

// Query words and page words both go through here, which is why equal words end up as equal
// strings. The stop word test needs the unstemmed form, and a stop word is left unstemmed.
void QueryHighlighterCallback::MatchingForm(const std::u16string& word, std::u16string& form, bool& stopWord) const
{
    m_Prepared.clear();
    VorskCharset::Unicode::PrepareString(word, m_Prepared, m_PrepareMode);
    stopWord = IsStopWord(m_Prepared);
    const VorskLanguage::StemmingBase* stemmer = m_Language.GetStemmingAlgo();
    if (stopWord || stemmer == nullptr)
        form = m_Prepared;
    else
        stemmer->StemWord(m_Prepared, form);
}

// Fills two lists in step: m_PhraseStopWords[p][i] tells whether word i of phrase p is a stop
// word. IsMatch indexes both with the same numbers, so a change to one must be made to the other.
void QueryHighlighterCallback::PreprocessQuery(const Phrases& phrases)
{
    CleanQuery(phrases, m_StopWords, m_Phrases);
    m_PhraseStopWords.clear();
    for (Phrase& phrase : m_Phrases) {
        std::vector<bool>& stops = m_PhraseStopWords.emplace_back();
        for (std::u16string& word : phrase) {
            std::u16string form;
            bool stopWord = false;
            MatchingForm(word, form, stopWord);
            word = std::move(form);
            stops.push_back(stopWord);
        }
    }
}

// Takes the parser's elements in page order and returns true on each path, also for what the
// filter drops. With phrases the element becomes a node in the queue; without them it goes
// straight to the output.
bool QueryHighlighterCallback::Element(VorskParser::ElementType type, unsigned int, unsigned int,
                                       const std::u16string& text)
{
    ActiveContentFilter::TagName tag;
    const std::u16string* kept = m_Filter->Pass(type, text, m_PlainText, tag);
    if (kept == nullptr)
        return true;
    if (type == VorskParser::ElementTag) {
        const auto nodeType = VorskNewParser::HtmlKeywordTable::GetInstance()->NodeType(*tag.name);
        if (nodeType == VorskNewParser::NODE_PLAINTEXT && !tag.endTag && !m_PlainText) {
            // Everything after it is text: shown preformatted and escaped.
            m_PlainText = true;
            kept = &m_PreOpen;
        }
        if (m_Phrases.empty()) {
            OutputTextToBuffer(*kept, false);
            return true;
        }
        Node node;
        node.text = *kept;
        node.flags = NODE_MARKUP;
        // A bold tag inside a word leaves it whole, so the letters in, a bold tag and dex are
        // still found as index; a tag outside that small group ends the word.
        if (!HighlightDetail::KeepsWordsWhole(nodeType))
            node.flags |= NODE_BREAKS_WORDS;
        if (nodeType == VorskNewParser::NODE_P)
            node.flags |= NODE_PHRASE_BOUNDARY;
        // The region is updated before the tag is queued, so a tag that opens a region is already
        // marked as not searched and the one that closes it is not.
        UpdateSkipRegion(nodeType, tag.endTag);
        Queue(std::move(node));
        return true;
    }
    if (m_Phrases.empty()) {
        OutputTextToBuffer(*kept, m_PlainText && type == VorskParser::ElementText);
        return true;
    }
    Node node;
    if (type == VorskParser::ElementText) {
        node.flags = NODE_TEXT;
        // Entities are decoded so that a word spelled with them can match; such text is escaped
        // again on output. Text in a skipped region stays as it came and is written so. Text after
        // the plaintext tag is literal, so decoding would alter it.
        if (m_SkipRegion == SkipRegion::NONE && !m_PlainText)
            VorskParser::HtmlEntities::GetInstance()->Unescape(*kept, node.text);
        else
            node.text = *kept;
    } else {
        // Without NODE_BREAKS_WORDS such an element, in the middle of a word, does not cut it in
        // two.
        node.flags = NODE_MARKUP | NODE_NOT_SEARCHED;
        node.text = *kept;
    }
    Queue(std::move(node));
    return true;
}

// Regions do not nest: while one is open, only its own closing rule is looked at. A title inside a
// head leaves the region at HEAD, and the title's end tag does not end the skipping.
void QueryHighlighterCallback::UpdateSkipRegion(VorskNewParser::NodeTypeEnum type, bool endTag)
{
    using namespace VorskNewParser;
    if (m_SkipRegion == SkipRegion::NONE) {
        if (endTag)
            return;
        switch (type) {
        case NODE_HEAD: m_SkipRegion = SkipRegion::HEAD; break;
        case NODE_TITLE: m_SkipRegion = SkipRegion::TITLE; break;
        case NODE_SCRIPT: m_SkipRegion = SkipRegion::SCRIPT; break;
        case NODE_STYLE: m_SkipRegion = SkipRegion::STYLE; break;
        case NODE_SELECT:
        case NODE_OPTION: m_SkipRegion = SkipRegion::SELECT; break;
        default: break;
        }
        return;
    }
    bool closes = false;
    switch (m_SkipRegion) {
    // A missing end tag of the head is made up for by a start tag that belongs to the body.
    case SkipRegion::HEAD: closes = endTag ? type == NODE_HEAD : HighlightDetail::StartsBody(type); break;
    case SkipRegion::TITLE:
        closes = endTag ? type == NODE_TITLE || type == NODE_HEAD : HighlightDetail::StartsBody(type);
        break;
    case SkipRegion::SCRIPT: closes = endTag && type == NODE_SCRIPT; break;
    case SkipRegion::STYLE: closes = endTag && type == NODE_STYLE; break;
    case SkipRegion::SELECT: closes = HighlightDetail::IsFormControl(type) || (!endTag && type == NODE_PLAINTEXT); break;
    case SkipRegion::NONE: break;
    }
    if (closes)
        m_SkipRegion = SkipRegion::NONE;
}

// Text in a skipped region is also a phrase boundary, so a phrase cannot begin before a script and
// end after it.
void QueryHighlighterCallback::Queue(Node node)
{
    if (m_SkipRegion != SkipRegion::NONE)
        node.flags |= NODE_NOT_SEARCHED | NODE_PHRASE_BOUNDARY;
    m_PendingCharacters += node.text.size();
    m_Pending.push_back(std::move(node));
    ProcessNodeList(false);
}

// Work is put off until the queue exceeds DRAIN_NODES or DRAIN_CHARACTERS, then goes on down to
// KEEP_NODES. The nodes left behind let CollectWord see whether a word continues in later
// elements. The final call empties the queue.
void QueryHighlighterCallback::ProcessNodeList(bool final)
{
    if (!final && m_Pending.size() <= DRAIN_NODES && m_PendingCharacters <= DRAIN_CHARACTERS)
        return;
    while (!m_Pending.empty() &&
           (final || m_Pending.size() > KEEP_NODES || m_PendingCharacters > DRAIN_CHARACTERS))
        FindNext();
    HighlightWords(final);
}

// Moves count units from the front node to the end of into and drops the node once it is read
// through, so a reference to the front node or its text must not be used after the call. count may
// not exceed what is left of the text, or m_PendingCharacters goes wrong.
void QueryHighlighterCallback::TakeFrontText(std::size_t count, std::u16string& into)
{
    Node& front = m_Pending.front();
    into.append(front.text, m_ReadPosition, count);
    m_ReadPosition += count;
    m_PendingCharacters -= count;
    if (m_ReadPosition >= front.text.size()) {
        m_Pending.pop_front();
        m_ReadPosition = 0;
    }
}

// Turns the front of the queue into at most one token: markup and unsearched text whole, a word
// through CollectWord, or a run of other characters up to the end of its node.
void QueryHighlighterCallback::FindNext()
{
    Node& front = m_Pending.front();
    if (front.Has(NODE_MARKUP | NODE_NOT_SEARCHED) || front.text.empty()) {
        m_PendingCharacters -= front.text.size() - m_ReadPosition;
        if (!front.text.empty() || front.Has(NODE_MARKUP))
            m_Tokens.push_back(std::move(front));
        m_Pending.pop_front();
        m_ReadPosition = 0;
        return;
    }
    if (HighlightDetail::IsWordUnit(front.text[m_ReadPosition])) {
        CollectWord();
        return;
    }
    std::size_t end = m_ReadPosition;
    while (end < front.text.size() && !HighlightDetail::IsWordUnit(front.text[end]))
        ++end;
    Node separator;
    // A separator carries no NODE_PHRASE_BOUNDARY, so a phrase matches across punctuation: the
    // text red, green is found by the phrase red green.
    separator.flags = NODE_TEXT | NODE_BREAKS_WORDS;
    TakeFrontText(end - m_ReadPosition, separator.text);
    m_Tokens.push_back(std::move(separator));
}

// Gathers one word, perhaps from several nodes. The letters high, a bold tag, then light give the
// word highlight with three pieces: the pieces keep the page's text and markup for output, while
// token.text holds only the form to compare. A word longer than MAX_WORD_UNITS goes on in the next
// token.
void QueryHighlighterCallback::CollectWord()
{
    Node token;
    token.flags = NODE_TEXT | NODE_WORD;
    std::u16string word;
    for (;;) {
        // The front node is text whose read position is on a word unit.
        const std::u16string& text = m_Pending.front().text;
        std::size_t end = m_ReadPosition;
        while (end < text.size() && HighlightDetail::IsWordUnit(text[end]) && word.size() + (end - m_ReadPosition) < HighlightDetail::MAX_WORD_UNITS)
            ++end;
        // A cut never parts a surrogate pair.
        if (end < text.size() && end > m_ReadPosition && HighlightDetail::IsHighSurrogate(text[end - 1]) &&
            HighlightDetail::IsLowSurrogate(text[end]))
            ++end;
        // Read before TakeFrontText, which may remove the node that text refers to.
        const bool frontEnds = end >= text.size();
        Node piece;
        piece.flags = NODE_TEXT;
        TakeFrontText(end - m_ReadPosition, piece.text);
        word += piece.text;
        token.pieces.push_back(std::move(piece));
        if (!frontEnds || word.size() >= HighlightDetail::MAX_WORD_UNITS)
            break;
        // The word may go on past markup that keeps words whole.
        while (!m_Pending.empty() && !m_Pending.front().Has(NODE_TEXT | NODE_BREAKS_WORDS | NODE_PHRASE_BOUNDARY)) {
            m_PendingCharacters -= m_Pending.front().text.size();
            // Markup after the word's last letter is taken in too, such as a closing bold tag
            // before a comma; WriteWordRun closes the highlight before it.
            token.pieces.push_back(std::move(m_Pending.front()));
            m_Pending.pop_front();
        }
        if (m_Pending.empty())
            break;
        // The node before was used up, so m_ReadPosition is 0 and the word can only go on at the
        // first unit.
        const Node& next = m_Pending.front();
        if (!next.Has(NODE_TEXT) || next.Has(NODE_BREAKS_WORDS | NODE_PHRASE_BOUNDARY) || next.text.empty() ||
            !HighlightDetail::IsWordUnit(next.text[0]))
            break;
    }
    bool stopWord = false;
    MatchingForm(word, token.text, stopWord);
    if (stopWord)
        token.flags |= NODE_STOP_WORD;
    m_Tokens.push_back(std::move(token));
}

// Tries each phrase from start and picks the one with most words; of equally long ones the first
// wins. end is set one past the last matched word, so separators after it stay out. Both results
// are written only when the answer is true.
bool QueryHighlighterCallback::IsMatch(std::size_t start, std::size_t& end, std::size_t& phrase) const
{
    if (!m_Tokens[start].Has(NODE_WORD))
        return false;
    std::size_t bestWords = 0;
    for (std::size_t p = 0; p < m_Phrases.size(); ++p) {
        const Phrase& words = m_Phrases[p];
        std::size_t matched = 0;
        std::size_t at = start;
        while (matched < words.size() && at < m_Tokens.size()) {
            const Node& node = m_Tokens[at];
            if (!node.Has(NODE_WORD)) {
                if (node.Has(NODE_PHRASE_BOUNDARY))
                    break;
                ++at;
                continue;
            }
            // A stop word of the phrase accepts whatever stop word stands in its place: with of
            // and in on the list, king of spain also finds king in spain.
            if (node.text != words[matched] && !(node.Has(NODE_STOP_WORD) && m_PhraseStopWords[p][matched]))
                break;
            ++matched;
            ++at;
        }
        if (matched == words.size() && matched > bestWords) {
            bestWords = matched;
            phrase = p;
            end = at;
        }
    }
    return bestWords > 0;
}

void QueryHighlighterCallback::HighlightWords(bool final)
{
    // The last HELD_TOKENS tokens are not yet tried as a start, because a phrase beginning there
    // may need tokens still to come.
    const std::size_t scanEnd = final ? m_Tokens.size() : (m_Tokens.size() > HELD_TOKENS ? m_Tokens.size() - HELD_TOKENS : 0);
    std::size_t limit = scanEnd;
    for (std::size_t position = 0; position < scanEnd; ++position) {
        std::size_t end = 0;
        std::size_t phrase = 0;
        if (!IsMatch(position, end, phrase))
            continue;
        const int pair = static_cast<int>(phrase % m_HighlightTags.size());
        for (std::size_t i = position; i < end; ++i) {
            Node& node = m_Tokens[i];
            // A word keeps its first pair. With the phrases a b and b c on the text a b c, a and b
            // get the pair of the first phrase and only c that of the second.
            if (node.Has(NODE_WORD) && node.pair == NO_PAIR)
                node.pair = pair;
        }
        limit = std::max(limit, end);
    }
    std::size_t index = 0;
    while (index < limit) {
        const Node& node = m_Tokens[index];
        if (node.Has(NODE_WORD)) {
            WriteWordRun(index, limit);
            continue;
        }
        OutputTextToBuffer(node.text, node.Has(NODE_TEXT) && !node.Has(NODE_NOT_SEARCHED));
        ++index;
    }
    m_Tokens.erase(m_Tokens.begin(), m_Tokens.begin() + static_cast<std::ptrdiff_t>(limit));
}

// Writes consecutive word tokens and moves index to the first token it did not write. The
// highlight is closed before each piece of markup and opened again at the next text, so the tags
// stay properly nested: high, bold tag, light gives open, high, close, bold tag, open, light,
// close.
void QueryHighlighterCallback::WriteWordRun(std::size_t& index, std::size_t limit)
{
    int open = NO_PAIR;
    bool tagWritten = false;  // the open pair's opening tag stands unclosed
    for (; index < limit && m_Tokens[index].Has(NODE_WORD); ++index) {
        const Node& token = m_Tokens[index];
        if (token.pair != open) {
            if (tagWritten)
                OutputTextToBuffer(m_HighlightTags[static_cast<std::size_t>(open)].second, false);
            tagWritten = false;
            open = token.pair;
        }
        for (const Node& piece : token.pieces) {
            if (piece.Has(NODE_MARKUP)) {
                if (tagWritten)
                    OutputTextToBuffer(m_HighlightTags[static_cast<std::size_t>(open)].second, false);
                tagWritten = false;
                OutputTextToBuffer(piece.text, false);
                continue;
            }
            if (open != NO_PAIR && !tagWritten) {
                OutputTextToBuffer(m_HighlightTags[static_cast<std::size_t>(open)].first, false);
                tagWritten = true;
            }
            OutputTextToBuffer(piece.text, true);
        }
    }
    if (tagWritten)
        OutputTextToBuffer(m_HighlightTags[static_cast<std::size_t>(open)].second, false);
}

void QueryHighlighterCallback::OutputTextToBuffer(const std::u16string& text, bool escape)
{
    if (escape) {
        m_Scratch.clear();
        VorskParser::HtmlEntities::GetInstance()->Escape(text, m_Scratch, true, true);
        m_OutputUnits += m_Scratch;
    } else {
        m_OutputUnits += text;
    }
    if (m_OutputUnits.size() >= HighlightDetail::OUTPUT_UNITS_BEFORE_CONVERSION)
        ConvertOutput(false);
}

// Converts what has gathered and keeps the units the converter would not take yet. With all set, a
// leftover is turned into spaces and converted in a second pass; whatever still stays after that
// is thrown away, so the loop ends.
void QueryHighlighterCallback::ConvertOutput(bool all)
{
    for (bool lastPass = false;; lastPass = true) {
        const auto* source = reinterpret_cast<const std::uint8_t*>(m_OutputUnits.data());
        const auto sourceBytes = static_cast<std::uint32_t>(m_OutputUnits.size() * sizeof(char16_t));
        std::uint32_t offset = 0;
        while (offset < sourceBytes) {
            std::uint32_t consumed = 0;
            std::uint32_t produced = 0;
            m_Convert(source + offset, sourceBytes - offset, consumed, m_ConvertedChunk.data(),
                    static_cast<std::uint32_t>(m_ConvertedChunk.size()), produced, false, false);
            if (produced > 0)
                m_Output.Write(m_ConvertedChunk.data(), produced);
            if (consumed == 0)
                break;
            offset += consumed;
        }
        m_OutputUnits.erase(0, offset / sizeof(char16_t));
        // What stays is a high surrogate whose partner has not come yet; at
        // the end of the page it never will.
        if (!all || m_OutputUnits.empty())
            return;
        if (lastPass) {
            m_OutputUnits.clear();
            return;
        }
        m_OutputUnits.assign(m_OutputUnits.size(), u' ');
    }
}

// Order matters here: the queue has to be emptied before the closing text is written, and
// everything must be in m_OutputUnits before the last conversion. To be called after the last
// element.
void QueryHighlighterCallback::EndDocument()
{
    if (!m_Phrases.empty())
        ProcessNodeList(true);
    if (m_PlainText)
        OutputTextToBuffer(std::u16string(HighlightDetail::PRE_CLOSE), false);
    ConvertOutput(true);
    m_Output.Flush();
}

} // namespace Tolvan
