// The instance object: construction, Initialize and its first steps,
// destruction, the count, and the instance's exceptions.

#include <KytoInstance/Instance.h>

#include "../InstanceQueryHandler/QueryAdmission.h"
#include "../InstanceScheduler/InstanceScheduler.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>
#include <KytoInstance/SpillFolder.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/CommandDispatcher.h>
#include <Converter/Converter.h>
#include <Converter/ConvertersConfig.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <Tolvan/Document.h>

#include <VorskNetworkProtocol/VorskLogToMail.h>
#include <VorskWindows/VorskNamedPipe.h>
#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskSecurity/VorskObjectSecurityDescriptor.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskFile/VorskDiskSpaceWatcher.h>
#include <VorskFile/VorskPath.h>
#include <VorskLanguage/VorskThesaurus.h>
#include <VorskThread/VorskThisThread.h>

#include <VorskBase/VorskMessageInfo.h>

#include <exception>

namespace Tolvan {

VORSK_DEFINE_EXCEPTION(Instance::InstanceException)
VORSK_DEFINE_EXCEPTION(Instance::InvalidConfigException)
VORSK_DEFINE_EXCEPTION(Instance::ClientSentInvalidDataException)
VORSK_DEFINE_EXCEPTION(Instance::InstanceNotStartedException)

const char* const Instance::MESSAGE_CONTEXT = "Instance\\src\\Instance";
const std::u16string Instance::DEFAULTS_VERSION = u"20040126-1";
const char* const Instance::COMMIT_SENTRY_FILE_NAME = "KIECCommit.sentry";

namespace {

// The values file to read: the current file when the container's commit
// marker lies beside it (the container writes it in its commit and keeps it
// for its recovery), else the last committed file, even when the current
// one is newer.
std::string ChooseValuesFile(const std::string& current, const std::string& last)
{
    const std::size_t slash = current.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : current.substr(0, slash);
    const VorskFile::PathT<char> sentry(folder + "/" + Instance::COMMIT_SENTRY_FILE_NAME);
    return sentry.Exists() ? current : last;
}

// The working folders, in the order they are created.
const std::u16string* const WORKING_FOLDERS[] = {
    &ConfigHelpers::INDEX_FILES_PATH_NAME, &ConfigHelpers::LOG_FILES_PATH_NAME, &ConfigHelpers::CONVERTER_FILES_PATH,
    &ConfigHelpers::CRAWLER_FILES_PATH,    &ConfigHelpers::CACHE_FILES_PATH_NAME,
};

} // namespace

Instance::Instance(const std::string& name, const std::string& currentConfigFile, const std::string& lastConfigFile,
                   const std::string& definitionsFile, const std::string& stopWordsFile,
                   const std::string& highlightHeaderFile, const std::u16string& serviceDomain,
                   const std::u16string& serviceUser, bool runsAsLocalSystem, VorskThread::EventSemaphore* stopEvent,
                   const Vorsk::SmartPtr<Vorsk::LogDispatcher>& processLog)
    : m_Name(name),
      m_CurrentConfigFile(currentConfigFile),
      m_LastConfigFile(lastConfigFile),
      m_DefinitionsFile(definitionsFile),
      m_StopWordsFile(stopWordsFile),
      m_HighlightHeaderFile(highlightHeaderFile),
      m_ServiceDomain(serviceDomain),
      m_ServiceUser(serviceUser),
      m_RunsAsLocalSystem(runsAsLocalSystem),
      m_StopEvent(stopEvent),
      m_Config(new VorskConfig::XMLConfigFile(ChooseValuesFile(currentConfigFile, lastConfigFile), definitionsFile)),
      m_CrawlersLog(new Vorsk::LogDispatcher),
      m_QueriesLog(new Vorsk::LogDispatcher),
      m_OuterLog(new Vorsk::LogDispatcher),
      m_ProcessLog(processLog),
      m_RequestBytes(std::make_unique<RequestBytesInFlight>()),
      m_QueryAdmission(std::make_unique<QueryAdmission>()),
      m_ConvertersConfig(std::make_unique<ConvertersConfig>())
{
}

Instance::~Instance()
{
    // No new connection, and every connection thread has ended: nothing
    // below runs beside a request.
    m_PipeDaemon.Reset();
    // Nothing may leave a destructor; what fails here is reported and the
    // teardown goes on.
    const auto guarded = [this](auto step) {
        try {
            step();
        } catch (const Vorsk::BaseException& error) {
            try {
                AddToSystemLog(error.What(), Vorsk::LogEntryCallInterface::FATAL);
            } catch (...) {
            }
        } catch (...) {
        }
    };
    guarded([this] { AddToSystemLog(Message(InstanceMsg::STOPPING_INSTANCE, __LINE__), Severity::IMPORTANT); });
    guarded([this] { Stop(); });
    guarded([this] { AddToSystemLog(Message(InstanceMsg::INSTANCE_STOPPED, __LINE__), Severity::IMPORTANT); });
    guarded([this] {
        if (m_SystemLog && m_ProcessLog)
            m_ProcessLog->RemoveLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_SystemLog.Get()));
    });
    // With the pipe closed no task waits for an answer: every run ends,
    // and with it the stop of every scheduler.
    guarded([this] { StopScheduler(); });
    m_RetiredSchedulers.reset();
    // The transport honours declarations of the listed callers only while
    // an instance stands behind the list.
    if (m_Impersonators)
        VorskWindows::ServerNamedPipe::ResetAuthorisedImpersonators();

    m_StopEvent = nullptr;
    m_DiskSpaceWatcher.Reset();
    m_ConvertersConfig.reset();
    m_CollectionIDsByName.clear();
    m_CollectionNamesByID.clear();
    m_CollectionSectionsByID.clear();
    m_Thesauri.clear();
    m_StopWordLists.clear();
    m_Impersonators.Reset();
    m_Administrators.Reset();
    m_CrawlersEngine.Reset();
    m_CommandDispatcher = {};
    m_Container.Reset();
}

