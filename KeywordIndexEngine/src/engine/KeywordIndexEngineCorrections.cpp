// What a started slice offers beside its queries: a spelling correction of
// a query from its word-corrector lexicon (did-you-mean), and the words of
// its rotated lexicon that one wildcard term stands for.
//
// The correction itself (which words are replaced, by what) is the
// QueryCorrector's; the slice hands it its lexicons, its language and stop
// words, and the query as typed with its ligatures spelled out, which is
// the text the corrected query is written from.
//
// Both answer a caller other than root and the administrators as an index
// holding only the documents it may read would: a word counts as known, is
// proposed or is listed only when such a document holds it, and a
// correction stands only when the corrected query finds such a document.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "SliceEvaluationView.h"

#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/QueryCorrector.h>
#include <KeywordIndexEngine/QueryEvaluation.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Platform/Utf8.h>

#include <Tolvan/QueryCorrection.h>

#include <VorskCore/VorskBitVector.h>

#include <algorithm>
#include <memory>

namespace Tolvan {

namespace SliceCorrectionsDetail {

// Whether the evaluation found a document.
bool FoundAny(const QueryEvaluationResult& result)
{
    return !result.DocumentIDs.empty() || !result.RankedDocuments.empty();
}

} // namespace SliceCorrectionsDetail

void KeywordIndexEngine::PerformDidYouMean(const std::u16string& query, bool useWildcards,
                                           const Identities& identities, const CollectionIDs& collections,
                                           QueryCorrections& corrections) const
{
    VorskThread::ReadLockScope state(m_StateLock);
    CheckState(CHECK_STARTED);
    if (FileSecurity::CountsEveryDocument(identities)) {
        ProposeCorrection(query, useWildcards, nullptr, corrections);
        return;
    }
    const bool documentLevelSecurity = m_Config->ReadLocked(
        [](const KeywordIndexEngineConfig& config) { return config.GetDocumentLevelSecurity(); });
    Vorsk::BitVector allowed;
    GetAllowedDocuments(identities, collections, documentLevelSecurity, allowed);
    ProposeCorrection(query, useWildcards, &allowed, corrections);
}

void KeywordIndexEngine::ProposeCorrection(const std::u16string& query, bool useWildcards,
                                           const Vorsk::BitVector* allowed, QueryCorrections& corrections) const
{
    // The lexicon exists only when the setting was on at the start.
    const bool enabled = m_Config->ReadLocked(
        [](const KeywordIndexEngineConfig& config) { return config.GetEnableWordCorrectorLexicon(); });
    if (!enabled || !m_WordCorrector)
        return;
    std::u16string correctionText;
    VorskLanguage::Language::ExpandLigatures(query, correctionText);
    // The caller supplies the entry to fill; a list without one gets it.
    if (corrections.empty())
        corrections.push_back(Vorsk::SmartPtr<QueryCorrection>(new QueryCorrection()));
    QueryCorrector corrector(query, useWildcards, correctionText, m_TermLexicon, m_WordCorrector, m_SliceLanguage,
                             &m_SliceStopWords);
    if (allowed == nullptr) {
        corrector.CorrectQuery(*corrections.back());
        return;
    }

    // The caller's words and corrected query are evaluated as its queries
    // are, counting the allowed documents only.
    const Vorsk::SmartPtrToConst<Lexicon> lexicon(m_TermLexicon);
    const SliceEvaluationView view(*this, lexicon);
    QueryEvaluationOptions options;
    options.CountAllowedOnly = true;
    m_Config->ReadLocked([&](const KeywordIndexEngineConfig& config) {
        options.MaxTerms = config.GetMaximumTermsPerQuery();
        options.MaxWildcardTerms = config.GetWildcardsNumberOfTerms();
    });
    const Vorsk::RefCount<RankingEngine> noRanking;
    corrector.SetWordFilter([&](const std::u16string& word) {
        KIEQueryNode node;
        node.type = KIEQueryTokenTypes::WORD_;
        node.text = Platform::NarrowToUtf8(word);
        return SliceCorrectionsDetail::FoundAny(EvaluateQueryTree(
            node, *allowed, view, lexicon, Vorsk::SmartPtrToConst<RotatedLexicon>(), noRanking, options));
    });
    QueryCorrection proposed(*corrections.back());
    corrector.CorrectQuery(proposed);
    if (proposed.GetNumberCorrectedWord() != 0) {
        const Vorsk::SmartPtrToConst<RotatedLexicon> rotated(useWildcards ? m_WildcardLexicon.Get() : nullptr);
        if (!SliceCorrectionsDetail::FoundAny(
                EvaluateQueryText(proposed.CorrectedQuery(), *allowed, view, lexicon, rotated, noRanking, options)))
            return;
    }
    *corrections.back() = proposed;
}

void KeywordIndexEngine::ExpandWildcardTerm(const std::u16string& term, const Identities& identities,
                                            const CollectionIDs& collections,
                                            std::vector<std::u16string>& terms) const
{
    const bool countsEverything = FileSecurity::CountsEveryDocument(identities);
    std::uint32_t limit = 0;
    bool documentLevelSecurity = false;
    m_Config->ReadLocked([&](const KeywordIndexEngineConfig& config) {
        limit = config.GetWildcardsNumberOfTerms();
        documentLevelSecurity = config.GetDocumentLevelSecurity();
    });
    // The rotated lexicon is taken under the state lock, so a Stop cannot
    // release it under the search; it guards its own reads. The words of a
    // caller who counts only what it may read are then read from the term
    // lexicon's postings, with the lock held.
    auto state = std::make_unique<VorskThread::ReadLockScope>(m_StateLock);
    const Vorsk::SmartPtr<RotatedLexicon> lexicon = m_WildcardLexicon;
    if (!lexicon)
        return;
    Vorsk::BitVector allowed;
    if (countsEverything) {
        state.reset();
    } else {
        CheckState(CHECK_STARTED);
        GetAllowedDocuments(identities, collections, documentLevelSecurity, allowed);
    }
    RotatedLexicon::TermList candidates;
    lexicon->GetCandidates(Platform::NarrowToUtf8(term), candidates);
    // In term id order the candidates would tell in which order the slice
    // met them, documents the caller may not read included: its words come
    // in their own order.
    if (!countsEverything)
        std::sort(candidates.begin(), candidates.end());
    terms.clear();
    for (const std::string& candidate : candidates) {
        if (terms.size() >= limit)
            break;
        if (!countsEverything) {
            // Only a word that an allowed document holds is the caller's.
            const Vorsk::SmartPtrToConst<Term> loaded = m_TermLexicon ? m_TermLexicon->LoadTerm(candidate, false) : nullptr;
            if (!loaded || !loaded->HasDocumentIn(allowed))
                continue;
        }
        terms.push_back(Platform::WidenUtf8(candidate));
    }
}

} // namespace Tolvan
