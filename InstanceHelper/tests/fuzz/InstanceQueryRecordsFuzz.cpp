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

// The short form keeps only its total, which the rewritten record carries
// in the long form: the rewrite of the rewrite is the check.
void PageRoundTrip(std::string_view bytes)
{
    Tolvan::Fuzzing::RoundTripVia<Tolvan::ResultPerformQueryReader>(bytes, Rewritten);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Tolvan::Fuzzing::Reader readers[] = {
        &RoundTrip<Tolvan::RequestPerformQuery>,
        &RoundTrip<Tolvan::RequestParseQuery>,
        &RoundTrip<Tolvan::RequestExpandedQuery>,
        &RoundTrip<Tolvan::RequestDidYouMean>,
        &RoundTrip<Tolvan::RequestWildcardsSupported>,
        &PageRoundTrip,
        &RoundTrip<Tolvan::ResultParseQueryReader>,
        &RoundTrip<Tolvan::ResultExpandedQuery>,
        &RoundTrip<Tolvan::ResultDidYouMeanReader>,
        &RoundTrip<Tolvan::ResultCanIQuery>,
        &RoundTrip<Tolvan::ResultEnumCollections>,
        &RoundTrip<Tolvan::ResultEnumCollectionsDescription>,
    };
    return Tolvan::Fuzzing::Dispatch(data, size, readers);
}
