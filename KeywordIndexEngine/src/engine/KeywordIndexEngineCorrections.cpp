// What a started slice offers beside its queries: a spelling correction of
// a query from its word-corrector lexicon (did-you-mean), and the words of
// its rotated lexicon that one wildcard term stands for.
//
// The correction itself (which words are replaced, by what) is the
// QueryCorrector's; the slice hands it its lexicons, its language and stop
// words, and the query as typed with its ligatures spelled out, which is
// the text the corrected query is written from.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "files/SliceConfigReadLock.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/QueryCorrector.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Platform/Utf8.h>

#include <Tolvan/QueryCorrection.h>

namespace Tolvan {

void KeywordIndexEngine::PerformDidYouMean(const std::u16string& query, bool useWildcards,
                                           QueryCorrections& corrections) const
{
    VorskThread::ReadLockScope state(m_StateLock);
    CheckState(CHECK_STARTED);
    Detail::SliceConfigReadLock settings(*m_Config);
    // The lexicon exists only when the setting was on at the start.
    if (!m_Config->GetEnableWordCorrectorLexicon() || !m_WordCorrector)
        return;
    std::u16string correctionText;
    VorskLanguage::Language::ExpandLigatures(query, correctionText);
    // The caller supplies the entry to fill; a list without one gets it.
    if (corrections.empty())
        corrections.push_back(Vorsk::SmartPtr<QueryCorrection>(new QueryCorrection()));
    QueryCorrector corrector(query, useWildcards, correctionText, m_TermLexicon, m_WordCorrector, m_SliceLanguage,
                             &m_SliceStopWords);
    corrector.CorrectQuery(*corrections.back());
}

void KeywordIndexEngine::ExpandWildcardTerm(const std::u16string& term, std::vector<std::u16string>& terms) const
{
    // The rotated lexicon is taken under the state lock, so a Stop cannot
    // release it under the search; it guards its own reads.
    Vorsk::SmartPtr<RotatedLexicon> lexicon;
    {
        VorskThread::ReadLockScope state(m_StateLock);
        lexicon = m_WildcardLexicon;
    }
    if (!lexicon)
        return;
    RotatedLexicon::TermList candidates;
    lexicon->GetCandidates(Platform::NarrowToUtf8(term), candidates);
    const std::uint32_t limit = m_Config->ReadLocked(
        [](const KeywordIndexEngineConfig& config) { return config.GetWildcardsNumberOfTerms(); });
    if (candidates.size() > limit)
        candidates.resize(limit);
    terms.resize(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        terms[i] = Platform::WidenUtf8(candidates[i]);
}

} // namespace Tolvan
