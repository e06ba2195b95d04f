// The query records as their readers meet them: the requests as the
// instance reads them from any local user, through the reading window, and
// the results as the search object reads them from the instance. The first
// byte picks the reader.

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <Tolvan/IndexedDocument.h>

#include "RecordRoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Tolvan::Fuzzing::Read;
using Tolvan::Fuzzing::RoundTrip;
using Tolvan::Fuzzing::Written;

// The page as the instance would write it again: every result becomes an
// engine entry with a copy of its document.
std::string Rewritten(const Tolvan::ResultPerformQueryReader& reader)
{
    Tolvan::ResultPerformQueryWriter writer;
    static_cast<Tolvan::ResultDefaultCommand&>(writer) = reader;
    static_cast<Tolvan::QueryResultTotals&>(writer) = reader;
    for (const Tolvan::QueryResultPtr& result : reader.GetResultsV()) {
        Tolvan::IndexedDocumentPtr document(new Tolvan::IndexedDocument(0));
        if (!Read(Written(result->Document), *document))
            std::abort();
        writer.AddResult(Tolvan::IndexedDocumentWeight(document, Tolvan::SORT_BY_RELEVANCE, result->Weight,
                                                       result->PctScore, 0, {}, {}, result->Sentence, result->Fixed,
                                                       result->TitleHighlights, result->URIHighlights));
    }
    return Written(writer);
}

void PageRoundTrip(std::string_view bytes)
{
    Tolvan::ResultPerformQueryReader reader;
    if (!Read(bytes, reader))
        return;
    // The short form keeps only its total, which the rewritten record
    // carries in the long form: the rewrite of the rewrite is the check.
    const std::string written = Rewritten(reader);
    Tolvan::ResultPerformQueryReader again;
    if (!Read(written, again) || Rewritten(again) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 12) {
    case 0: RoundTrip<Tolvan::RequestPerformQuery>(bytes); break;
    case 1: RoundTrip<Tolvan::RequestParseQuery>(bytes); break;
    case 2: RoundTrip<Tolvan::RequestExpandedQuery>(bytes); break;
    case 3: RoundTrip<Tolvan::RequestDidYouMean>(bytes); break;
    case 4: RoundTrip<Tolvan::RequestWildcardsSupported>(bytes); break;
    case 5: PageRoundTrip(bytes); break;
    case 6: RoundTrip<Tolvan::ResultParseQueryReader>(bytes); break;
    case 7: RoundTrip<Tolvan::ResultExpandedQuery>(bytes); break;
    case 8: RoundTrip<Tolvan::ResultDidYouMeanReader>(bytes); break;
    case 9: RoundTrip<Tolvan::ResultCanIQuery>(bytes); break;
    case 10: RoundTrip<Tolvan::ResultEnumCollections>(bytes); break;
    default: RoundTrip<Tolvan::ResultEnumCollectionsDescription>(bytes); break;
    }
    return 0;
}
