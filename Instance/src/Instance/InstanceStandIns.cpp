// Stand-ins for the members whose own code is not in this build yet: the
// initial start-up and the transaction replay, the configuration visitors,
// and the request handlers. Each does the least that keeps the instance
// sound: the start-up opens the pipe and starts, the disk-space watcher's
// function reports a low folder, the visitors commit the modifications, and
// a request answers its checks, then RESULT_FAILED. A member's own folder replaces its stand-in:
// the stand-in is then deleted from here.

#include "InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskFile/VorskDiskSpaceWatcher.h>
#include <VorskFile/VorskFileExceptions.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>

#include <Platform/Utf8.h>

namespace Tolvan {

// ---- Initial start-up (src/InstanceStartup) ----

// The pipe and the start, without the validation and folder checks that
// come before them; of the fix-ups, only the "CustomConverters" section
// that the start reads is made when missing.
void Instance::PerformInitialStartup(const XMLConfig&)
{
    {
        VorskThread::WriteLockScope config(m_ConfigLock);
        const SectionPtr global = m_Config->GetSection(ConfigHelpers::SECTION_GLOBAL);
        if (!global->SectionExists(ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS)) {
            global->CreateSection(ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS, u"");
            m_Config->CommitModifications();
        }
    }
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

// The disk-space watcher's function, whole: the first low folder of the
// pass goes to the process's notification interface; the next pass
// reports again while the space stays low.
void* Instance::DiskSpaceWatcherCallback(void* notifications)
{
    const auto& low = *static_cast<const VorskFile::DiskSpaceWatcher::Notifications*>(notifications);
    if (low.empty())
        return nullptr;
    Vorsk::NotificationContext context;
    context.Path(low.front().Path());
    Vorsk::GlobalNotifications::GetNotificationInterface()->AvailableDiskSpaceIsGettingLow(context);
    return nullptr;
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

// ---- Request handlers ----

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
