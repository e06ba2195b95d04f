#include "KytoService.h"

#include "KytoServiceUnits.h"

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskService.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskString.h>

#include <Platform/MachineRoot.h>
#include <Platform/Registry.h>
#include <Platform/ServiceControl.h>
#include <Platform/Utf8.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace KytoServiceNS {

namespace ServiceUnits {

const std::u16string DEFAULT_INSTANCE = u"default";
constexpr std::chrono::milliseconds STOP_POLL_INTERVAL{1000};

bool IsDefaultInstance(const std::u16string& instanceName)
{
    return Vorsk::WNoCase::IsEqual(instanceName, DEFAULT_INSTANCE);
}

[[noreturn]] void ThrowMessage(std::int32_t messageId, const char* file, int line)
{
    throw KytoServiceException(Vorsk::MakeMessage(ServiceMsg::MODULE, messageId, file, line));
}

[[noreturn]] void ThrowSystemText(int error)
{
    throw KytoServiceException(Vorsk::GetLastErrorMessage(static_cast<std::uint32_t>(error)));
}

// What systemctl said on its standard error, on one line.
std::u16string ToolText(const std::string& errors)
{
    std::string text = errors;
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    Vorsk::StripBlanks(text);
    return Platform::WidenUtf8(text);
}

struct ToolAnswer {
    int status = -1;  // the exit status; -1 when systemctl could not run
    int error = 0;    // why it could not
    std::string output;
    std::string errors;
};

ToolAnswer Systemctl(const std::vector<std::string>& arguments)
{
    ToolAnswer answer;
    answer.status = Platform::RunSystemctl(arguments, answer.error, &answer.output, &answer.errors);
    return answer;
}

// Why a call of systemctl failed: the system's text when it could not
// run, else what it said, else its exit status.
std::u16string FailureText(const ToolAnswer& answer)
{
    if (answer.status < 0)
        return Vorsk::GetLastErrorMessage(static_cast<std::uint32_t>(answer.error));
    const std::u16string said = ToolText(answer.errors);
    return !said.empty() ? said : u"systemctl exit status " + Platform::WidenUtf8(std::to_string(answer.status));
}

void OpenManager(bool forWriting)
{
    const std::string directory = Platform::ServiceUnitDirectory();
    VorskWindows::AutoSCHandle manager(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (manager.Get() < 0 || (forWriting && ::faccessat(manager.Get(), ".", W_OK, AT_EACCESS) != 0))
        throw KytoServiceException(KYTO_SERVICE_MESSAGE(ServiceMsg::CANNOT_OPEN_SERVICE_MANAGER,
                                                        Vorsk::GetLastErrorMessage(static_cast<std::uint32_t>(errno))));
}

std::string UnitName(const std::u16string& serviceName)
{
    return Platform::NarrowToUtf8(serviceName) + ".service";
}

std::string UnitPath(const std::u16string& serviceName)
{
    return Platform::ServiceUnitDirectory() + "/" + UnitName(serviceName);
}

bool IsRegistered(const std::u16string& serviceName)
{
    struct stat status;
    if (::lstat(UnitPath(serviceName).c_str(), &status) == 0)
        return true;
    // A registration that uses the unit its installation holds has its
    // record only.
    const std::u16string record = u"System\\CurrentControlSet\\Services\\" + serviceName;
    Platform::HKEY key{};
    if (Platform::RegOpenKeyExW(Platform::HKEY_LOCAL_MACHINE, record.c_str(), 0, Platform::KEY_READ, &key) != 0)
        return false;
    Platform::RegCloseKey(key);
    return true;
}

std::string EnablingLink(const std::u16string& serviceName)
{
    return Platform::ServiceUnitDirectory() + "/" + ENABLING_TARGET_LINKS + "/" + UnitName(serviceName);
}

void SetAutomaticStart(const std::u16string& serviceName, bool automatic)
{
    const std::string link = EnablingLink(serviceName);
    if (::unlink(link.c_str()) != 0 && errno != ENOENT)
        ThrowSystemText(errno);
    if (!automatic)
        return;
    const std::string links = Platform::ServiceUnitDirectory() + "/" + ENABLING_TARGET_LINKS;
    // Readable by all, as systemctl makes it, whatever the umask.
    if (::mkdir(links.c_str(), 0755) == 0)
        ::chmod(links.c_str(), 0755);
    else if (errno != EEXIST)
        ThrowSystemText(errno);
    if (::symlink(UnitPath(serviceName).c_str(), link.c_str()) != 0)
        ThrowSystemText(errno);
}

void ReloadUnits()
{
    if (Platform::ServiceManagerRunning() && Platform::MachineRoot().empty())
        Systemctl({"daemon-reload"});
}

// Whether the unit runs, for a registered unit.
bool UnitRunning(const std::u16string& serviceName)
{
    // Nothing runs below a machine root of its own.
    if (!Platform::MachineRoot().empty())
        return false;
    const ToolAnswer answer = Systemctl({"is-active", UnitName(serviceName)});
    std::string state = answer.output;
    Vorsk::StripBlanks(state);
    if (state.empty()) {
        // No answer: where systemd does not run, nothing runs.
        if (!Platform::ServiceManagerRunning())
            return false;
        throw KytoServiceException(KYTO_SERVICE_MESSAGE(ServiceMsg::CANNOT_OPEN_SERVICE_MANAGER, FailureText(answer)));
    }
    return state != "inactive" && state != "failed" && state != "unknown";
}

// The account of `user` for the unit's User= line: the name after a
// prefix naming this computer ("." or its name, and a backslash), as the
// account database spells it when it knows the account.
std::string UnitUser(const std::u16string& user)
{
    std::u16string name = user;
    if (const std::size_t slash = name.find(u'\\'); slash != std::u16string::npos) {
        const std::u16string domain = name.substr(0, slash);
        if (domain == u"." || VorskWindows::NTNetwork::GetDomainType(domain) == VorskWindows::NTNetwork::DOMAIN_TYPE_MACHINE)
            name.erase(0, slash + 1);
    }
    try {
        const VorskSecurity::SecurityIDPtr account = VorskSecurity::SecurityIDCache::CreateSecurityID(user, u"");
        if (account->GetType() == VorskSecurity::SecurityID::User)
            name = account->GetName();
    } catch (const VorskSecurity::SecurityException&) {
        // Reported after the unit is written.
    }
    std::string narrow = Platform::NarrowToUtf8(name);
    if (!Platform::IsValidUnitUser(narrow)) {
        // Nothing that could stand in the unit: the account's error now.
        GrantServiceLogonRight(user);
        throw VorskSecurity::SecurityInvalidUserOrGroup(VORSK_SYSTEM_ERROR_MESSAGE(EINVAL));
    }
    return narrow;
}

} // namespace ServiceUnits

namespace RD = ServiceUnits;

std::u16string RegisteredServiceName(const std::u16string& serviceName, const std::u16string& instanceName)
{
    if (RD::IsDefaultInstance(instanceName))
        return serviceName;
    const std::u16string name = serviceName + u"_" + instanceName;
    bool valid = !instanceName.empty() && Platform::IsValidUnitName(Platform::NarrowToUtf8(name));
    for (char16_t c : instanceName)
        valid = valid && c != u'\\';
    if (!valid)
        throw KytoServiceException(u"The instance name \"" + instanceName + u"\" cannot be part of a service name.");
    return name;
}

std::u16string RegisteredDisplayName(const std::u16string& displayName, const std::u16string& instanceName)
{
    return RD::IsDefaultInstance(instanceName) ? displayName : displayName + u" [" + instanceName + u"]";
}

std::vector<std::string> RegisteredCommand(const std::string& program, const std::u16string& instanceName)
{
    std::vector<std::string> command{program, "-Service"};
    if (!RD::IsDefaultInstance(instanceName)) {
        command.emplace_back("-instance");
        command.push_back(Platform::NarrowToUtf8(instanceName));
    }
    return command;
}

bool IsKytoServiceRunning(const std::u16string& serviceName, const std::u16string& instanceName)
{
    RD::OpenManager(false);
    const std::u16string name = RegisteredServiceName(serviceName, instanceName);
    return RD::IsRegistered(name) && RD::UnitRunning(name);
}

void StartKytoService(const std::u16string& serviceName, const std::u16string& instanceName)
{
    RD::OpenManager(false);
    const std::u16string name = RegisteredServiceName(serviceName, instanceName);
    if (!RD::IsRegistered(name))
        RD::ThrowMessage(ServiceMsg::SERVICE_NOT_REGISTERED, __FILE__, __LINE__);
    const RD::ToolAnswer answer = RD::Systemctl({"start", "--no-block", RD::UnitName(name)});
    if (answer.status == 0)
        return;
    throw KytoServiceException(ServiceText(ServiceMsg::SERVICE_NOT_STARTED) + u" (" + RD::FailureText(answer) + u")");
}

void StopKytoService(const std::u16string& serviceName, const std::u16string& instanceName)
{
    RD::OpenManager(false);
    const std::u16string name = RegisteredServiceName(serviceName, instanceName);
    if (!RD::IsRegistered(name))
        RD::ThrowMessage(ServiceMsg::SERVICE_NOT_REGISTERED, __FILE__, __LINE__);
    if (!RD::UnitRunning(name))
        RD::ThrowMessage(ServiceMsg::SERVICE_NOT_RUNNING, __FILE__, __LINE__);
    // A refused stop is reported: waiting for a service that was never
    // asked to stop would not end.
    const RD::ToolAnswer answer = RD::Systemctl({"stop", "--no-block", RD::UnitName(name)});
    if (answer.status != 0)
        throw KytoServiceException(RD::FailureText(answer));
    while (RD::UnitRunning(name))
        std::this_thread::sleep_for(RD::STOP_POLL_INTERVAL);
}

void GrantServiceLogonRight(const std::u16string& user)
{
    const VorskSecurity::SecurityIDPtr account = VorskSecurity::SecurityIDCache::CreateSecurityID(user, u"");
    if (account->GetType() != VorskSecurity::SecurityID::User)
        throw VorskSecurity::SecurityInvalidUserOrGroup(VORSK_SYSTEM_ERROR_MESSAGE(ENOENT));
}

} // namespace KytoServiceNS
