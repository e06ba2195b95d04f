// Stand-ins for the members whose own code is not in this build yet: the
// initial start-up and the transaction replay, the configuration visitors,
// start and stop, and the request handlers. Each does the least that keeps
// the instance sound: the start-up opens the pipe and starts, the visitors
// commit the modifications, start and stop keep the state word as a real
// start and stop would, and a request answers its checks, then
// RESULT_FAILED. A member's own folder replaces its stand-in:
// the stand-in is then deleted from here.

#include "InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/Utf8.h>

namespace Tolvan {

// ---- Initial start-up (src/InstanceStartup) ----

// The pipe and the start, without the fix-ups, validation and folder checks
// that come before them.
void Instance::PerformInitialStartup(const XMLConfig&)
{
    CreatePipeDaemon();
    AddToSystemLog(Message(InstanceMsg::STARTING_INSTANCE, __LINE__), Severity::IMPORTANT);
    Start();
    AddToSystemLog(Message(InstanceMsg::INSTANCE_STARTED, __LINE__), Severity::IMPORTANT);
}

void Instance::ApplyChangesFromTransactionFile(const XMLConfig&)
{
}

// The stop-words loader, whole: the configured file, else the instance's
// own, else an empty list.
void Instance::LoadStopWordsFile(const std::string& path, VorskLanguage::StopWords& words) const
{
    if (!path.empty()) {
        try {
            words.LoadFromFile(path);
            return;
        } catch (const VorskFile::FileNotFoundException&) {
            AddToSystemLog(Message(InstanceMsg::CANNOT_OPEN_STOP_WORDS, __LINE__, Platform::WidenUtf8(path)),
                           Severity::WARNING);
        }
    }
    try {
        words.LoadFromFile(m_StopWordsFile);
    } catch (const VorskFile::FileNotFoundException&) {
        AddToSystemLog(Message(InstanceMsg::CANNOT_OPEN_STOP_WORDS, __LINE__, Platform::WidenUtf8(m_StopWordsFile)),
                       Severity::WARNING);
        words = VorskLanguage::StopWords(false);
    }
}

// ---- Converters and sources (src/InstanceConvertersSources) ----

// No stand-in start builds a crawlers engine or a command dispatcher, and a
// source cannot leave the running instance without them: refused, as an
// instance without them (a read-only one) refuses it.
void Instance::RemoveSource(const SectionPtr&, const ConstSectionPtr&, const ConstSectionPtr&)
{
    throw InvalidConfigException(Message(InstanceMsg::READ_ONLY_MODE, __LINE__));
}

// ---- Configuration visitors (src/InstanceVisitors) ----

// No running object takes the changes yet: the recorded modifications are
// committed, under the configuration lock taken for writing, so that a
// rollback no longer undoes them.
void Instance::ApplyConfigModifications()
{
    VorskThread::WriteLockScope config(m_ConfigLock);
    m_Config->CommitModifications();
}

// ---- Start and stop (src/InstanceStartStop) ----

// The state word of a start, with the mode bits the Global section asks
// for; of the components only the scheduler is built.
void Instance::Start()
{
    VorskThread::WriteLockScope state(m_StateLock);
    VorskThread::ReadLockScope config(m_ConfigLock);
    const ConstSectionPtr global = GlobalSection();
    std::uint32_t word = STATE_STARTING;
    if (!global->GetConstValue(ConfigHelpers::READONLY_NAME)->AsBool())
        word |= STATE_READ_WRITE;
    if (global->GetConstValue(ConfigHelpers::QUERIES_DISABLED_NAME)->AsBool())
        word |= STATE_QUERIES_DISABLED;
    if (global->GetConstValue(ConfigHelpers::CRAWLING_PAUSED_NAME)->AsBool())
        word |= STATE_CRAWLING_PAUSED;
    m_State.store(word);
    m_State.store((word & ~static_cast<std::uint32_t>(STATE_STARTING)) | STATE_STARTED);
    StartScheduler();
}

void Instance::Stop()
{
    if ((m_State.load() & STATE_STARTED) == 0)
        return;
    // Written before the lock is taken, so that requests waiting for it see
    // the instance stopping.
    m_State.store(STATE_STOPPED);
    VorskThread::WriteLockScope state(m_StateLock);
    StopScheduler();
}

// ---- The command dispatcher (src/InstanceStartStop) ----

// No start builds a command dispatcher yet: the global settings that need
// one fall through to the general refresh, and the next start reads them.
bool Instance::HasCommandDispatcher() const { return false; }
void Instance::SetDispatcherMaximumQueued(std::uint32_t) {}
void Instance::UpdateDispatcherConvertersConfig() {}

// ---- Request handlers ----

// Crawler control (src/InstanceCrawlerHandler).
void Instance::HandleRefreshSource(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshSource);
}

void Instance::HandleStopRefresh(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::StopRefresh);
}

void Instance::HandlePauseRefresh(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::PauseRefresh);
}

void Instance::HandleResumeRefresh(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::ResumeRefresh);
}

void Instance::HandleRefreshURI(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshURI);
}

void Instance::HandleDeleteURI(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::DeleteURI);
}

void Instance::HandleGetSourceInfo(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::GetSourceInfo);
}

void Instance::HandleEnableLiveIndexing(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::EnableLiveIndexing);
}

void Instance::HandleAddDocument(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::AddDocument);
}

// Index maintenance and information (src/InstanceInformationHandler).
void Instance::HandleRetrieveInformation(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RetrieveInformation);
}

void Instance::HandleGetStates(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::GetStates);
}

void Instance::HandleCommitCurrentTrn(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::CommitCurrentTrn);
}

void Instance::HandleShrinkIndexes(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::ShrinkIndexes);
}

void Instance::HandleCancelShrinkIndexes(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::CancelShrinkIndexes);
}

void Instance::HandleFlushAllDocuments(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::FlushAllDocuments);
}

void Instance::HandleUpdateFileSecurityCache(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::UpdateFileSecurityCache);
}

void Instance::HandleRetrieveServiceDomainUser(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RetrieveServiceDomainUser);
}

void Instance::HandleRetrieveMaximumResultsPerQuery(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RetrieveMaximumResultsPerQuery);
}

// Address validation and mail-store information (src/InstanceValidationHandler).
void Instance::HandleRequestMAPIInfo(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RequestMAPIInfo);
}

void Instance::HandleValidateURI(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::ValidateURI);
}

// Query statistics (src/InstanceQueryStatistics).
void Instance::HandleQueryStatistics(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::QueryStatistics);
}

// System requests (src/InstanceSystemHandler).
void Instance::HandleUpdateURIInitialValue(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::UpdateURIInitialValue);
}

void Instance::HandleRefreshLinksRanking(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshLinksRanking);
}

void Instance::HandleShutdown(Pipe& pipe, Stream& stream) { AnswerNotServed(pipe, stream, InstanceMessages::Shutdown); }
void Instance::HandleTestMailAlert(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::TestMailAlert);
}

void Instance::HandleRefreshCustomConverter(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshCustomConverter);
}

void Instance::HandleRefreshPostConversion(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshPostConversion);
}

void Instance::HandleLoadThesaurus(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::LoadThesaurus);
}

void Instance::HandleSaveThesaurus(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::SaveThesaurus);
}

} // namespace Tolvan
