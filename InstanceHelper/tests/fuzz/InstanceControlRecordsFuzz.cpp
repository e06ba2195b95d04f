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
    static const Tolvan::Fuzzing::Reader readers[] = {
        &RoundTrip<Tolvan::RequestChangeConfig>,
        &RoundTrip<Tolvan::RequestChangeConfig::ChangeConfig>,
        &RoundTrip<Tolvan::RequestRetrieveConfigSection>,
        &RoundTrip<Tolvan::RequestFirstTimeSetup>,
        &RoundTrip<Tolvan::RequestRefreshSource>,
        &RoundTrip<Tolvan::BaseRequestRefresh>,
        &RoundTrip<Tolvan::RequestRefreshURI>,
        &RoundTrip<Tolvan::RequestDeleteURI>,
        &RoundTrip<Tolvan::RequestEnableLiveIndexing>,
        &RoundTrip<Tolvan::RequestAddDocument>,
        &RoundTrip<Tolvan::RequestUpdateURIInitialValue>,
        &RoundTrip<Tolvan::RequestValidateURI>,
        &RoundTrip<Tolvan::RequestRefreshCustomConverter>,
        &RoundTrip<Tolvan::ResultChangeConfig>,
        &SectionRoundTrip,
        &RoundTrip<Tolvan::ResultDeleteURI>,
        &RoundTrip<Tolvan::ResultAddDocument>,
        &RoundTrip<Tolvan::ResultGetSourceInfo>,
        &RoundTrip<Tolvan::ResultValidateURI>,
    };
    return Tolvan::Fuzzing::Dispatch(data, size, readers);
}
