/*
 * Stores an indexed document in a binary stream, reads it back, and builds summaries of it within
 * a word budget. Save and Load share one field order with 16-bit counts, and summary and text
 * sentences travel in a single list that IsTextSentence splits again on reading. The stream
 * operators put four ids in front of that form and leave the text sentences out. GetQuerySummary
 * starts from the result of GetSummary and turns to the sentences passed in only when the stored
 * summary has no highlight and they do.
 */
#include <Tolvan/IndexedDocument.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

#include <algorithm>
#include <limits>

namespace Tolvan {

namespace {

// Counts are stored in 16 bits. A count of 65536 would be cut to 0 by the casts below and the
// reader would lose its place, so Save checks against this limit first.
constexpr std::size_t MAX_STORED_COUNT = std::numeric_limits<std::uint16_t>::max();

void WriteStoredFields(Vorsk::BinaryStream& stream, const IndexedFieldSet& fields)
{
    stream << static_cast<std::uint16_t>(fields.size());
    for (const CustomField& field : fields)
        stream << field.GetIdxFieldName() << static_cast<const CustomFieldValue&>(field);
}

// The stored name becomes both names of the field; the first field of a
// name stays.
void ReadStoredFields(Vorsk::BinaryStream& stream, IndexedFieldSet& fields)
{
    fields.clear();
    std::uint16_t count;
    stream >> count;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::string name;
        CustomFieldValue value;
        stream >> name >> value;
        fields.insert(CustomField(name, name, value, std::string()));
    }
}

// One summary sentence in the work list of GetSummary.
struct SentenceInfoScore {
    std::uint32_t index;
    std::uint16_t score;
};

} // namespace

// The whole summary becomes one sentence with a word count of 0. GetSummary therefore takes it
// entire for any budget above zero, and it uses up none of that budget.
IndexedDocument::IndexedDocument(std::uint32_t documentId, std::uint16_t collectionId, std::uint16_t sourceId,
                                 const std::string& uri, const std::string& printableUri,
                                 const std::u16string& title, const std::u16string& summary,
                                 const std::vector<std::u16string>& concepts)
    : m_URI(uri), m_PrintableURI(printableUri), m_Title(title), m_Concepts(concepts),
      m_SummarySentences{SummarySentence(summary, 0, 0)}, m_DocumentID(documentId), m_CollectionID(collectionId),
      m_SourceID(sourceId)
{
}

IndexedDocument::~IndexedDocument() = default;

bool IndexedDocument::FitsStoredForm() const noexcept
{
    // Summary and text sentences share one stored count, so their sum must fit: 40000 and 30000
    // are fine alone but not together. The text sentences count here even when Save is told to
    // leave them out.
    return m_SummarySentences.size() + m_TextSentences.size() <= MAX_STORED_COUNT &&
           m_Concepts.size() <= MAX_STORED_COUNT &&
           m_SystemFields.size() <= MAX_STORED_COUNT && m_UserFields.size() <= MAX_STORED_COUNT;
}

void IndexedDocument::Save(Vorsk::BinaryStream& stream) const
{
    Save(stream, true);
}

void IndexedDocument::Save(Vorsk::BinaryStream& stream, bool textSentences) const
{
    // Counts the form cannot hold are refused before any byte.
    if (!FitsStoredForm())
        throw Vorsk::BinaryStreamPutEOFException();
    stream << m_CollectionID << m_SourceID << m_OriginalSize << m_Flags << m_URI << m_PrintableURI << m_ClickableURI
           << m_Title << m_Date << m_RetrievedDate << m_ShingleBag;
    const std::size_t texts = textSentences ? m_TextSentences.size() : 0;
    stream << static_cast<std::uint16_t>(m_SummarySentences.size() + texts);
    // A summary's sentence never reads back as one of the text.
    for (const SummarySentence& sentence : m_SummarySentences)
        stream << (sentence.IsTextSentence() ? SummarySentence(sentence.Sentence(), sentence.WordCount(),
                                                               SummarySentence::MAX_SUMMARY_SCORE)
                                             : sentence);
    // TEXT_SCORE marks these sentences so that Load can put them back into the text instead of the
    // summary.
    for (std::size_t i = 0; i < texts; ++i)
        stream << SummarySentence(std::u16string(m_TextSentences[i]), m_TextSentences.WordCount(i),
                                  SummarySentence::TEXT_SCORE);
    stream << static_cast<std::uint16_t>(m_Concepts.size());
    for (const std::u16string& concept_ : m_Concepts)
        stream << concept_;
    WriteStoredFields(stream, m_SystemFields);
    WriteStoredFields(stream, m_UserFields);
}

// Reads straight into the members, so a read that throws part way leaves the document partly
// replaced. The physical, mirror, slice and document ids are not part of this form and keep their
// values.
void IndexedDocument::Load(Vorsk::BinaryStream& stream)
{
    stream >> m_CollectionID >> m_SourceID >> m_OriginalSize >> m_Flags >> m_URI >> m_PrintableURI >>
        m_ClickableURI >> m_Title >> m_Date >> m_RetrievedDate >> m_ShingleBag;
    std::uint16_t count;
    stream >> count;
    m_SummarySentences.clear();
    m_TextSentences.clear();
    // One sentence read into, its room reused: a text sentence is copied
    // into the shared text.
    SummarySentence sentence;
    for (std::uint16_t i = 0; i < count; ++i) {
        stream >> sentence;
        if (sentence.IsTextSentence())
            m_TextSentences.Add(sentence.Sentence(), sentence.WordCount());
        else
            m_SummarySentences.push_back(sentence);
    }
    stream >> count;
    m_Concepts.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        std::u16string concept_;
        stream >> concept_;
        m_Concepts.push_back(std::move(concept_));
    }
    ReadStoredFields(stream, m_SystemFields);
    ReadStoredFields(stream, m_UserFields);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const IndexedDocument& document)
{
    stream << document.m_PhysicalID << document.m_MirrorID << document.m_SliceID << document.m_DocumentID;
    // Without text sentences in the stream, a document read back through operator>> ends up with
    // an empty text, since Load clears it.
    document.Save(stream, false);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, IndexedDocument& document)
{
    stream >> document.m_PhysicalID >> document.m_MirrorID >> document.m_SliceID >> document.m_DocumentID;
    document.Load(stream);
    return stream;
}

