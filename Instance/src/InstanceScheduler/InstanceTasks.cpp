// The scheduled tasks: one connection to the instance's own pipe each run,
// their requests, and what their answers make of the run.

#include "InstanceScheduler.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/Instance.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

// One conversation with the instance: the pipe opened on this machine with
// the handshake of the process's own account, and the invisible connect
// record sent. The connection closes with the object (no end code: the
// instance ends a conversation whose client has gone without a word, as it
// is invisible).
class InstanceTaskConnection {
public:
    explicit InstanceTaskConnection(const std::string& instanceName)
        : m_Pipe(InstanceMessages::NAMED_PIPE_NAME + instanceName, VorskWindows::ClientNamedPipe::DEFAULT_HOST_NAME),
          m_Stream(m_Pipe)
    {
        m_Pipe.Initialize(false, std::u16string());
        RequestConnect connect;
        connect.SetInvisible(true);
        m_Stream << connect;
        m_Pipe.EndMessage();
    }

    template <class Request>
    void Send(std::uint32_t code, const Request& request)
    {
        m_Stream << code << request;
        m_Pipe.EndMessage();
    }

    // Reads the whole answer record, and skips what follows it in its
    // message.
    template <class Result>
    void Receive(Result& result)
    {
        m_Stream >> result;
        m_Pipe.EndMessage();
    }

private:
    VorskWindows::ClientNamedPipe m_Pipe;
    Vorsk::BinaryStream m_Stream;
};

namespace {

const char* const TASKS_CONTEXT = "Instance\\src\\InstanceScheduler";

} // namespace

// ---- InstanceTask ----

InstanceTask::InstanceTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    : m_InstanceName(instanceName), m_Log(log)
{
}

InstanceTask::~InstanceTask() = default;

VorskSchedulerNS::Task::ExecutionResult InstanceTask::Execute(std::int32_t, std::int32_t& exitCode)
{
    ResultDefaultCommand answer;
    {
        InstanceTaskConnection connection(m_InstanceName);
        Converse(connection, answer);
    }
    std::u16string error;
    if (!answer.GetError(error)) {
        exitCode = 1;
        return SUCCESS;
    }
    // A refused request is this run's outcome, not the job's failure: the
    // job's later tasks still run.
    exitCode = answer.GetCode();
    if (m_Log) {
        std::u16string name;
        GetName(name);
        m_Log->AddEntry(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::SCHEDULED_TASK_REFUSED, TASKS_CONTEXT,
                                           __LINE__, name, error),
                        Vorsk::LogEntryCallInterface::WARNING);
    }
    return SUCCESS;
}

void InstanceTask::Stop() {}

void InstanceTask::Kill() {}

bool InstanceTask::Join(unsigned int) { return true; }

// ---- The source tasks ----

PeriodicRefreshTask::PeriodicRefreshTask(const std::string& instanceName,
                                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                                         const std::u16string& sourceId, bool forceRefresh)
    : InstanceTask(instanceName, log), m_SourceID(sourceId), m_ForceRefresh(forceRefresh)
{
}

void PeriodicRefreshTask::Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const
{
    RequestRefreshSource request;
    request.SourceID(m_SourceID);
    request.ForceRefresh(m_ForceRefresh);
    connection.Send(InstanceMessages::RefreshSource, request);
    connection.Receive(answer);
}

RefreshURITask::RefreshURITask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                               const std::u16string& sourceId, bool recursive, bool forceRefresh,
                               const std::u16string& uri)
    : InstanceTask(instanceName, log),
      m_SourceID(sourceId),
      m_Recursive(recursive),
      m_ForceRefresh(forceRefresh),
      m_URI(uri)
{
}

void RefreshURITask::Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const
{
    RequestRefreshURI request;
    request.SourceID(m_SourceID);
    request.URI(m_URI);
    request.Recursive(m_Recursive);
    request.ForceRefresh(m_ForceRefresh);
    // The address is indexed as soon as it is read again.
    request.Commit(true);
    connection.Send(InstanceMessages::RefreshURI, request);
    connection.Receive(answer);
}

// ---- The requests without a record ----

InstanceRequestTask::InstanceRequestTask(const std::string& instanceName,
                                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, std::uint32_t code)
    : InstanceTask(instanceName, log), m_Code(code)
{
}

void InstanceRequestTask::Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const
{
    connection.Send(m_Code, RequestEmptyParameters());
    connection.Receive(answer);
}

CompactIndexTask::CompactIndexTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    : InstanceRequestTask(instanceName, log, InstanceMessages::ShrinkIndexes)
{
}

RefreshLocalGroupsTask::RefreshLocalGroupsTask(const std::string& instanceName,
                                               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    : InstanceRequestTask(instanceName, log, InstanceMessages::UpdateFileSecurityCache)
{
}

RefreshLinksRankingEngineTask::RefreshLinksRankingEngineTask(const std::string& instanceName,
                                                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    : InstanceRequestTask(instanceName, log, InstanceMessages::RefreshLinksRanking)
{
}

// ---- The state tasks ----

InstanceStateTask::InstanceStateTask(const std::string& instanceName,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                                     const std::u16string& valueName, bool wanted)
    : InstanceTask(instanceName, log),
      m_ValueName(valueName),
      m_Wanted(wanted),
      m_WantedText(wanted ? ConfigHelpers::VALUE_TRUE : ConfigHelpers::VALUE_FALSE)
{
}

void InstanceStateTask::Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const
{
    RequestRetrieveConfigSection read;
    read.SetSection(ConfigHelpers::SECTION_GLOBAL);
    connection.Send(InstanceMessages::RetrieveConfigSection, read);
    ResultRetrieveConfigSection global;
    connection.Receive(global);
    answer = global;
    if (global.GetResultError().Error())
        return;
    // A section without the value fails here, with the configuration's
    // own error.
    const VorskConfig::XMLConfig::ConstValuePtr value = global.Section()->GetConstValue(m_ValueName);
    if (value->AsBool() == m_Wanted)
        return;

    RequestChangeConfig::ChangeConfig change;
    change.Action(RequestChangeConfig::SetValue);
    change.Name(value->Name());
    change.Path(value->Path());
    change.Value(m_WantedText);
    RequestChangeConfig request;
    request.AddChange(change);
    connection.Send(InstanceMessages::ChangeConfig, request);
    // The instance answers once the change is applied. A change that stops
    // the instance takes its scheduler out of service without waiting for
    // this run (RetiredSchedulers), so the answer can be waited for.
    ResultChangeConfig changed;
    connection.Receive(changed);
    answer = changed;
}

CrawlerStateTask::CrawlerStateTask(const std::string& instanceName,
                                   const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, bool crawling)
    : InstanceStateTask(instanceName, log, ConfigHelpers::CRAWLING_PAUSED_NAME, !crawling), m_Crawling(crawling)
{
}

ReadOnlyStateTask::ReadOnlyStateTask(const std::string& instanceName,
                                     const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, bool readOnly)
    : InstanceStateTask(instanceName, log, ConfigHelpers::READONLY_NAME, readOnly), m_ReadOnly(readOnly)
{
}

} // namespace Tolvan
