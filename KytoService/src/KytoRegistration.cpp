// Registration and unregistration of the service of one instance: every
// file, link, folder and key it writes is recorded as it is written, so
// that a failure undoes them all and unregistration removes them (see
// KytoService.h).

#include "KytoService.h"

#include "KytoCommandLine.h"
#include "KytoServiceUnits.h"
#include "KytoSystem.h"

#include <VorskWindows/VorskRegistry.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskString.h>

#include <Platform/Accounts.h>
#include <Platform/Credentials.h>
#include <Platform/MachineRoot.h>
#include <Platform/Registry.h>
#include <Platform/ServiceControl.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace KytoServiceNS {

namespace RegistrationDetail {

namespace SU = ServiceUnits;
using Key = VorskWindows::RegKeyW;
using KeyPtr = Vorsk::SmartPtr<Key>;

// The registration writes below the design's base key, the one a
// stand-alone run may replace for itself.
const char* const BASE_KEY = DEFAULT_BASE_KEY;
const char RECORDS_KEY[] = "System\\CurrentControlSet\\Services";
const char STATE_FOLDER[] = "/var/lib/kyto";
const char DEFINITIONS[] = "/Instance/Defaults.xml";
const char STOP_WORDS[] = "StopWords.txt";
const char ACCOUNT_DROP_IN[] = "account.conf";

const std::u16string INSTALLATION_PATH = u"InstallationPath";
const std::u16string CORE_DUMP_PATH = u"CoreDumpPath";
const std::u16string CONFIG_PATH = u"ConfigPath";
// The record's values.
const std::u16string DESCRIPTION = u"Description";
const std::u16string IMAGE_PATH = u"ImagePath";
const std::u16string INSTANCE = u"Instance";
const std::u16string WRITTEN = u"Written";
const std::u16string KEYS = u"Keys";
// What the record's Keys value names.
const char KEY_INSTALLATION_PATH[] = "InstallationPath";
const char KEY_CORE_DUMP_PATH[] = "CoreDumpPath";
const char KEY_INSTANCE[] = "Instance";
const char KEY_CONFIG_PATH[] = "ConfigPath";

std::u16string Wide(const std::string& text)
{
    return Platform::WidenUtf8(text);
}

std::u16string SystemText(int error)
{
    return Vorsk::GetLastErrorMessage(error);
}

[[noreturn]] void Fail(const std::string& what, int error)
{
    throw KytoServiceException(KYTO_SERVICE_MESSAGE(ServiceMsg::REGISTRATION_FAILED, Wide(what), SystemText(error)));
}

[[noreturn]] void FailText(const std::string& what, const std::u16string& reason)
{
    throw KytoServiceException(KYTO_SERVICE_MESSAGE(ServiceMsg::REGISTRATION_FAILED, Wide(what), reason));
}

bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string ReadWhole(const std::string& path, int& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = errno != 0 ? errno : ENOENT;
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    error = 0;
    return text.str();
}

std::string KeyText(const std::string& path)
{
    return "HKEY_LOCAL_MACHINE\\" + path;
}

// Whether the key at `path` (below HKEY_LOCAL_MACHINE) exists.
bool KeyExists(const std::string& path)
{
    try {
        Key::Create(Key::LOCAL_MACHINE, Wide(path), Key::OPEN_READ_ONLY);
        return true;
    } catch (const VorskWindows::RegistryException&) {
        return false;
    }
}

KeyPtr OpenKey(const std::string& path, Key::KEY_CONSTRUCTION_MODE mode)
{
    return Key::Create(Key::LOCAL_MACHINE, Wide(path), mode);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What a registration wrote, in order: undone in reverse when it fails.
class RegistrationLog {
public:
    RegistrationLog() = default;
    RegistrationLog(const RegistrationLog&) = delete;
    RegistrationLog& operator=(const RegistrationLog&) = delete;
    ~RegistrationLog()
    {
        if (m_Committed)
            return;
        for (auto undo = m_Undo.rbegin(); undo != m_Undo.rend(); ++undo) {
            try {
                (*undo)();
            } catch (...) {
                // The rest is undone all the same.
            }
        }
    }

    void Commit() { m_Committed = true; }
    // The files, links and folders written, in order.
    const std::vector<std::string>& Written() const { return m_Written; }
    // The keys and values made, as the record names them.
    const std::vector<std::string>& Keys() const { return m_Keys; }

    // The folder and its missing parents (0755).
    void MakeFolder(const std::string& path)
    {
        if (path.empty() || path == "/")
            return;
        struct stat status;
        if (::stat(path.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                Fail(path, ENOTDIR);
            return;
        }
        MakeFolder(Folder(path));
        if (::mkdir(path.c_str(), 0755) != 0)
            Fail(path, errno);
        // Readable by all whatever the umask, as the service manager reads it.
        ::chmod(path.c_str(), 0755);
        Wrote(path, [path] { ::rmdir(path.c_str()); });
    }

    // A new file (there was none): written, flushed, 0644.
    void WriteFile(const std::string& path, const std::string& text)
    {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (file < 0)
            Fail(path, errno);
        Wrote(path, [path] { ::unlink(path.c_str()); });
        std::size_t done = 0;
        int error = ::fchmod(file, 0644) == 0 ? 0 : errno;
        while (error == 0 && done < text.size()) {
            const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
            if (wrote < 0 && errno != EINTR)
                error = errno;
            else if (wrote > 0)
                done += static_cast<std::size_t>(wrote);
        }
        if (error == 0 && ::fsync(file) != 0)
            error = errno;
        if (::close(file) != 0 && error == 0)
            error = errno;
        if (error != 0)
            Fail(path, error);
    }

    void CopyFile(const std::string& from, const std::string& to)
    {
        int error = 0;
        const std::string text = ReadWhole(from, error);
        if (error != 0)
            Fail(from, error);
        WriteFile(to, text);
    }

    // A file another writer makes (the registry's, as it writes the keys):
    // removed when the registration is undone, as it was not there.
    void Adopt(const std::string& path)
    {
        Wrote(path, [path] { ::unlink(path.c_str()); });
    }

    // A new symbolic link.
    void MakeLink(const std::string& link, const std::string& target)
    {
        if (::symlink(target.c_str(), link.c_str()) != 0)
            Fail(link, errno);
        Wrote(link, [link] { ::unlink(link.c_str()); });
    }

    // The key at `path` with its missing parents.
    void MakeKey(const std::string& path)
    {
        std::string made;
        for (std::size_t at = 0; at <= path.size();) {
            const std::size_t end = std::min(path.find('\\', at), path.size());
            made = path.substr(0, end);
            if (!KeyExists(made)) {
                try {
                    OpenKey(made, Key::OPEN_OR_CREATE);
                } catch (const VorskWindows::RegistryException& error) {
                    FailText(KeyText(made) + " in " + Platform::RegistryStore::MachineHivePath(), error.What());
                }
                m_Undo.push_back([made] {
                    const KeyPtr key = OpenKey(made, Key::OPEN_READ_WRITE);
                    key->Delete();
                });
            }
            at = end + 1;
        }
    }

    // A text value that was not there; `named` is what the record calls it.
    void SetText(const std::string& keyPath, const std::u16string& name, const std::u16string& text,
                 const char* named = nullptr)
    {
        try {
            OpenKey(keyPath, Key::OPEN_READ_WRITE)->CreateWStringValue(name, text);
        } catch (const VorskWindows::RegistryException& error) {
            FailText(KeyText(keyPath) + "\\" + Platform::NarrowToUtf8(name) + " in " +
                         Platform::RegistryStore::MachineHivePath(),
                     error.What());
        }
        m_Undo.push_back([keyPath, name] { OpenKey(keyPath, Key::OPEN_READ_WRITE)->DeleteValue(name); });
        if (named != nullptr)
            m_Keys.emplace_back(named);
    }

    void Named(const char* named) { m_Keys.emplace_back(named); }

private:
    void Wrote(const std::string& path, std::function<void()> undo)
    {
        m_Written.push_back(path);
        m_Undo.push_back(std::move(undo));
    }

    std::vector<std::function<void()>> m_Undo;
    std::vector<std::string> m_Written;
    std::vector<std::string> m_Keys;
    bool m_Committed = false;
};

// Where a registration puts what it writes.
struct Place {
    bool ownFolder = false;           // a registration into a folder of its own
    std::string program;              // the running program
    std::string definitions;          // the installation's definitions folder ("share/kyto")
    std::string installationPath;     // the folder InstallationPath names
    std::string coreDumpPath;         // CoreDumpPath's value
    std::string unitFolder;
    std::string sysusersFolder;
    std::string installedUnit;        // the unit the installation holds, or empty
};

// The unit the program's installation holds: "lib/systemd/system" beside
// the program's folder ("/usr/sbin" -> "/usr/lib/systemd/system").
std::string InstalledUnit(const std::string& program, const std::string& unitName)
{
    const std::string folder = RealPath(Folder(program) + "/../lib/systemd/system");
    if (folder.empty())
        return {};
    const std::string unit = folder + "/" + unitName;
    struct stat status;
    return ::stat(unit.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? unit : std::string();
}

// The program an installed unit's ExecStart= runs (its first word, quotes
// taken off), seen from the machine root.
std::string UnitProgram(const std::string& unit)
{
    int error = 0;
    for (const std::string& line : Lines(ReadWhole(unit, error))) {
        if (line.rfind("ExecStart=", 0) != 0)
            continue;
        std::string word = line.substr(10);
        if (!word.empty() && word[0] == '"') {
            const std::size_t end = word.find('"', 1);
            return word.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        }
        return word.substr(0, word.find(' '));
    }
    return {};
}

Place MakePlace(const std::string& registryFolder, const std::string& unitName)
{
    Place place;
    if (const int error = Platform::ExecutablePath(place.program))
        Fail("/proc/self/exe", error);
    const std::string share = Folder(place.program) + "/../share/kyto";
    place.definitions = RealPath(share);
    if (place.definitions.empty())
        Fail(share + DEFINITIONS, ENOENT);
    for (const std::string& file : {std::string(DEFINITIONS), std::string("/Instance/default/") + STOP_WORDS})
        if (!Exists(place.definitions + file))
            Fail(place.definitions + file, ENOENT);
    if (!registryFolder.empty()) {
        place.ownFolder = true;
        place.installationPath = registryFolder;
        place.coreDumpPath = registryFolder + "/CoreDumps";
        place.unitFolder = registryFolder;
        place.sysusersFolder = registryFolder;
    } else {
        place.installationPath = Platform::SeenFromMachineRoot(place.definitions);
        place.coreDumpPath = std::string(STATE_FOLDER) + "/CoreDumps";
        place.unitFolder = Platform::ServiceUnitDirectory();
        place.sysusersFolder = Platform::SysusersDirectory();
        place.installedUnit = InstalledUnit(place.program, unitName);
    }
    return place;
}

// Refuses a second registration of the instance: its record, its unit, or
// the default instance's alias is there already.
void RefuseRegistered(const std::u16string& name, const Place& place, bool defaultInstance)
{
    const std::string record = std::string(RECORDS_KEY) + "\\" + Platform::NarrowToUtf8(name);
    std::string where;
    if (KeyExists(record))
        where = KeyText(record) + " in " + Platform::RegistryStore::MachineHivePath();
    else if (Exists(place.unitFolder + "/" + SU::UnitName(name)))
        where = place.unitFolder + "/" + SU::UnitName(name);
    else if (defaultInstance && Exists(place.unitFolder + "/" + SU::DEFAULT_ALIAS))
        where = place.unitFolder + "/" + SU::DEFAULT_ALIAS;
    if (!where.empty())
        throw KytoServiceException(KYTO_SERVICE_MESSAGE(ServiceMsg::ALREADY_REGISTERED, name, Wide(where)));
}

// The command a registration's unit runs: a registration of its own reads
// its registry from its folder (as a start parameter).
std::vector<std::string> UnitCommand(const Place& place, const std::u16string& instanceName)
{
    std::vector<std::string> command =
        RegisteredCommand(place.ownFolder ? place.program : Platform::SeenFromMachineRoot(place.program), instanceName);
    if (place.ownFolder) {
        command.emplace_back("--");
        command.emplace_back("-Registry");
        command.push_back(place.installationPath);
    }
    return command;
}

std::string CommandLineText(const std::vector<std::string>& command)
{
    std::string text;
    for (const std::string& word : command)
        text += (text.empty() ? "\"" : " \"") + word + "\"";
    return text;
}

// The installation's keys: InstallationPath and CoreDumpPath when missing
// (an InstallationPath of another installation is refused), the instance's
// key with an empty ConfigPath.
void WriteKeys(RegistrationLog& log, const Place& place, const std::u16string& instanceName)
{
    const std::string install = std::string(BASE_KEY) + "\\Install";
    const std::string instance = std::string(BASE_KEY) + "\\Instance\\" + Platform::NarrowToUtf8(instanceName);
    log.MakeKey(install);
    const KeyPtr installKey = OpenKey(install, Key::OPEN_READ_ONLY);
    if (installKey->ValueExists(INSTALLATION_PATH)) {
        std::string current;
        try {
            current = ReadRegistryText(*installKey, INSTALLATION_PATH);
        } catch (const VorskWindows::RegistryException&) {
        }
        if (current != place.installationPath)
            throw KytoServiceException(KYTO_SERVICE_MESSAGE(
                ServiceMsg::ALREADY_REGISTERED, Wide(KeyText(install) + "\\InstallationPath"),
                Wide(Platform::RegistryStore::MachineHivePath() + ": another installation, " + current)));
    } else {
        log.SetText(install, INSTALLATION_PATH, Wide(place.installationPath), KEY_INSTALLATION_PATH);
    }
    if (!installKey->ValueExists(CORE_DUMP_PATH))
        log.SetText(install, CORE_DUMP_PATH, Wide(place.coreDumpPath), KEY_CORE_DUMP_PATH);
    if (!KeyExists(instance)) {
        log.MakeKey(instance);
        log.Named(KEY_INSTANCE);
    }
    if (!OpenKey(instance, Key::OPEN_READ_ONLY)->ValueExists(CONFIG_PATH))
        log.SetText(instance, CONFIG_PATH, std::u16string(), KEY_CONFIG_PATH);
}

// The definitions (a registration of its own copies them into its folder)
// and the instance's stop words, where InstallationPath points.
void WriteInstanceFiles(RegistrationLog& log, const Place& place, const std::u16string& instanceName)
{
    const std::string target = place.ownFolder ? place.installationPath : place.definitions;
    const std::string folder = target + "/Instance/" + Platform::NarrowToUtf8(instanceName);
    if (place.ownFolder) {
        log.MakeFolder(target + "/Instance");
        if (!Exists(target + DEFINITIONS))
            log.CopyFile(place.definitions + DEFINITIONS, target + DEFINITIONS);
    }
    const std::string words = folder + "/" + STOP_WORDS;
    if (!Exists(words)) {
        log.MakeFolder(folder);
        log.CopyFile(place.definitions + "/Instance/default/" + STOP_WORDS, words);
    }
}

// The account of the conversion modules and the admin group (whose
// members administer the instance): their sysusers.d file, then (on the
// machine) systemd-sysusers, which creates them. Both stay when the
// service is unregistered.
std::string WriteAccountFile(RegistrationLog& log, const Place& place, const std::string& serviceName)
{
    log.MakeFolder(place.sysusersFolder);
    const std::string file = place.sysusersFolder + "/" + serviceName + ".conf";
    const std::string converter = Platform::ConverterAccountName();
    const std::string admins = Platform::AdminGroupName();
    if (!Platform::IsValidSystemAccountName(converter) || converter == "root" ||
        !Platform::IsValidSystemAccountName(admins))
        Fail(file, EINVAL);
    log.WriteFile(file, Platform::FormatSysusers({{converter, "Kyto document conversion"},
                                                  {admins, "", true}}));
    return file;
}

void CreateAccount(const std::string& file)
{
    std::vector<std::string> arguments;
    const std::string root = Platform::MachineRoot();
    if (!root.empty())
        arguments.push_back("--root=" + root);
    arguments.push_back(file);
    int error = 0;
    std::string said;
    const int status = Platform::RunServiceTool("systemd-sysusers", arguments, error, nullptr, &said);
    if (status == 0)
        return;
    std::string command = "systemd-sysusers";
    for (const std::string& argument : arguments)
        command += " " + argument;
    for (char& c : said)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    Vorsk::StripBlanks(said);
    const std::u16string reason = status < 0 ? SystemText(error)
                                  : said.empty() ? u"exit status " + Wide(std::to_string(status))
                                                 : Wide(said);
    FailText(command, reason);
}

std::string RecordPath(const std::u16string& name)
{
    return std::string(RECORDS_KEY) + "\\" + Platform::NarrowToUtf8(name);
}

// The other registrations' records (of any instance of this server).
bool OtherRecordsRemain(const std::u16string& name)
{
    if (!KeyExists(RECORDS_KEY))
        return false;
    std::vector<std::u16string> services;
    OpenKey(RECORDS_KEY, Key::OPEN_READ_ONLY)->GetSubKeysNames(services);
    for (const std::u16string& service : services) {
        if (Vorsk::WNoCase::IsEqual(service, name))
            continue;
        try {
            if (OpenKey(RecordPath(service), Key::OPEN_READ_ONLY)->ValueExists(WRITTEN))
                return true;
        } catch (const VorskWindows::RegistryException&) {
        }
    }
    return false;
}

// Deletes the key at `path` and then its parents, each only when nothing
// is left in it, while the key is deeper than `keep` levels.
void PruneKeys(std::string path, std::size_t keep)
{
    const auto depth = [](const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\\')) + 1;
    };
    while (!path.empty() && depth(path) > keep) {
        try {
            const KeyPtr key = OpenKey(path, Key::OPEN_READ_WRITE);
            std::vector<std::u16string> names;
            key->GetSubKeysNames(names);
            std::vector<std::u16string> values;
            key->GetValuesNames(values);
            if (!names.empty() || !values.empty())
                return;
            key->Delete();
        } catch (const VorskWindows::RegistryException&) {
            return;
        }
        const std::size_t slash = path.rfind('\\');
        if (slash == std::string::npos)
            return;
        path.resize(slash);
    }
}

} // namespace RegistrationDetail

namespace RGD = RegistrationDetail;

void RegisterKytoService(const std::u16string& serviceName, const std::u16string& displayName,
                         const std::u16string& description, const std::u16string& instanceName,
                         const std::u16string& user, const std::u16string& /*password*/, bool automatic,
                         const std::string& registryFolder)
{
    namespace SU = ServiceUnits;
    const std::u16string name = RegisteredServiceName(serviceName, instanceName);
    const std::string unitName = SU::UnitName(name);
    // The alias is the plain registration's: the default instance's, not
    // the test registration's.
    const bool defaultInstance =
        SU::IsDefaultInstance(instanceName) && serviceName == ServiceText(ServiceMsg::SERVICE_NAME);
    // The registry's own files, as they are before anything is read.
    const std::string hive = Platform::RegistryStore::MachineHivePath();
    const bool hadHive = RGD::Exists(hive);
    const bool hadLock = RGD::Exists(hive + ".lock");
    const RGD::Place place = RGD::MakePlace(registryFolder, unitName);
    if (!place.ownFolder && std::getenv("KYTO_SYSTEMD_UNIT_DIR") != nullptr)
        SU::OpenManager(true);
    RGD::RefuseRegistered(name, place, defaultInstance);
    // The account first: an account that cannot be the service's writes
    // nothing.
    std::string unitUser;
    if (!user.empty()) {
        unitUser = SU::UnitUser(user);
        GrantServiceLogonRight(user);
    }
    if (!place.installedUnit.empty()) {
        const std::string runs = RGD::UnitProgram(place.installedUnit);
        if (runs != Platform::SeenFromMachineRoot(place.program))
            throw KytoServiceException(KYTO_SERVICE_MESSAGE(
                ServiceMsg::ALREADY_REGISTERED, name, RGD::Wide(place.installedUnit + ", which runs " + runs)));
    }

    RGD::RegistrationLog log;
    log.MakeFolder(place.unitFolder);
    log.MakeFolder(RGD::Folder(hive));
    if (!hadHive)
        log.Adopt(hive);
    if (!hadLock)
        log.Adopt(hive + ".lock");
    RGD::WriteKeys(log, place, instanceName);
    RGD::WriteInstanceFiles(log, place, instanceName);
    const std::string accounts = RGD::WriteAccountFile(log, place, Platform::NarrowToUtf8(name));

    // The unit, or the installation's with its account in a drop-in.
    const std::vector<std::string> command = RGD::UnitCommand(place, instanceName);
    std::string unitFile = place.installedUnit;
    const std::string ownUnit = place.unitFolder + "/" + unitName;
    if (unitFile.empty()) {
        Platform::ServiceUnit unit;
        unit.name = Platform::NarrowToUtf8(name);
        unit.description = Platform::NarrowToUtf8(RegisteredDisplayName(displayName, instanceName));
        unit.comment = Platform::NarrowToUtf8(description);
        unit.command = command;
        unit.dependencies = {SU::JOURNAL_SYSLOG_SOCKET};
        unit.user = unitUser;
        if (defaultInstance)
            unit.aliases = {SU::DEFAULT_ALIAS};
        if (!Platform::IsValidServiceUnit(unit))
            RGD::Fail(ownUnit, EINVAL);
        log.WriteFile(ownUnit, Platform::FormatServiceUnit(unit));
        unitFile = ownUnit;
    } else if (!unitUser.empty()) {
        const std::string dropIns = ownUnit + ".d";
        log.MakeFolder(dropIns);
        log.WriteFile(dropIns + "/" + RGD::ACCOUNT_DROP_IN, "[Service]\nUser=" + unitUser + "\n");
    }
    // Links as systemctl enable makes them, to the unit as the machine
    // sees it: the alias beside the unit (an installed unit's in the unit
    // folder), the enabling link. A folder of its own links within itself.
    const std::string target = place.ownFolder ? unitName : Platform::SeenFromMachineRoot(unitFile);
    if (defaultInstance)
        log.MakeLink(place.unitFolder + "/" + SU::DEFAULT_ALIAS, target);
    if (automatic) {
        log.MakeFolder(place.unitFolder + "/" + SU::ENABLING_TARGET_LINKS);
        log.MakeLink(place.unitFolder + "/" + SU::ENABLING_TARGET_LINKS + "/" + unitName,
                     place.ownFolder ? "../" + unitName : target);
    }

    // The record, last of what this process writes.
    const std::string record = RGD::RecordPath(name);
    log.MakeKey(record);
    log.SetText(record, RGD::DESCRIPTION, description);
    log.SetText(record, RGD::IMAGE_PATH, RGD::Wide(RGD::CommandLineText(command)));
    log.SetText(record, RGD::INSTANCE, instanceName);
    log.SetText(record, RGD::KEYS, RGD::Wide(RGD::Joined(log.Keys())));
    // As the machine sees them once its root is "/".
    std::vector<std::string> written;
    for (const std::string& path : log.Written())
        written.push_back(place.ownFolder ? path : Platform::SeenFromMachineRoot(path));
    log.SetText(record, RGD::WRITTEN, RGD::Wide(RGD::Joined(written)));

    if (!place.ownFolder)
        RGD::CreateAccount(accounts);
    log.Commit();
    if (!place.ownFolder)
        SU::ReloadUnits();
}

void UnregisterKytoService(const std::u16string& serviceName, const std::u16string& instanceName,
                           const std::string& registryFolder)
{
    namespace SU = ServiceUnits;
    const bool ownFolder = !registryFolder.empty();
    if (!ownFolder) {
        // A manager that does not answer (systemd's folder in /run on a
        // machine whose first process is another) runs no unit that could
        // be stopped: what the registration wrote goes all the same.
        bool running = false;
        try {
            running = IsKytoServiceRunning(serviceName, instanceName);
        } catch (const KytoServiceException&) {
        }
        if (running)
            StopKytoService(serviceName, instanceName);
    }
    if (!ownFolder)
        SU::OpenManager(true);
    const std::u16string name = RegisteredServiceName(serviceName, instanceName);
    const std::string record = RGD::RecordPath(name);
    const std::string unitFolder = ownFolder ? registryFolder : Platform::ServiceUnitDirectory();
    if (!RGD::KeyExists(record)) {
        // A unit without a record: written by hand or by an older
        // registration.
        if (!RGD::Exists(unitFolder + "/" + SU::UnitName(name)))
            SU::ThrowMessage(ServiceMsg::SERVICE_NOT_REGISTERED, __FILE__, __LINE__);
        if (!ownFolder)
            SU::SetAutomaticStart(name, false);
        if (::unlink((unitFolder + "/" + SU::UnitName(name)).c_str()) != 0)
            SU::ThrowSystemText(errno);
        // The accounts stay: files they own may remain.
        Platform::RemoveSysusersFile(ownFolder ? registryFolder : Platform::SysusersDirectory(),
                                     Platform::NarrowToUtf8(name));
        if (!ownFolder)
            SU::ReloadUnits();
        return;
    }

    const RGD::KeyPtr recordKey = RGD::OpenKey(record, RGD::Key::OPEN_READ_ONLY);
    const auto text = [&](const std::u16string& value) {
        try {
            return ReadRegistryText(*recordKey, value);
        } catch (const VorskWindows::RegistryException&) {
            return std::string();
        }
    };
    std::vector<std::string> written = RGD::Lines(text(RGD::WRITTEN));
    if (!ownFolder)
        for (std::string& path : written)
            path = Platform::InMachineRoot(path);
    const std::vector<std::string> keys = RGD::Lines(text(RGD::KEYS));
    std::u16string failures;
    const auto made = [&](const char* what) { return std::find(keys.begin(), keys.end(), what) != keys.end(); };
    const std::string install = std::string(RGD::BASE_KEY) + "\\Install";
    const std::string instance = std::string(RGD::BASE_KEY) + "\\Instance\\" + Platform::NarrowToUtf8(instanceName);
    try {
        // The instance's configuration folder is the data's: it stays once
        // first-time setup has set it.
        if (RGD::KeyExists(instance)) {
            const RGD::KeyPtr key = RGD::OpenKey(instance, RGD::Key::OPEN_READ_WRITE);
            std::string configPath;
            if (key->ValueExists(RGD::CONFIG_PATH)) {
                try {
                    configPath = ReadRegistryText(*key, RGD::CONFIG_PATH);
                } catch (const VorskWindows::RegistryException&) {
                    configPath = "?";
                }
            }
            if ((made(RGD::KEY_CONFIG_PATH) || made(RGD::KEY_INSTANCE)) && configPath.empty() &&
                key->ValueExists(RGD::CONFIG_PATH))
                key->DeleteValue(RGD::CONFIG_PATH);
            if (made(RGD::KEY_INSTANCE))
                RGD::PruneKeys(instance, 4);
        }
        if (!RGD::OtherRecordsRemain(name) && RGD::KeyExists(install)) {
            const RGD::KeyPtr key = RGD::OpenKey(install, RGD::Key::OPEN_READ_WRITE);
            for (const auto& [named, value] : {std::pair{RGD::KEY_INSTALLATION_PATH, RGD::INSTALLATION_PATH},
                                               std::pair{RGD::KEY_CORE_DUMP_PATH, RGD::CORE_DUMP_PATH}})
                if (made(named) && key->ValueExists(value))
                    key->DeleteValue(value);
            RGD::PruneKeys(install, 4);
            RGD::PruneKeys(std::string(RGD::BASE_KEY) + "\\Instance", 4);
            RGD::PruneKeys(RGD::BASE_KEY, 0);
        }
        RGD::OpenKey(record, RGD::Key::OPEN_READ_WRITE)->Delete();
        RGD::PruneKeys(RGD::RECORDS_KEY, 0);
    } catch (const VorskWindows::RegistryException& error) {
        if (failures.empty())
            failures = KYTO_SERVICE_MESSAGE(ServiceMsg::UNREGISTRATION_FAILED,
                                            RGD::Wide(Platform::RegistryStore::MachineHivePath()), error.What())
                           ->GetMsg(true);
    }
    // What it wrote, last first; the accounts stay (files they own may
    // remain), a folder that is not empty stays, and so do the registry's
    // files while they hold keys.
    const std::string hive = Platform::RegistryStore::MachineHivePath();
    int hiveError = 0;
    const bool hiveEmpty = RGD::ReadWhole(hive, hiveError).find('[') == std::string::npos;
    for (auto path = written.rbegin(); path != written.rend(); ++path) {
        if (!hiveEmpty && (*path == hive || *path == hive + ".lock" || *path == RGD::Folder(hive)))
            continue;
        struct stat status;
        if (::lstat(path->c_str(), &status) != 0)
            continue;
        const bool removed = S_ISDIR(status.st_mode) ? ::rmdir(path->c_str()) == 0 || errno == ENOTEMPTY ||
                                                           errno == EEXIST
                                                     : ::unlink(path->c_str()) == 0;
        if (!removed && failures.empty())
            failures = KYTO_SERVICE_MESSAGE(ServiceMsg::UNREGISTRATION_FAILED, RGD::Wide(*path), RGD::SystemText(errno))
                           ->GetMsg(true);
    }
    if (!ownFolder)
        SU::ReloadUnits();
    if (!failures.empty())
        throw KytoServiceException(failures);
}

} // namespace KytoServiceNS