std::int32_t Instance::Release() const noexcept
{
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

void Instance::Initialize(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& serviceLog)
{
    {
        VorskThread::WriteLockScope state(m_StateLock);
        VorskThread::ReadLockScope config(m_ConfigLock);
        InitializeMisceallenousStuff();
        InitializeLogging(serviceLog);
        InitializeMailAlert();
        InitializeSecurity();
        PerformInitialStartup(*m_Config);
        // The changes recorded since the last commit are replayed against
        // the current file as it was saved, whatever file was loaded.
        const Vorsk::SmartPtr<VorskConfig::XMLConfigFile> current(
            new VorskConfig::XMLConfigFile(m_CurrentConfigFile, m_DefinitionsFile));
        ApplyChangesFromTransactionFile(*current);
    }
    if ((m_State.load() & STATE_COMMIT_CONTAINER_CONFIG) != 0) {
        if (m_Container)
            m_Container->CommitConfig();
        m_State.fetch_and(~static_cast<std::uint32_t>(STATE_COMMIT_CONTAINER_CONFIG));
    }
}

void Instance::InitializeMisceallenousStuff()
{
    // Exactly this version, letter case included: another definitions
    // document names other values.
    if (m_Config->GetDefaultsVersion() != DEFAULTS_VERSION)
        throw InvalidConfigException(Message(InstanceMsg::DEFAULTS_VERSION_MISMATCH, __LINE__));

    const ConstSectionPtr global = GlobalSection();
    for (const std::u16string* name : WORKING_FOLDERS) {
        VorskFile::PathT<char> folder(global->GetConstValue(*name)->AsString());
        if (!folder.IsDirectory())
            folder.CreateDir();
    }

    // Kibibytes; the documents cap them at 512 MiB.
    Document::SetSmallDiskBufferCacheSize(global->GetConstValue(ConfigHelpers::SMALL_DB_CACHE_SIZE_NAME)->AsUInt());
    Document::SetBigDiskBufferCacheSize(global->GetConstValue(ConfigHelpers::BIG_DB_CACHE_SIZE_NAME)->AsUInt());
    // The service's own temporary files go to a folder of its own; the
    // cache folder, which the conversion module's account is given, serves
    // the module only.
    Document::SetTemporaryPath(PrepareSpillFolder(global->GetConstValue(ConfigHelpers::CONVERTER_FILES_PATH)->AsString()));
    Converter::UseModuleFolder(global->GetConstValue(ConfigHelpers::CACHE_FILES_PATH_NAME)->AsString());

    VorskThread::ThisThread::ProcessPriority(ConfigHelpers::StringToThreadPriority(
        global->GetConstValue(ConfigHelpers::PROCESS_PRIORITY_NAME)->AsWString()));
}

Instance::ConstSectionPtr Instance::GlobalSection() const
{
    return m_Config->GetConstSection(ConfigHelpers::SECTION_GLOBAL);
}

void Instance::AddToSystemLog(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message, Severity severity) const
{
    if (m_SystemLog)
        m_SystemLog->AddEntry(message, severity);
}

void Instance::AddToSystemLog(const std::u16string& text, Severity severity) const
{
    if (m_SystemLog)
        m_SystemLog->AddEntry(text, severity);
}

Vorsk::SmartPtr<Vorsk::MessageInfo> Instance::Message(std::int32_t id, std::int32_t line)
{
    return Vorsk::MakeMessage(InstanceMsg::MODULE, id, MESSAGE_CONTEXT, line);
}

Vorsk::SmartPtr<Vorsk::MessageInfo> Instance::Message(std::int32_t id, std::int32_t line,
                                                      const std::u16string& parameter)
{
    return Vorsk::MakeMessage(InstanceMsg::MODULE, id, MESSAGE_CONTEXT, line, parameter);
}

} // namespace Tolvan
