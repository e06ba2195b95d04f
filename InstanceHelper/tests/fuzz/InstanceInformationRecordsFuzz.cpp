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
    Tolvan::ResultLoadDocumentReader reader;
    if (!Read(bytes, reader))
        return;
    const std::string written = Rewritten(reader);
    Tolvan::ResultLoadDocumentReader again;
    if (!Read(written, again) || Rewritten(again) != written)
        std::abort();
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
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 20) {
    case 0: RoundTrip<Tolvan::RequestRetrieveInformations>(bytes); break;
    case 1: RoundTrip<Tolvan::ResultRetrieveInformations>(bytes); break;
    case 2: RoundTrip<Tolvan::ResultGetState>(bytes); break;
    case 3: RoundTrip<Tolvan::RequestMAPIInfo>(bytes); break;
    case 4: RoundTrip<Tolvan::ResultMAPIInfo>(bytes); break;
    case 5: RoundTrip<Tolvan::ResultRetrieveDomainUser>(bytes); break;
    case 6: RoundTrip<Tolvan::RequestLoadDocument>(bytes); break;
    case 7: RoundTrip<Tolvan::RequestLoadDocumentAndHighlights>(bytes); break;
    case 8: RoundTrip<Tolvan::RequestHighlightQueryInDocument>(bytes); break;
    case 9: LoadedDocumentRoundTrip(bytes); break;
    case 10: RoundTrip<Tolvan::ResultLoadDocumentAndHighlights>(bytes); break;
    case 11: RoundTrip<Tolvan::HighlightQueryUserPrefs>(bytes); break;
    case 12: RoundTrip<Tolvan::RequestHighlightQuery>(bytes); break;
    case 13: RoundTrip<Tolvan::ResultHighlightQuery>(bytes); break;
    case 14: RenderingRead(bytes); break;
    case 15: RoundTrip<Tolvan::RequestLoadThesaurus>(bytes); break;
    case 16: RoundTrip<Tolvan::RequestSaveThesaurus>(bytes); break;
    case 17: RoundTrip<Tolvan::ResultLoadThesaurus>(bytes); break;
    case 18: RoundTrip<Tolvan::RequestQueryStatistics>(bytes); break;
    default: RoundTrip<Tolvan::ResultQueryStatistics>(bytes); break;
    }
    return 0;
}
