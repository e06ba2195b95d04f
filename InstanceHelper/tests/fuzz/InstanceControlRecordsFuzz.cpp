// The configuration, source and document control records as their readers
// meet them: the requests as the instance reads them from any local user,
// through the reading window, and the results as the administration
// objects read them. The first byte picks the reader.

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/RequestAddDocument.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskConfig/VorskXMLConfig.h>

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

// A section tree read from a peer, sent again and read back, is the same
// tree. The bytes differ (each read numbers its entries on), so the trees
// are compared. A form the configuration refuses (an unknown rule type, a
// subsection given twice) ends the read with its own exception.
void SectionRoundTrip(std::string_view bytes)
{
    Tolvan::ResultRetrieveConfigSection record;
    try {
        if (!Read(bytes, record))
            return;
    } catch (const VorskConfig::XMLConfig::XMLConfigException&) {
        return;
    }
    Tolvan::ResultRetrieveConfigSection sent;
    static_cast<Tolvan::ResultDefaultCommand&>(sent) = record;
    sent.Section(record.Section());
    sent.IsRecursive(record.IsRecursive());
    Tolvan::ResultRetrieveConfigSection copy;
    if (!Read(Written(sent), copy) || !(*copy.Section() == *record.Section()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 19) {
    case 0: RoundTrip<Tolvan::RequestChangeConfig>(bytes); break;
    case 1: RoundTrip<Tolvan::RequestChangeConfig::ChangeConfig>(bytes); break;
    case 2: RoundTrip<Tolvan::RequestRetrieveConfigSection>(bytes); break;
    case 3: RoundTrip<Tolvan::RequestFirstTimeSetup>(bytes); break;
    case 4: RoundTrip<Tolvan::RequestRefreshSource>(bytes); break;
    case 5: RoundTrip<Tolvan::BaseRequestRefresh>(bytes); break;
    case 6: RoundTrip<Tolvan::RequestRefreshURI>(bytes); break;
    case 7: RoundTrip<Tolvan::RequestDeleteURI>(bytes); break;
    case 8: RoundTrip<Tolvan::RequestEnableLiveIndexing>(bytes); break;
    case 9: RoundTrip<Tolvan::RequestAddDocument>(bytes); break;
    case 10: RoundTrip<Tolvan::RequestUpdateURIInitialValue>(bytes); break;
    case 11: RoundTrip<Tolvan::RequestValidateURI>(bytes); break;
    case 12: RoundTrip<Tolvan::RequestRefreshCustomConverter>(bytes); break;
    case 13: RoundTrip<Tolvan::ResultChangeConfig>(bytes); break;
    case 14: SectionRoundTrip(bytes); break;
    case 15: RoundTrip<Tolvan::ResultDeleteURI>(bytes); break;
    case 16: RoundTrip<Tolvan::ResultAddDocument>(bytes); break;
    case 17: RoundTrip<Tolvan::ResultGetSourceInfo>(bytes); break;
    default: RoundTrip<Tolvan::ResultValidateURI>(bytes); break;
    }
    return 0;
}
