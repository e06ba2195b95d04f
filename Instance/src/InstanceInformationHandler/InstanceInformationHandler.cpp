// The instance's information requests: index and crawler statistics (code
// 12), the instance's state (14), the account the service runs under (27)
// and the largest number of results a query returns (1014). Codes 27 and
// 1014 take no lock: the account is fixed at construction, and the one
// configuration value of 1014 is read safely by the configuration model.

#include "../Instance/InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskFile/VorskPath.h>

namespace Tolvan {

void Instance::HandleRetrieveInformation(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestRetrieveInformations, ResultRetrieveInformations>(
        pipe, stream, InstanceMessages::RetrieveInformation,
        [this](const RequestRetrieveInformations& request, ResultRetrieveInformations& result) {
            // Forced: computed afresh, however long that takes; otherwise
            // the container may answer from its last figures.
            RunningContainer().GetStatistics(result.KIEStatistics(), !request.GetForceRefresh());
            if (m_CrawlersEngine) {
                result.SetAdditionalDiskSpaceUsed(m_CrawlersEngine->GetDiskSpaceUsed());
            } else {
                // Without crawlers (a read-only instance), what the file
                // system records for the crawlers' folder itself.
                const std::string folder = GlobalSection()->GetConstValue(ConfigHelpers::CRAWLER_FILES_PATH)->AsString();
                result.SetAdditionalDiskSpaceUsed(folder.empty() ? 0 : VorskFile::PathT<char>(folder).Size());
            }
            // Without a command dispatcher (a read-only instance) nothing
            // waits.
            if (m_CommandDispatcher) {
                ResultRetrieveInformations::PendingMap pending;
                for (const auto& [key, count] :
                     static_cast<const CommandDispatcher&>(*m_CommandDispatcher).GetPendingDocumentsStatistics())
                    pending[key] = {count.waitingForConversion, count.waitingForIndexing};
                result.SetPendingDocumentsStatistics(pending);
            }
        });
}

void Instance::HandleGetStates(Pipe& pipe, Stream& stream)
{
    // Refused, the answer says OtherState.
    ServeRequest<RequestEmptyParameters, ResultGetState>(
        pipe, stream, InstanceMessages::GetStates, [this](const RequestEmptyParameters&, ResultGetState& result) {
            const std::uint32_t word = m_State.load();
            // A compaction shows whatever the mode.
            if (m_Container && m_Container->IsShrinking())
                result.State(ResultGetState::Shrinking);
            else if (word == 0)
                result.State(ResultGetState::Stopped);
            else if ((word & STATE_STARTED) != 0)
                result.State((word & STATE_READ_WRITE) != 0 ? ResultGetState::Started : ResultGetState::ReadOnly);
            else
                result.State(ResultGetState::OtherState);
        });
}

void Instance::HandleRetrieveServiceDomainUser(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultRetrieveDomainUser>(
        pipe, stream, InstanceMessages::RetrieveServiceDomainUser,
        [this](const RequestEmptyParameters&, ResultRetrieveDomainUser& result) {
            result.SetDomain(m_ServiceDomain);
            result.SetUser(m_ServiceUser);
            result.SetRunningUnderLSA(m_RunsAsLocalSystem);
        });
}

void Instance::HandleRetrieveMaximumResultsPerQuery(Pipe& pipe, Stream& stream)
{
    // The code alone: no record, no check, no envelope in the answer.
    EndMessage(pipe, stream);
    const std::uint32_t maximum = GlobalSection()->GetConstValue(ConfigHelpers::MAXIMUM_RESULTS_NAME)->AsUInt();
    stream << maximum;
    EndMessage(pipe, stream);
}

} // namespace Tolvan
