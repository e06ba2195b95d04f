// What a search client asks before it queries: whether it may query now
// (code 1003) and whether a physical index accepts wildcards (1004). A
// refused check is an answer here, false, not an error: the envelope stays
// clean.

#include "../Instance/InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>

#include <VorskConfig/VorskXMLConfigFile.h>

namespace Tolvan {

void Instance::HandleCanIQuery(Pipe& pipe, Stream& stream)
{
    RequestEmptyParameters request;
    ReadRequest(pipe, stream, request);
    ResultCanIQuery result;
    {
        VorskThread::ReadLockScope state(m_StateLock);
        const bool passed = PerformChecks(pipe, result, Route(InstanceMessages::CanIQuery).Checks);
        result.Clear();
        result.SetCanYouQuery(passed);
    }
    SendResult(pipe, stream, result);
}

void Instance::HandleWildcardsSupported(Pipe& pipe, Stream& stream)
{
    RequestWildcardsSupported request;
    ReadRequest(pipe, stream, request);
    ResultWildcardsSupported result;
    {
        VorskThread::ReadLockScope state(m_StateLock);
        if (!PerformChecks(pipe, result, Route(InstanceMessages::WildcardsSupported).Checks)) {
            result.Clear();
        } else if (request.PhysicalIndexID() != RequestPerformQuery::NO_PHYSICAL_INDEX) {
            // A physical index without a section is a failure of the work.
            try {
                VorskThread::ReadLockScope configuration(m_ConfigLock);
                result.SetWildcardsSupported(
                    m_Config->GetConstSection(ConfigHelpers::PhysicalIndexPath(request.PhysicalIndexID()))
                        ->GetConstValue(ConfigHelpers::ENABLE_WILDCARDS_NAME)
                        ->AsBool());
            } catch (const Vorsk::Exception& error) {
                SetFailure(result, error);
            }
        }
    }
    SendResult(pipe, stream, result);
}

} // namespace Tolvan
