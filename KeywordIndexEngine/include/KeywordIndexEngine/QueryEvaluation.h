#pragma once
// A query evaluated over one slice's stores in one call, for the engine's
// tools, tests, fuzzers and benchmarks: the term-document evaluator (which
// the slice itself drives over the parsed tree) run on a plain copy of a
// query tree or on a query text, its outcome returned as plain values.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/TermImportance.h>

#include <Tolvan/QueryException.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Vorsk {
class BitVector;
}

namespace Tolvan {

class Lexicon;
class RotatedLexicon;
class TermEvaluationSlice;

struct KEYWORDINDEXENGINE_EXPORT QueryEvaluationOptions {
    bool DeferPositionalChecks = false;
    // The client's offset from UTC in minutes.
    std::int32_t TimeZoneBias = 0;
    // The instant "now", "today" and "yesterday" of date fields are taken
    // from, in seconds since 1970-01-01 UTC; 0 reads the system clock when
    // the query meets one of them.
    std::int64_t Now = 0;
    std::uint32_t MaxTerms = 0xFFFFFFFF;
    std::uint32_t MaxWildcardTerms = 0xFFFFFFFF;
    // The results the caller will show (the ranked road's candidates).
    std::uint32_t MaxResults = 10;
    // Counts the allowed documents only, as for a caller who may read no
    // others (TermDocumentEvaluator::CountAllowedOnly).
    bool CountAllowedOnly = false;
};

struct KEYWORDINDEXENGINE_EXPORT QueryEvaluationResult {
    // Ascending; empty when the ranked road was taken.
    Vorsk::FastVector<std::uint32_t> DocumentIDs;
    std::vector<TermImportance> Importances;
    // The ranked road's candidates, best first.
    Vorsk::FastVector<DocumentIDWeight> RankedDocuments;
    bool Optimized = false;
    bool TooManyTerms = false;
    std::set<std::u16string> PlainStopWords;
    std::set<std::u16string> PhraseStopWords;
    std::vector<std::u16string> TermsForHighlighting;
    std::vector<std::vector<std::u16string>> ExactPhrases;
    QueryException Error;
    std::uint32_t TermCount = 0;
    bool IsStopWord = false;
};

// Evaluates the tree (its root only) within `allowed`. `rotated` and
// `ranking` may be null.
KEYWORDINDEXENGINE_EXPORT QueryEvaluationResult
EvaluateQueryTree(const KIEQueryNode& root, const Vorsk::BitVector& allowed, const TermEvaluationSlice& slice,
                  const Vorsk::SmartPtrToConst<Lexicon>& lexicon, const Vorsk::SmartPtrToConst<RotatedLexicon>& rotated,
                  const Vorsk::RefCount<RankingEngine>& ranking, const QueryEvaluationOptions& options);

// Preprocesses and parses the text as a slice does (with wildcards when
// `rotated` is given), then evaluates the tree; a syntax error is recorded
// in the result's Error and the tree built before it is evaluated.
KEYWORDINDEXENGINE_EXPORT QueryEvaluationResult
EvaluateQueryText(const std::u16string& query, const Vorsk::BitVector& allowed, const TermEvaluationSlice& slice,
                  const Vorsk::SmartPtrToConst<Lexicon>& lexicon, const Vorsk::SmartPtrToConst<RotatedLexicon>& rotated,
                  const Vorsk::RefCount<RankingEngine>& ranking, const QueryEvaluationOptions& options);

} // namespace Tolvan
