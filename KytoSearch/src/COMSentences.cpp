/*
 * Wraps the sentences, concepts and excerpt of a stored document in automation objects. A static
 * Create makes the object and fills it from the Tolvan data before handing it out, so the getters
 * read members under the object's lock. Highlights are kept as plain spans and become a
 * COMHighlights collection at the first request. COMExcerpt does the one real computation: it
 * picks sentences by score and joins them into one text with matching spans.
 */
#include "COMSentences.h"

#include "SearchValues.h"

#include <algorithm>
#include <vector>

namespace KytoSearch {

namespace COMSentencesDetail {

// A sentence the excerpt may keep, with its place in the input.
struct ExcerptCandidate {
    // Points into the caller's sentence list, so a candidate is valid only while
    // COMExcerpt::Initialize runs; sorting moves these small records and leaves the sentences in
    // place.
    const Tolvan::Sentence* sentence;
    // Lets the chosen sentences return to input order after the sort by score.
    std::size_t position;
};

} // namespace COMSentencesDetail

// ---- COMSentence ----

const VorskCOM::DispatchTable& COMSentence::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISentence::get_Text>(u"Text", 1),
        DispatchGet<&ISentence::get_Highlights>(u"Highlights", 2),
        DispatchGet<&ISentence::get_Score>(u"Score", 3),
    };
    return table;
}

Vorsk::SmartPtr<COMSentence> COMSentence::Create(const Tolvan::Sentence& sentence)
{
    Vorsk::SmartPtr<COMSentence> object = MakeObject<COMSentence>();
    object->Initialize(sentence);
    return object;
}

void COMSentence::Initialize(const Tolvan::Sentence& sentence)
{
    m_Text = sentence.text;
    m_Highlights = sentence.highlights;
    m_Score = sentence.score;
}

Platform::HRESULT COMSentence::get_Text(Platform::BSTR* text)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(text, m_Text); });
}

Platform::HRESULT COMSentence::get_Highlights(IHighlights** highlights)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(highlights);
        // The lock keeps two callers from each building a collection; later calls get the one made
        // first.
        if (!m_HighlightsCollection)
            m_HighlightsCollection = COMHighlights::Create(m_Highlights);
        return HandOut(m_HighlightsCollection, highlights);
    });
}

Platform::HRESULT COMSentence::get_Score(std::int32_t* score)
{
    // The score is stored unsigned but handed out signed, so one above 2147483647 reads as
    // negative: 4294967295 comes out as -1.
    return MethodBoundary(ObjectLock(), [&] { return PutValue(score, static_cast<std::int32_t>(m_Score)); });
}

// ---- COMSentences ----

const VorskCOM::DispatchTable& COMSentences::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<ISentences>(), {});
    return table;
}

Vorsk::SmartPtr<COMSentences> COMSentences::Create(const Tolvan::SentenceList& sentences)
{
    Vorsk::SmartPtr<COMSentences> collection = MakeObject<COMSentences>();
    collection->Initialize(sentences);
    return collection;
}

void COMSentences::Initialize(const Tolvan::SentenceList& sentences)
{
    // The size already held is counted because the loop appends: a second call would add to the
    // collection, not replace it.
    m_coll.reserve(m_coll.size() + sentences.size());
    for (const Tolvan::Sentence& sentence : sentences)
        m_coll.push_back(COMSentence::Create(sentence));
}

// ---- COMConcept and COMConcepts ----

const VorskCOM::DispatchTable& COMConcept::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IConcept::get_Text>(u"Text", 1),
    };
    return table;
}

Vorsk::SmartPtr<COMConcept> COMConcept::Create(const std::u16string& text)
{
    Vorsk::SmartPtr<COMConcept> object = MakeObject<COMConcept>();
    object->m_Text = text;
    return object;
}

Platform::HRESULT COMConcept::get_Text(Platform::BSTR* text)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(text, m_Text); });
}

const VorskCOM::DispatchTable& COMConcepts::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IConcepts>(), {});
    return table;
}

Vorsk::SmartPtr<COMConcepts> COMConcepts::Create(const Tolvan::IndexedDocument& document)
{
    Vorsk::SmartPtr<COMConcepts> collection = MakeObject<COMConcepts>();
    collection->Initialize(document);
    return collection;
}

void COMConcepts::Initialize(const Tolvan::IndexedDocument& document)
{
    const std::vector<std::u16string>& concepts = document.GetConcepts();
    m_coll.reserve(m_coll.size() + concepts.size());
    for (const std::u16string& text : concepts)
        m_coll.push_back(COMConcept::Create(text));
}

// ---- COMExcerpt ----

const VorskCOM::DispatchTable& COMExcerpt::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IExcerpt::get_Text>(u"Text", 1),
        DispatchGet<&IExcerpt::get_Highlights>(u"Highlights", 2),
    };
    return table;
}

Vorsk::SmartPtr<COMExcerpt> COMExcerpt::Create(std::uint32_t maximum, const Tolvan::SentenceList& sentences)
{
    Vorsk::SmartPtr<COMExcerpt> object = MakeObject<COMExcerpt>();
    object->Initialize(maximum, sentences);
    return object;
}

// Sorts twice: by score to choose, then by position to restore the reading order. With scores 5,
// 9, 5 and a maximum of 2, the first sort gives positions 1, 0, 2, the cut keeps 1 and 0, and the
// second sort puts 0 before 1.
void COMExcerpt::Initialize(std::uint32_t maximum, const Tolvan::SentenceList& sentences)
{
    using COMSentencesDetail::ExcerptCandidate;
    m_Text.clear();
    m_Highlights.clear();
    std::vector<ExcerptCandidate> candidates;
    candidates.reserve(sentences.size());
    for (std::size_t i = 0; i < sentences.size(); ++i)
        candidates.push_back({&sentences[i], i});
    // Highest score first; equal scores keep their input order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ExcerptCandidate& a, const ExcerptCandidate& b) {
        // The comparison must stay strict: with >= two equal scores would each come before the
        // other, which the sort does not allow.
        return a.sentence->score > b.sentence->score;
    });
    // Without the minimum, a maximum above the candidate count would grow the list with null
    // sentence pointers, which the loop below follows. A maximum of 0 leaves the text and the
    // spans empty.
    candidates.resize(std::min<std::size_t>(maximum, candidates.size()));
    std::sort(candidates.begin(), candidates.end(),
              [](const ExcerptCandidate& a, const ExcerptCandidate& b) { return a.position < b.position; });
    for (const ExcerptCandidate& candidate : candidates) {
        if (!m_Text.empty())
            m_Text.push_back(u' ');
        // Taken after the space and before the sentence is added, so it is the index where this
        // sentence starts. If "One." is already there, the shift is 4 + 1 = 5 and a span at 0
        // moves to 5.
        const std::uint32_t shift = static_cast<std::uint32_t>(m_Text.size());
        for (const Tolvan::Highlight& highlight : candidate.sentence->highlights)
            m_Highlights.push_back(Tolvan::Highlight{highlight.position + shift, highlight.length});
        m_Text += candidate.sentence->text;
    }
}

Platform::HRESULT COMExcerpt::get_Text(Platform::BSTR* text)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(text, m_Text); });
}

Platform::HRESULT COMExcerpt::get_Highlights(IHighlights** highlights)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(highlights);
        if (!m_HighlightsCollection)
            m_HighlightsCollection = COMHighlights::Create(m_Highlights);
        return HandOut(m_HighlightsCollection, highlights);
    });
}

} // namespace KytoSearch
