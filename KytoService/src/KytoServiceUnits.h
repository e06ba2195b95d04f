#pragma once
// The helpers of the service's units shared by its registration
// (KytoRegistration.cpp) and its control (KytoService.cpp).

#include <string>
#include <vector>

namespace KytoServiceNS::ServiceUnits {

// The journal's socket that the process log's datagrams go to.
inline constexpr char JOURNAL_SYSLOG_SOCKET[] = "systemd-journald-dev-log.socket";
inline constexpr char ENABLING_TARGET_LINKS[] = "multi-user.target.wants";
// The other name of the default instance's unit: "systemctl start kyto".
inline constexpr char DEFAULT_ALIAS[] = "kyto.service";

bool IsDefaultInstance(const std::u16string& instanceName);
[[noreturn]] void ThrowMessage(std::int32_t messageId, const char* file, int line);
[[noreturn]] void ThrowSystemText(int error);

// "<service name>.service" and its file in the unit folder.
std::string UnitName(const std::u16string& serviceName);
std::string UnitPath(const std::u16string& serviceName);
// Whether the unit file is in the unit folder.
bool IsRegistered(const std::u16string& serviceName);
// The link that enables the unit, as systemctl enable makes it.
std::string EnablingLink(const std::u16string& serviceName);
void SetAutomaticStart(const std::u16string& serviceName, bool automatic);
// Has systemd read the unit files again, where it runs this machine (not
// below a machine root of its own).
void ReloadUnits();
// The unit folder, opened: the manager's handle. With `forWriting` the
// folder must take files. Message 4 otherwise.
void OpenManager(bool forWriting);
// The account of `user` for the unit's User= line (see KytoService.cpp).
std::string UnitUser(const std::u16string& user);

} // namespace KytoServiceNS::ServiceUnits
