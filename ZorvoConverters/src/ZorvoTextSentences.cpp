// The sentences of a converted text beside its summary.

#include <ZorvoConverters/ZorvoTextSentences.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskUnicode.h>

#include <algorithm>

namespace ZorvoConvertersNS {

namespace {

using Unicode = VorskCharset::Unicode;

bool SentenceEnd(char16_t c)
{
    return c == u'.' || c == u'!' || c == u'?';
}

// What may follow a sentence's end mark and still belong to it.
bool Closing(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == u'\u201D' || c == u'\u2019' || c == u'\u00BB';
}

// What may open the next sentence.
bool Opening(char16_t c)
{
    return Unicode::IsUpperCase(c) || Unicode::IsDigit(c) || c == u'"' || c == u'(' || c == u'[' ||
           c == u'\u201C' || c == u'\u2018' || c == u'\u00AB';
}

// Where the sentence that starts at `start` of the cleaned line ends: after
// its end mark and closing marks, before the blank, or at the line's end.
std::size_t SentenceLength(const std::u16string& line, std::size_t start)
{
    // An end mark counts only if a blank and a possible opening follow. In "It is 3.5 m. Then" the
    // mark at index 7 is followed by a digit and passed over; the one at 11 is followed by a blank
    // and "T", which gives a length of 12.
    for (std::size_t i = start; i < line.size(); ++i) {
        if (!SentenceEnd(line[i]))
            continue;
        std::size_t end = i + 1;
        while (end < line.size() && (SentenceEnd(line[end]) || Closing(line[end])))
            ++end;
        if (end + 1 < line.size() && line[end] == u' ' && Opening(line[end + 1]))
            return end - start;
        // The loop's own increment then resumes at `end`, past the marks already looked at.
        i = end - 1;
    }
    return line.size() - start;
}

// Gathers distinct sentences up to a number and a character limit. It keeps references to the
// language and the known sentences, so both must outlive it.
class Collector {
public:
    Collector(const VorskLanguage::Language& language, const std::unordered_set<std::u16string>& known,
              std::size_t maxSentences)
        : m_Language(language), m_Known(known), m_MaxSentences(maxSentences)
    {
    }

    bool Full() const
    {
        // Tested before a sentence is added, so the last one may carry the character count over
        // its limit.
        return m_Sentences.size() >= m_MaxSentences || m_Characters >= TEXT_SENTENCES_MAX_CHARACTERS;
    }

    // One line of the text, as read (blanks and control characters not yet
    // cleaned).
    void Line(const std::u16string& raw)
    {
        std::u16string line;
        Vorsk::BeautifyString(raw, line, true, true);
        if (line.empty() || !ReadableLine(line))
            return;
        std::size_t start = 0;
        while (start < line.size() && !Full()) {
            std::size_t length = SentenceLength(line, start);
            if (length > TEXT_SENTENCES_MAX_SENTENCE_LENGTH) {
                // Cuts an overlong sentence at the last blank within the limit. The search may
                // also find a blank before `start`, or none; then the cut falls at the limit
                // itself, perhaps inside a word. Either way the length is above zero, so the loop
                // moves on.
                const std::size_t blank = line.rfind(u' ', start + TEXT_SENTENCES_MAX_SENTENCE_LENGTH);
                length = blank != std::u16string::npos && blank > start ? blank - start
                                                                         : TEXT_SENTENCES_MAX_SENTENCE_LENGTH;
            }
            Add(line.substr(start, length));
            start += length;
            while (start < line.size() && line[start] == u' ')
                ++start;
        }
    }

    // Moves the sentences out, so it is meant as the last call on the collector.
    std::vector<TextSentence> Take() { return std::move(m_Sentences); }

private:
    void Add(std::u16string sentence)
    {
        // The insertion comes last, so m_Seen records only sentences that passed the other tests;
        // a failed insertion marks a repeat.
        if (!ReadableLine(sentence) || m_Known.contains(sentence) || !m_Seen.insert(sentence).second)
            return;
        // The size and the words are taken before the sentence is moved into the list.
        m_Characters += sentence.size();
        const std::uint32_t words = m_Language.CountWords(sentence);
        m_Sentences.push_back(TextSentence{std::move(sentence), words});
    }

    const VorskLanguage::Language& m_Language;
    const std::unordered_set<std::u16string>& m_Known;
    const std::size_t m_MaxSentences;
    std::unordered_set<std::u16string> m_Seen;
    std::vector<TextSentence> m_Sentences;
    std::size_t m_Characters = 0;
};

} // namespace

// Asks for at least one letter and for more word characters than punctuation; a tie is rejected.
bool ReadableLine(const std::u16string& cleaned)
{
    return !cleaned.empty() && Unicode::ContainsOne(cleaned, Unicode::ALPHA) &&
           Unicode::CountCharType(cleaned, Unicode::WORD) > Unicode::CountCharType(cleaned, Unicode::PUNCTUATION);
}

// Reads the whole buffer from its start in blocks and splits it at line feeds. On a stop or a full
// collector it returns what was gathered so far, without an exception.
std::vector<TextSentence> TextSentences(Vorsk::BinaryStreamBuf& text, const VorskLanguage::Language& language,
                                        const std::unordered_set<std::u16string>& known, std::size_t maxSentences,
                                        const std::atomic<bool>& stopFlag)
{
    Collector collector(language, known, maxSentences);
    text.SeekG(0);
    std::u16string line;
    char16_t block[4096];
    for (;;) {
        if (collector.Full() || stopFlag.load(std::memory_order_relaxed))
            return collector.Take();
        // Get counts bytes, so a full block of 8192 gives 4096 characters.
        const std::uint32_t got = text.Get(block, static_cast<std::uint32_t>(sizeof block)) / 2;
        if (got == 0)
            break;
        for (std::uint32_t i = 0; i < got; ++i) {
            if (block[i] != u'\n') {
                // `line` outlives the block, so a line that crosses a block boundary is put
                // together whole.
                line += block[i];
                continue;
            }
            collector.Line(line);
            line.clear();
        }
    }
    // The last line may have no line feed to hand it over; an empty one is ignored by Line.
    collector.Line(line);
    return collector.Take();
}

} // namespace ZorvoConvertersNS
