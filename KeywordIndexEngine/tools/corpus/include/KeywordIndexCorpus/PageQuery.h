#pragma once

// One page of answers from a slice or from the whole container, asked with
// the defaults the tools, benchmarks and tests share: no advanced
// expression, no local-time offset, no optimisation, ranked by relevance,
// no preferred language. Everything the engine reports back about the query
// comes home in one struct in place of a row of out-arguments.

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KeywordIndexCorpus {

// What one page asks beyond the expression.
struct PageRequest {
    std::uint32_t first = 0;
    std::uint32_t count = 10;
    bool filterDuplicates = false;
    bool useWildcards = true;
};

// The page and what the engine said about the query.
struct PageAnswer {
    std::vector<Tolvan::IndexedDocumentWeight> results;
    std::uint32_t total = 0;
    std::uint32_t filtered = 0;
    double seconds = 0;
    std::vector<std::u16string> ignored;
    Tolvan::KeywordIndexEngineCallInterface::QueryCorrections corrections;
    Tolvan::QueryException error;
    bool optimized = false;
};

inline PageAnswer AskPage(const Tolvan::KeywordIndexEngine& slice, const std::u16string& expression,
                          const Tolvan::KeywordIndexEngineCallInterface::Identities& identities,
                          const Tolvan::KeywordIndexEngineCallInterface::CollectionIDs& collections,
                          const PageRequest& request = {})
{
    PageAnswer answer;
    slice.PerformQuery(expression, std::u16string(), identities, collections, answer.results, request.first,
                       request.count, 0, request.filterDuplicates, false, Tolvan::SORT_BY_RELEVANCE,
                       std::u16string(), request.useWildcards, answer.total, answer.filtered, answer.seconds,
                       answer.ignored, answer.corrections, answer.error, answer.optimized);
    return answer;
}

// Asks without the separate document count the server's paging uses.
inline PageAnswer AskPage(const Tolvan::KeywordIndexEngineContainer& container, const std::u16string& expression,
                          const Tolvan::KeywordIndexEngineContainer::Identities& identities,
                          const Tolvan::KeywordIndexEngineContainer::QueryScope& scope,
                          const PageRequest& request = {})
{
    PageAnswer answer;
    container.PerformQuery(expression, std::u16string(), identities, scope, answer.results, request.first,
                           request.count, 0, request.filterDuplicates, false, Tolvan::SORT_BY_RELEVANCE,
                           std::u16string(), request.useWildcards, answer.total, answer.filtered, answer.seconds,
                           answer.ignored, answer.corrections, answer.error, answer.optimized, false);
    return answer;
}

} // namespace KeywordIndexCorpus
