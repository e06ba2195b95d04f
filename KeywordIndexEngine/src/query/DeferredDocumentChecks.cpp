/*
 * Collects phrase and NEAR checks and sifts a ranked list of documents by them. The Add methods
 * and Append gather the checks, Matches requires all of them to hold for one document against the
 * shared lexicon, and Filter runs Matches down the list until enough documents are kept. An object
 * with no checks lets every document pass.
 */
#include <KeywordIndexEngine/DeferredDocumentChecks.h>

#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include <algorithm>
#include <stdexcept>

namespace Tolvan {

DeferredDocumentChecks::DeferredDocumentChecks(const KeywordIndexEngine* slice,
                                               const Vorsk::SmartPtrToConst<Lexicon>& lexicon)
    : m_Slice(slice), m_Lexicon(lexicon)
{
    // Matches dereferences the lexicon untested, so a null one has to be refused here.
    if (!m_Lexicon)
        throw std::invalid_argument("DeferredDocumentChecks: no lexicon");
}

DeferredDocumentChecks::~DeferredDocumentChecks() = default;

void DeferredDocumentChecks::AddExactPhraseCheck(const Vorsk::SmartPtrToConst<ExactPhraseCheck>& check)
{
    // A null check is dropped because Matches calls through each stored pointer.
    if (check)
        m_ExactPhrases.push_back(check);
}

void DeferredDocumentChecks::AddNearCheck(const Vorsk::SmartPtrToConst<NearCheck>& check)
{
    if (check)
        m_Nears.push_back(check);
}

void DeferredDocumentChecks::Append(const DeferredDocumentChecks& other)
{
    // By count, so that appending the object to itself stops at its old end.
    const std::size_t phrases = other.m_ExactPhrases.size();
    const std::size_t nears = other.m_Nears.size();
    m_ExactPhrases.reserve(m_ExactPhrases.size() + phrases);
    m_Nears.reserve(m_Nears.size() + nears);
    for (std::size_t i = 0; i < phrases; ++i)
        m_ExactPhrases.push_back(other.m_ExactPhrases[i]);
    for (std::size_t i = 0; i < nears; ++i)
        m_Nears.push_back(other.m_Nears[i]);
}

bool DeferredDocumentChecks::Matches(std::uint32_t documentID) const
{
    const Lexicon& lexicon = *m_Lexicon;
    // The first failing check ends the test, and no phrase check runs once a NEAR check has
    // failed.
    return std::all_of(m_Nears.begin(), m_Nears.end(),
                       [&](const auto& check) { return check->Matches(documentID, lexicon); }) &&
           std::all_of(m_ExactPhrases.begin(), m_ExactPhrases.end(),
                       [&](const auto& check) { return check->Matches(documentID, lexicon); });
}

void DeferredDocumentChecks::Filter(const Results& ranked, std::uint32_t maximum, Results& output) const
{
    // The output must not be the ranked list itself, which this would empty before it is read.
    output.clear();
    output.reserve(std::min<std::size_t>(maximum, ranked.size()));
    for (const DocumentIDWeight& result : ranked) {
        // Tested before Matches, so a full output costs no further position reads. With a maximum
        // of 2 and documents 5, 8, 9, 11 of which 8 fails, 5 and 9 are kept and 11 is not tested.
        if (output.size() >= maximum)
            break;
        if (Matches(result.DocumentID))
            output.push_back(result);
    }
}

} // namespace Tolvan
