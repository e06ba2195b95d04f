// The crawler control requests: refresh or rebuild a source, stop, pause
// or resume its refresh, refresh or delete one of its addresses, switch its
// live indexing, read its refresh status. Each names its source by the path
// of the source's configuration section, which must exist; the work goes
// to the crawlers engine, which routes it to the source's crawler. The
// System log line, where there is one, is written before the engine is
// called, so it stands even when the engine then fails.

#include "../Instance/InstanceRequestFrame.h"
#include "CrawlerHandlersSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/SourceInfo.h>

#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

Instance::ConstSectionPtr Instance::RequestedSource(const BaseRequestRefresh& request,
                                                    ResultDefaultCommand& result) const
{
    if (!m_Config->SectionExists(request.SourceID())) {
        result.SetError(Message(InstanceMsg::SECTION_DOES_NOT_EXIST, __LINE__, request.SourceID()));
        result.SetCode(RESULT_FAILED);
        return ConstSectionPtr();
    }
    return m_Config->GetConstSection(request.SourceID());
}

void Instance::LogSourceRequest(std::int32_t id, std::int32_t line, const ConstSectionPtr& source,
                                const std::u16string* address) const
{
    const std::u16string name = source->GetConstValue(ConfigHelpers::NAME)->AsWString();
    AddToSystemLog(address == nullptr ? Message(id, line, name)
                                      : Vorsk::MakeMessage(InstanceMsg::MODULE, id, MESSAGE_CONTEXT, line, *address,
                                                           name),
                   Severity::NORMAL);
}

CrawlersEngine& Instance::RunningCrawlersEngine() const
{
    if (!m_CrawlersEngine)
        throw InstanceNotStartedException(Message(InstanceMsg::INSTANCE_NOT_STARTED, __LINE__));
    return *m_CrawlersEngine;
}

void Instance::HandleRefreshSource(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestRefreshSource, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::RefreshSource,
        [this](const RequestRefreshSource& request, ResultDefaultCommand& result) {
            const ConstSectionPtr source = RequestedSource(request, result);
            if (!source)
                return;
            LogSourceRequest(request.ForceRefresh() ? InstanceMsg::REBUILDING_SOURCE : InstanceMsg::REFRESHING_SOURCE,
                             __LINE__, source);
            RunningCrawlersEngine().RefreshSource(request.GetSourceKey(), request.ForceRefresh());
        });
}

void Instance::HandleStopRefresh(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestStopRefresh, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::StopRefresh,
        [this](const RequestStopRefresh& request, ResultDefaultCommand& result) {
            const ConstSectionPtr source = RequestedSource(request, result);
            if (!source)
                return;
            LogSourceRequest(InstanceMsg::STOPPING_SOURCE, __LINE__, source);
            RunningCrawlersEngine().StopRefresh(request.GetSourceKey());
        });
}

void Instance::HandlePauseRefresh(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestPauseRefresh, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::PauseRefresh,
        [this](const RequestPauseRefresh& request, ResultDefaultCommand& result) {
            const ConstSectionPtr source = RequestedSource(request, result);
            if (!source)
                return;
            LogSourceRequest(InstanceMsg::PAUSING_SOURCE, __LINE__, source);
            RunningCrawlersEngine().PauseRefresh(request.GetSourceKey());
        });
}

void Instance::HandleResumeRefresh(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestResumeRefresh, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::ResumeRefresh,
        [this](const RequestResumeRefresh& request, ResultDefaultCommand& result) {
            const ConstSectionPtr source = RequestedSource(request, result);
            if (!source)
                return;
            LogSourceRequest(InstanceMsg::RESUMING_SOURCE, __LINE__, source);
            RunningCrawlersEngine().ResumeRefresh(request.GetSourceKey());
        });
}

void Instance::HandleRefreshURI(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestRefreshURI, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::RefreshURI,
        [this](const RequestRefreshURI& request, ResultDefaultCommand& result) {
            const ConstSectionPtr source = RequestedSource(request, result);
            if (!source)
                return;
            LogSourceRequest(InstanceMsg::REFRESHING_ADDRESS, __LINE__, source, &request.URI());
            try {
                RunningCrawlersEngine().RefreshURI(request.GetSourceKey(), request.URI(), request.Recursive(),
                                                   request.ForceRefresh(), request.Commit());
            } catch (const URINotSupportedBySourceException& error) {
                CrawlerHandlers::SetOutsideSource(result, error);
            }
        });
}

void Instance::HandleDeleteURI(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestDeleteURI, ResultDeleteURI>(
        pipe, stream, InstanceMessages::DeleteURI, [this](const RequestDeleteURI& request, ResultDeleteURI& result) {
            const ConstSectionPtr source = RequestedSource(request, result);
            if (!source)
                return;
            LogSourceRequest(InstanceMsg::DELETING_ADDRESS, __LINE__, source, &request.URI());
            try {
                result.URIDeleted(RunningCrawlersEngine().DeleteURI(request.GetSourceKey(), request.URI(),
                                                                    request.Recursive(), request.Commit()));
            } catch (const URINotSupportedBySourceException& error) {
                CrawlerHandlers::SetOutsideSource(result, error);
                return;
            }
            if (!result.URIDeleted()) {
                result.SetError(Message(InstanceMsg::ADDRESS_NOT_IN_INDEX, __LINE__, request.URI()));
                result.SetCode(RESULT_FAILED);
            }
        });
}

void Instance::HandleGetSourceInfo(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestGetSourceInfo, ResultGetSourceInfo>(
        pipe, stream, InstanceMessages::GetSourceInfo,
        [this](const RequestGetSourceInfo& request, ResultGetSourceInfo& result) {
            if (!RequestedSource(request, result))
                return;
            SourceInfo information;
            RunningCrawlersEngine().GetSourceInfo(request.GetSourceKey(), information);
            // The status data, the number of refresh records (32 bits) and
            // each record, in the crawlers engine's own stream forms: the
            // form of the source information itself.
            Stream bytes(result.GetStreamedSourceInfo());
            bytes << information;
        });
}

void Instance::HandleEnableLiveIndexing(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEnableLiveIndexing, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::EnableLiveIndexing,
        [this](const RequestEnableLiveIndexing& request, ResultDefaultCommand& result) {
            if (!RequestedSource(request, result))
                return;
            if (request.Enable())
                RunningCrawlersEngine().EnableLiveIndexing(request.GetSourceKey());
            else
                RunningCrawlersEngine().DisableLiveIndexing(request.GetSourceKey());
        });
}

} // namespace Tolvan