// Picks sentences by ascending score until the budget is met, then appends them in document order.
// Example: scores 5, 1, 3 with 10, 8 and 6 words and a budget of 12 take the second sentence (8
// words), then the third (14), and stop. Both outputs are appended to, not replaced.
void IndexedDocument::GetSummary(std::uint32_t wordBudget, const std::vector<HighlightList>& sentenceHighlights,
                                 std::u16string& summary, HighlightList& summaryHighlights) const
{
    if (m_SummarySentences.empty())
        return;
    // Room for five characters a word of the budget, but never more than
    // the sentences can give: the budget comes from clients.
    std::uint64_t available = 0;
    for (const SummarySentence& sentence : m_SummarySentences)
        available += sentence.Sentence().size() + 1;
    summary.reserve(summary.size() + std::min<std::uint64_t>(5ull * wordBudget, available));

    std::vector<SentenceInfoScore> work;
    work.reserve(m_SummarySentences.size());
    for (std::uint32_t index = 0; index < m_SummarySentences.size(); ++index)
        work.push_back({index, m_SummarySentences[index].Score()});
    // Stable sorting lets the earlier sentence win between equal scores.
    std::stable_sort(work.begin(), work.end(),
                     [](const SentenceInfoScore& a, const SentenceInfoScore& b) { return a.score < b.score; });

    std::uint64_t words = 0;
    std::size_t taken = 0;
    // The budget is tested before a sentence is added, so the last one may exceed it, and a budget
    // of 0 takes none.
    while (taken < work.size() && words < wordBudget)
        words += m_SummarySentences[work[taken++].index].WordCount();
    work.resize(taken);
    std::sort(work.begin(), work.end(),
              [](const SentenceInfoScore& a, const SentenceInfoScore& b) { return a.index < b.index; });

    for (const SentenceInfoScore& entry : work) {
        // The highlight lists may be fewer than the summary sentences; those beyond the end are
        // added without highlights.
        if (entry.index < sentenceHighlights.size()) {
            // Highlight positions count from the start of their sentence, so the offset must be
            // read before the sentence is appended. With 20 characters already in the summary,
            // position 4 becomes 24.
            const std::uint32_t offset = static_cast<std::uint32_t>(summary.size());
            for (const Highlight& highlight : sentenceHighlights[entry.index])
                summaryHighlights.push_back({offset + highlight.position, highlight.length});
        }
        summary += m_SummarySentences[entry.index].Sentence();
        summary += u'\n';
    }
}

void IndexedDocument::GetQuerySummary(std::uint32_t wordBudget, const SentenceList& sentences, std::u16string& summary,
                                      HighlightList& summaryHighlights) const
{
    std::vector<HighlightList> lists;
    // GetSummary matches highlights to summary sentences by index, so the sentences passed in must
    // be in the order of the stored summary for their highlights to fit.
    lists.reserve(sentences.size());
    for (const Sentence& sentence : sentences)
        lists.push_back(sentence.highlights);
    // The stored summary is built apart from the caller's output so that it can be dropped if it
    // shows no highlight.
    std::u16string stored;
    HighlightList storedHighlights;
    GetSummary(wordBudget, lists, stored, storedHighlights);
    std::vector<std::uint32_t> holding;
    if (storedHighlights.empty())
        for (std::uint32_t i = 0; i < sentences.size(); ++i)
            if (!sentences[i].highlights.empty())
                holding.push_back(i);
    // The stored summary shows the query, or nothing does.
    if (holding.empty()) {
        // Stored positions count from the start of the local string, so they are shifted by what
        // the caller's summary holds before the text is appended.
        for (const Highlight& highlight : storedHighlights)
            summaryHighlights.push_back({static_cast<std::uint32_t>(summary.size()) + highlight.position,
                                         highlight.length});
        summary += stored;
        return;
    }
    // Here the higher score goes first, the reverse of the order in GetSummary.
    std::stable_sort(holding.begin(), holding.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return sentences[a].score > sentences[b].score; });
    std::uint64_t words = 0;
    std::size_t taken = 0;
    while (taken < holding.size() && words < wordBudget) {
        const std::u16string& text = sentences[holding[taken++]].text;
        // Words as blank-separated runs: the hit's sentences carry no count.
        bool inWord = false;
        for (const char16_t c : text) {
            const bool blank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
            // Only the first character of a run counts, so "a  bc" gives 2 words however many
            // blanks lie between.
            words += !blank && !inWord;
            inWord = !blank;
        }
    }
    holding.resize(taken);
    // Back to the order of the sentence list, so the summary reads in sequence whatever the
    // scores.
    std::sort(holding.begin(), holding.end());
    for (const std::uint32_t index : holding) {
        const std::uint32_t offset = static_cast<std::uint32_t>(summary.size());
        for (const Highlight& highlight : sentences[index].highlights)
            summaryHighlights.push_back({offset + highlight.position, highlight.length});
        summary += sentences[index].text;
        summary += u'\n';
    }
}

} // namespace Tolvan
