#include "KytoSystem.h"

#include "KytoNotifications.h"
#include "KytoProcessLog.h"
#include "KytoServiceException.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/ConversionFolders.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskSecurity/VorskObjectSecurityDescriptor.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskFile/VorskPath.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

#include <Platform/Accounts.h>
#include <Platform/Credentials.h>
#include <Platform/PipeSocket.h>
#include <Platform/Registry.h>
#include <Platform/ServiceControl.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>
#include <poll.h>
#include <unistd.h>

namespace KytoServiceNS {

namespace SystemDetail {

using CH = Tolvan::ConfigHelpers;
using Key = VorskWindows::RegKeyW;
using KeyPtr = Vorsk::SmartPtr<Key>;
using Path = VorskFile::PathT<char>;

const std::u16string INSTALL_KEY = u"Install";
const std::u16string INSTANCES_KEY = u"Instance";
const std::u16string INSTALLATION_PATH_VALUE = u"InstallationPath";
const std::u16string CORE_DUMP_PATH_VALUE = u"CoreDumpPath";
const std::u16string DISABLE_CORE_DUMP_VALUE = u"DisableCoreDump";
// The index container's commit marker in the configuration folder: while
// it is there, the current configuration file is the one to use.
const char CONTAINER_COMMIT_MARKER[] = "KIECCommit.sentry";
constexpr std::int32_t ACCESS_DENIED = static_cast<std::int32_t>(0x80070005);
constexpr std::int32_t FAILED = static_cast<std::int32_t>(0x80004005);

const std::u16string& ConfigPathValue()
{
    static const std::u16string name = Platform::WidenUtf8(CH::REG_KEY_CONFIG_PATH_NAME);
    return name;
}

void Reply(VorskWindows::NamedPipe& pipe, const Tolvan::ResultDefaultCommand& result)
{
    Vorsk::BinaryStream stream(pipe);
    stream << result;
    pipe.EndMessage();
}

void ReplyError(VorskWindows::NamedPipe& pipe, const Vorsk::SmartPtr<Vorsk::MessageInfo>& message, std::int32_t code)
{
    Tolvan::ResultDefaultCommand result;
    result.SetError(message);
    result.SetCode(code);
    Reply(pipe, result);
}

void ReplyError(VorskWindows::NamedPipe& pipe, const std::u16string& text, std::int32_t code)
{
    Tolvan::ResultDefaultCommand result;
    result.SetError(text);
    result.SetCode(code);
    Reply(pipe, result);
}

// Waits for the next client of first-time setup on a socket of the
// service's user and the admin group (0660), and makes the connection a
// pipe: MustClosePipeException when the stop event is set first, a pipe
// error when the client fails the handshake. `listening` is given the
// socket file once it is bound, before the wait. A name that cannot be
// listened on (another live server holds it) is no client's fault and
// raises KytoServiceException.
Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> AcceptSetupClient(
    const std::string& name, VorskThread::EventSemaphore& stopEvent,
    const std::function<void(const std::string& socket)>& listening)
{
    Platform::PipeListener listener;
    if (const int error = listener.Open(name, 0660))
        throw KytoServiceException(Platform::WidenUtf8(name) + u": " +
                                   Vorsk::GetLastErrorMessage(static_cast<std::uint32_t>(error)));
    Platform::GroupAccount admins;
    if (Platform::FindGroup(Platform::AdminGroupName(), admins) == 0) {
        // Where it cannot be, the socket keeps the process's group.
        const int changed = ::chown(listener.Path().c_str(), ::geteuid(), admins.gid);
        static_cast<void>(changed);
    }
    listening(listener.Path());
    const int stop = stopEvent.Handle()->Descriptor();
    for (;;) {
        int connection = -1;
        const int error = listener.Accept(connection);
        if (error == 0) {
            listener.Close();
            Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe(new VorskWindows::ServerNamedPipe(&stopEvent));
            pipe->Initialize(Vorsk::Handle(connection));
            return pipe;
        }
        if (error != EAGAIN && error != EINTR && error != ECONNABORTED)
            throw VorskWindows::NamedPipe::BrokenPipeException(Vorsk::GetLastErrorMessage(static_cast<std::uint32_t>(error)));
        pollfd waits[2] = {{listener.Descriptor(), POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            throw VorskWindows::NamedPipe::BrokenPipeException(Vorsk::GetLastErrorMessage(static_cast<std::uint32_t>(errno)));
        if (stopEvent.Posted())
            throw VorskWindows::NamedPipe::MustClosePipeException();
    }
}

// The slices the definitions bring with a fresh configuration (the
// "Main" index's) keep their files below the index folder the setup chose
// (one folder each, as no two components share one), not in the
// definitions' default folder, which may be another installation's.
void PlaceSlicesIn(const VorskConfig::XMLConfig::SectionPtr& root, const std::u16string& indexFolder)
{
    using Section = VorskConfig::XMLConfig::SectionPtr;
    const auto each = [](const Section& parent, const std::u16string& group, const std::u16string& type,
                         const auto& visit) {
        if (!parent->SectionExists(group))
            return;
        const Section items = parent->GetSection(group);
        std::vector<std::u16string> ids;
        items->EnumSections(ids, type);
        for (const std::u16string& id : ids)
            visit(id, items->GetSection(id));
    };
    const Section indexes = root->GetSection(CH::SECTION_NAME_PHYSICAL_INDEXES);
    std::vector<std::u16string> ids;
    indexes->EnumSections(ids, CH::SECTION_TYPE_PHYSICAL_INDEX);
    std::u16string base = indexFolder;
    while (base.size() > 1 && base.back() == u'/')
        base.pop_back();
    for (const std::u16string& id : ids)
        each(indexes->GetSection(id), CH::SECTION_TYPE_MIRRORS, CH::SECTION_TYPE_MIRROR,
             [&](const std::u16string& mirrorId, const Section& mirror) {
                 each(mirror, CH::SECTION_TYPE_SLICES, CH::SECTION_TYPE_SLICE,
                      [&](const std::u16string& sliceId, const Section& slice) {
                          *slice->GetValue(CH::INDEX_FILES_PATH_NAME) =
                              base + u"/Slice-" + id + u"-" + mirrorId + u"-" + sliceId;
                      });
             });
}

// A fresh configuration fits the conversion to the machine: each converter
// the definitions bring converts on one thread per processor (at most the
// definitions' limit, 64), and the file crawler gets a crawling thread for
// every four converting threads, at least two, so that reading files keeps
// them busy. The definitions' defaults stay for every configuration that
// exists already.
void SizeConversionForThisMachine(const VorskConfig::XMLConfig::SectionPtr& root, std::uint32_t processors)
{
    const std::uint32_t threads = std::clamp<std::uint32_t>(processors, 1, 64);
    const VorskConfig::XMLConfig::SectionPtr converters = root->GetSection(CH::SECTION_NAME_CONVERTERS);
    std::vector<std::u16string> ids;
    converters->EnumSections(ids, CH::SECTION_TYPE_CONVERTER);
    for (const std::u16string& id : ids)
        *converters->GetSection(id)->GetValue(CH::NUMBER_OF_THREADS_NAME) = threads;
    *root->GetSection(CH::SECTION_NAME_GLOBAL)->GetValue(CH::FILE_NUMBER_OF_THREADS_NAME) =
        std::max<std::uint32_t>(2, (threads + 3) / 4);
}

} // namespace SystemDetail

namespace SD = SystemDetail;

// A text value as UTF-8: the registry keeps texts as UTF-16, which a path
// of any script survives. The registry library's errors: a missing value,
// another type, a failed read.
std::string ReadRegistryText(const VorskWindows::RegKeyW& key, const std::u16string& name)
{
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::int32_t status = Platform::RegQueryValueExW(key.KeyHandle(), name.c_str(), &type, nullptr, &size);
    if (status == ENOENT)
        VorskWindows::RegValueBase::ThrowInvalidRegValue(key.FullKeyName(), name);
    if (status != 0)
        VorskWindows::RegValueBase::ThrowLastError(status, key.FullKeyName(), name);
    if (type != Platform::REG_SZ)
        VorskWindows::RegValueBase::ThrowInvalidRegKeyFormat(key.FullKeyName(), name);
    std::u16string text(size / sizeof(char16_t), u'\0');
    status = Platform::RegQueryValueExW(key.KeyHandle(), name.c_str(), nullptr,
                                        reinterpret_cast<std::uint8_t*>(text.data()), &size);
    if (status != 0)
        VorskWindows::RegValueBase::ThrowLastError(status, key.FullKeyName(), name);
    text.resize(size / sizeof(char16_t));
    if (const std::size_t end = text.find(u'\0'); end != std::u16string::npos)
        text.resize(end);
    return Platform::NarrowToUtf8(text);
}


bool GetServiceAccount(std::u16string& domain, std::u16string& user)
{
    domain.clear();
    user.clear();
    const VorskSecurity::UserSecurityTokenPtr token = VorskSecurity::NetworkSecurity::GetCurrentProcessUserToken();
    if (token.IsNull())
        return false;
    const VorskSecurity::SecurityIDPtr account = VorskSecurity::NetworkSecurity::GetUserSID(*token);
    user = account->GetName();
    domain = account->GetDomain();
    // Root is this platform's local system account.
    return ::geteuid() == 0;
}

KytoSystem::KytoSystem(const std::string& instanceName, const std::string& baseKey,
                       VorskThread::EventSemaphore* stopEvent, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& serviceLog,
                       KytoInstanceFactory createInstance)
    : m_InstanceName(instanceName),
      m_StopEvent(stopEvent),
      m_ServiceLog(serviceLog),
      m_CreateInstance(std::move(createInstance))
{
    // A machine where the service was never registered: what is missing,
    // and the commands that make it.
    const std::u16string base = Platform::WidenUtf8(baseKey);
    for (const std::u16string& path : {base, base + u"\\" + SD::INSTALL_KEY, base + u"\\" + SD::INSTANCES_KEY,
                                       base + u"\\" + SD::INSTANCES_KEY + u"\\" + Platform::WidenUtf8(m_InstanceName)}) {
        Platform::HKEY key{};
        if (Platform::RegOpenKeyExW(Platform::HKEY_LOCAL_MACHINE, path.c_str(), 0, Platform::KEY_READ, &key) == 0) {
            Platform::RegCloseKey(key);
            continue;
        }
        if (Platform::RegOpenKeyExW(Platform::HKEY_LOCAL_MACHINE, path.c_str(), 0, Platform::KEY_READ, &key) != ENOENT)
            break;
        std::string program;
        if (Platform::ExecutablePath(program) != 0)
            program = "KytoService";
        const std::string instance =
            Vorsk::NoCase::IsEqual(m_InstanceName, "default") ? std::string() : " -Instance " + m_InstanceName;
        throw VorskWindows::RegistryException(KYTO_SERVICE_MESSAGE(
            ServiceMsg::NOT_INSTALLED, u"HKEY_LOCAL_MACHINE\\" + path,
            Platform::WidenUtf8(Platform::RegistryStore::MachineHivePath()),
            Platform::WidenUtf8(program + " -Register" + instance),
            Platform::WidenUtf8(program + " -Register" + instance + " -Registry <folder>"),
            Platform::WidenUtf8(program + " -Standalone" + instance + " -Registry <folder>")));
    }
    m_BaseKey = SD::Key::Create(SD::Key::LOCAL_MACHINE, base, SD::Key::OPEN_READ_ONLY);
    m_InstallKey = SD::Key::Create(m_BaseKey, SD::INSTALL_KEY, SD::Key::OPEN_READ_ONLY);
    m_InstancesKey = SD::Key::Create(m_BaseKey, SD::INSTANCES_KEY, SD::Key::OPEN_READ_ONLY);
    m_InstanceKey = SD::Key::Create(m_InstancesKey, Platform::WidenUtf8(m_InstanceName), SD::Key::OPEN_READ_ONLY);
    // The threads the thread library starts are of the multi-threaded
    // model; there is no COM security to set.
    VorskThread::Thread::InitializeCOM(VorskThread::Thread::COM_MULTI_THREADED);
    ReadPaths();
}

KytoSystem::~KytoSystem()
{
    m_Instance = nullptr;
    if (!m_OwnNotifications.IsNull()) {
        Vorsk::GlobalNotifications::SetNotificationInterface(m_PreviousNotifications);
        m_OwnNotifications->SwitchOff();
    }
}

std::string KytoSystem::SetupPipeName(const std::string& instanceName)
{
    return Tolvan::InstanceMessages::FIRST_TIME_SETUP_NAMED_PIPE_NAME + instanceName;
}

Vorsk::SmartPtr<VorskWindows::RegKeyW> KytoSystem::WritableInstanceKey() const
{
    return SD::Key::Create(m_InstancesKey, Platform::WidenUtf8(m_InstanceName), SD::Key::OPEN_READ_WRITE);
}

void KytoSystem::WriteConfigPath(const std::u16string& folder)
{
    WritableInstanceKey()->GetStringValue(SD::ConfigPathValue()) = folder;
}

void KytoSystem::ReadPaths()
{
    if (!m_InstanceKey->ValueExists(SD::ConfigPathValue()))
        WriteConfigPath(std::u16string());
    const std::string installation = ReadRegistryText(*m_InstallKey, SD::INSTALLATION_PATH_VALUE);
    const std::string configPath = ReadRegistryText(*m_InstanceKey, SD::ConfigPathValue());
    std::string coreDumpPath;
    bool haveCoreDumpPath = true;
    try {
        coreDumpPath = ReadRegistryText(*m_InstallKey, SD::CORE_DUMP_PATH_VALUE);
    } catch (const VorskWindows::RegistryException&) {
        haveCoreDumpPath = false;
    }
    m_Paths = MakeSystemPaths(installation, haveCoreDumpPath ? &coreDumpPath : nullptr, configPath, m_InstanceName);
}

bool KytoSystem::ConfigurationExists() const
{
    return !m_Paths.configPath.empty() &&
           (SD::Path(m_Paths.currentConfigFile).IsFile() || SD::Path(m_Paths.lastConfigFile).IsFile());
}

void KytoSystem::Start()
{
    if (ConfigurationExists())
        CreateInstance();
    else
        PerformFirstTimeSetup();
}

void KytoSystem::CreateInstance()
{
    // Only a current file, and no commit of the container under way: it
    // becomes the last file the instance starts from.
    if (!SD::Path(m_Paths.lastConfigFile).IsFile() && SD::Path(m_Paths.currentConfigFile).IsFile() &&
        !SD::Path(SD::Path(m_Paths.configPath).Directory() + SD::CONTAINER_COMMIT_MARKER).Exists())
        SD::Path::Rename(m_Paths.currentConfigFile, m_Paths.lastConfigFile);

    if (!m_OwnNotifications.IsNull())
        Vorsk::GlobalNotifications::SetNotificationInterface(m_PreviousNotifications);
    bool dumpsOn = true;
    try {
        dumpsOn = static_cast<std::uint32_t>(m_InstallKey->GetDWORDValue(SD::DISABLE_CORE_DUMP_VALUE)) == 0;
    } catch (const VorskWindows::RegistryException&) {
        // Missing, of another type or unreadable: dumps stay on.
    }
    m_OwnNotifications = nullptr;
    m_PreviousNotifications = nullptr;
    m_OwnNotifications = new KytoNotifications(m_Paths.dumpFolder, dumpsOn, m_StopEvent);
    m_PreviousNotifications = Vorsk::GlobalNotifications::SetNotificationInterface(m_OwnNotifications);

    KytoInstanceArguments arguments;
    arguments.instanceName = m_InstanceName;
    arguments.currentConfigFile = m_Paths.currentConfigFile;
    arguments.lastConfigFile = m_Paths.lastConfigFile;
    arguments.defaultsDocument = m_Paths.defaultsDocument;
    arguments.stopWordsFile = m_Paths.stopWordsFile;
    arguments.highlightHeaderFile = m_Paths.highlightHeaderFile;
    arguments.runsAsLocalSystem = GetServiceAccount(arguments.accountDomain, arguments.accountUser);
    arguments.stopEvent = m_StopEvent;
    arguments.processLog = ProcessLog();
    arguments.serviceLog = m_ServiceLog;
    m_Instance = nullptr;
    m_Instance = m_CreateInstance(arguments);
}

bool KytoSystem::IsSetupAllowed(const std::vector<VorskSecurity::NetworkID>& identities) const
{
    using VorskSecurity::SecurityIDCache;
    const std::u16string& computer = VorskWindows::NTNetwork::GetLocalComputerName();
    VorskSecurity::ObjectSecurityDescriptor descriptor;
    const VorskSecurity::UserSecurityTokenPtr token = VorskSecurity::NetworkSecurity::GetCurrentProcessUserToken();
    if (!token.IsNull())
        descriptor.AddAccessControlEntry(
            VorskSecurity::NetworkID(VorskSecurity::NetworkSecurity::GetUserSID(*token), computer),
            VorskSecurity::ObjectSecurityDescriptor::Allowed);
    descriptor.AddAccessControlEntry(
        VorskSecurity::NetworkID(SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::BuiltinAdministrators),
                                 computer),
        VorskSecurity::ObjectSecurityDescriptor::Allowed);
    return descriptor.IsAllowed(identities);
}

void KytoSystem::PerformFirstTimeSetup()
{
    using SeverityT = Vorsk::LogEntryCallInterface;
    m_ServiceLog->AddEntry(KYTO_SERVICE_MESSAGE(ServiceMsg::WAITING_FOR_SETUP), SeverityT::NORMAL);
    const std::string pipeName = SetupPipeName(m_InstanceName);
    // Where and how, once: the socket the first listener bound (where this
    // process serves, which its clients need not guess), and who may set
    // the instance up.
    bool told = false;
    const auto tell = [&](const std::string& socket) {
        if (told)
            return;
        told = true;
        m_ServiceLog->AddEntry(KYTO_SERVICE_MESSAGE(ServiceMsg::SETUP_HOW, Platform::WidenUtf8(socket),
                                                    Platform::WidenUtf8(Platform::AdminGroupName())),
                               SeverityT::NORMAL);
    };
    Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe;
    for (;;) {
        Tolvan::RequestFirstTimeSetup request;
        try {
            if (pipe.IsNull() || !pipe->IsConnected())
                pipe = SD::AcceptSetupClient(pipeName, *m_StopEvent, tell);
            Tolvan::MessageReadingWindow window(*pipe, SETUP_REQUEST_BUDGET);
            Vorsk::BinaryStream stream(window);
            // Every request of this pipe is a first-time setup (32).
            std::uint32_t code = 0;
            stream >> code >> request;
            window.EndMessage();

            if (!IsSetupAllowed(pipe->GetClientNetworkIDs())) {
                SD::ReplyError(*pipe, KYTO_SERVICE_MESSAGE(ServiceMsg::SETUP_ACCESS_DENIED), SD::ACCESS_DENIED);
                continue;
            }
            if (!SD::Path(Platform::NarrowToUtf8(request.GetConfigFilesPath())).IsAbsolute()) {
                SD::ReplyError(*pipe, u"The configuration folder \"" + request.GetConfigFilesPath() +
                                          u"\" is not an absolute path.",
                               SD::FAILED);
                continue;
            }
            WriteConfigPath(request.GetConfigFilesPath());
            ReadPaths();
            if (ConfigurationExists()) {
                const auto message = KYTO_SERVICE_MESSAGE(ServiceMsg::INDEX_ALREADY_EXISTS);
                ProcessLog()->AddEntry(message, SeverityT::ERROR);
                m_ServiceLog->AddEntry(message, SeverityT::ERROR);
                // Undone before the answer, which tells that nothing changed.
                WriteConfigPath(std::u16string());
                SD::ReplyError(*pipe, message, SD::FAILED);
                continue;
            }
        } catch (const VorskWindows::NamedPipe::MustClosePipeException&) {
            return;
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
            // The client went: the next one is waited for.
            continue;
        } catch (const Vorsk::BinaryStreamException&) {
            // A request that ends short or runs past the window ends its
            // connection.
            pipe = nullptr;
            continue;
        }

        try {
            // Before anything is saved: a cache folder that the conversion
            // module's account cannot use is refused to the client, and the
            // service waits for another setup.
            Tolvan::PrepareConversionFolder(Platform::NarrowToUtf8(request.GetCacheFilesPath()));
            const VorskConfig::XMLConfigFilePtr config(
                new VorskConfig::XMLConfigFile(m_Paths.lastConfigFile, m_Paths.defaultsDocument));
            const auto root = config->Root();
            const auto global = root->CreateSection(SD::CH::SECTION_NAME_GLOBAL, std::u16string());
            // The instance checks the custom converters of every
            // configuration it takes: the section is there, empty.
            global->CreateSection(SD::CH::SECTION_TYPE_CUSTOMCONVERTERS, std::u16string());
            root->CreateSection(SD::CH::SECTION_NAME_CONVERTERS, std::u16string());
            root->CreateSection(SD::CH::SECTION_NAME_PHYSICAL_INDEXES, std::u16string());
            *global->GetValue(SD::CH::INDEX_FILES_PATH_NAME) = request.GetIndexFilesPath();
            *global->GetValue(SD::CH::LOG_FILES_PATH_NAME) = request.GetLogFilesPath();
            *global->GetValue(SD::CH::CONVERTER_FILES_PATH) = request.GetConverterFilesPath();
            *global->GetValue(SD::CH::CRAWLER_FILES_PATH) = request.GetCrawlerFilesPath();
            *global->GetValue(SD::CH::CACHE_FILES_PATH_NAME) = request.GetCacheFilesPath();
            SD::PlaceSlicesIn(root, request.GetIndexFilesPath());
            SD::SizeConversionForThisMachine(root, std::thread::hardware_concurrency());
            SD::Path folder(SD::Path(m_Paths.lastConfigFile).Directory());
            if (!folder.IsDirectory())
                folder.CreateDir();
            config->Save();
            CreateInstance();
        } catch (const Vorsk::Exception& error) {
            ProcessLog()->AddEntry(error.What(), SeverityT::ERROR);
            m_ServiceLog->AddEntry(error.What(), SeverityT::ERROR);
            SD::Path last(m_Paths.lastConfigFile);
            if (last.Exists())
                last.Delete(true);
            try {
                SD::ReplyError(*pipe, error.What(), SD::FAILED);
            } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
                // The client went: the next one is waited for.
            }
            continue;
        }
        // The instance runs: a client that is gone by now changes nothing.
        try {
            SD::Reply(*pipe, Tolvan::ResultDefaultCommand());
        } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
            m_ServiceLog->AddEntry(error.What(), SeverityT::WARNING);
        }
        return;
    }
}

} // namespace KytoServiceNS
