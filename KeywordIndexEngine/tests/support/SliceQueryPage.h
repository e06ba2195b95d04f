#pragma once
// One page of a query through a started slice's PerformQuery, for the
// callers that look only at the page and its totals (fuzzers, benchmarks):
// the options' identities (none by default: a caller who counts only the
// documents it may read, every one with document-level security off),
// every collection, the client at UTC, no preferred language, did-you-mean
// asked for.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SliceTesting {

struct SliceQueryPageOptions {
    bool FilterDuplicates = false;
    bool Optimize = false;
    Tolvan::SortCriteria Sort = Tolvan::SORT_BY_RELEVANCE;
    bool UseWildcards = false;
    Tolvan::KeywordIndexEngine::Identities Identities;
};

struct SliceQueryPage {
    std::vector<Tolvan::IndexedDocumentWeight> Results;
    std::uint32_t Total = 0;
    std::uint32_t Filtered = 0;
    // What PerformQuery returned: a result was dropped as a near-duplicate
    // of an earlier one.
    bool Duplicates = false;
};

// The `count` results of `text` from `first` on.
inline SliceQueryPage AskSlicePage(const Tolvan::KeywordIndexEngine& slice, const std::u16string& text,
                                   std::uint32_t first, std::uint32_t count, const SliceQueryPageOptions& options = {})
{
    SliceQueryPage page;
    double seconds = 0;
    std::vector<std::u16string> ignored;
    Tolvan::KeywordIndexEngine::QueryCorrections corrections;
    corrections.push_back(Vorsk::SmartPtr<Tolvan::QueryCorrection>(new Tolvan::QueryCorrection()));
    Tolvan::QueryException error;
    bool optimized = false;
    page.Duplicates = slice.PerformQuery(text, std::u16string(), options.Identities, {}, page.Results, first, count, 0,
                                         options.FilterDuplicates, options.Optimize, options.Sort, std::u16string(),
                                         options.UseWildcards, page.Total, page.Filtered, seconds, ignored,
                                         corrections, error, optimized);
    return page;
}

} // namespace SliceTesting
