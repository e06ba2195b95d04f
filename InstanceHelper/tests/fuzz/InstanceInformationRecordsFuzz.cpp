// The instance information, document, highlighting, thesaurus and query
// statistics records as their readers meet them: the requests as the
// instance reads them from any local user, through the reading window, and
// the results as the clients read them. The first byte picks the reader.

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/HighlightedDocumentReader.h>
#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/QueryStatisticsRecords.h>
#include <InstanceHelper/ThesaurusRecords.h>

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

// The loaded document as the instance would send it again.
std::string Rewritten(const Tolvan::ResultLoadDocumentReader& reader)
{
    Tolvan::ResultLoadDocumentWriter writer;
    static_cast<Tolvan::ResultDefaultCommand&>(writer) = reader;
    Tolvan::IndexedDocumentPtr document(new Tolvan::IndexedDocument(0));
    if (!Read(Written(reader.Result()->Document), *document))
        std::abort();
    writer.Document(document);
    return Written(writer);
}

void LoadedDocumentRoundTrip(std::string_view bytes)
{
    Tolvan::Fuzzing::RoundTripVia<Tolvan::ResultLoadDocumentReader>(bytes, Rewritten);
}

// Takes every byte, like a client that keeps up.
class DiscardingSink : public Tolvan::HighlightOutputSink {
public:
    bool Write(const void*, std::uint32_t count) override
    {
        received += count;
        return true;
    }
    bool Commit() override { return true; }
    bool Flush() override { return true; }
    bool IsClientConnected() override { return true; }

    std::size_t received = 0;
};

void RenderingRead(std::string_view bytes)
{
    DiscardingSink sink;
    Tolvan::ResultHighlightQueryInDocumentReader reader(sink);
    if (Read(bytes, reader) && sink.received != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Tolvan::Fuzzing::Reader readers[] = {
        &RoundTrip<Tolvan::RequestRetrieveInformations>,
        &RoundTrip<Tolvan::ResultRetrieveInformations>,
        &RoundTrip<Tolvan::ResultGetState>,
        &RoundTrip<Tolvan::RequestMAPIInfo>,
        &RoundTrip<Tolvan::ResultMAPIInfo>,
        &RoundTrip<Tolvan::ResultRetrieveDomainUser>,
        &RoundTrip<Tolvan::RequestLoadDocument>,
        &RoundTrip<Tolvan::RequestLoadDocumentAndHighlights>,
        &RoundTrip<Tolvan::RequestHighlightQueryInDocument>,
        &LoadedDocumentRoundTrip,
        &RoundTrip<Tolvan::ResultLoadDocumentAndHighlights>,
        &RoundTrip<Tolvan::HighlightQueryUserPrefs>,
        &RoundTrip<Tolvan::RequestHighlightQuery>,
        &RoundTrip<Tolvan::ResultHighlightQuery>,
        &RenderingRead,
        &RoundTrip<Tolvan::RequestLoadThesaurus>,
        &RoundTrip<Tolvan::RequestSaveThesaurus>,
        &RoundTrip<Tolvan::ResultLoadThesaurus>,
        &RoundTrip<Tolvan::RequestQueryStatistics>,
        &RoundTrip<Tolvan::ResultQueryStatistics>,
    };
    return Tolvan::Fuzzing::Dispatch(data, size, readers);
}
