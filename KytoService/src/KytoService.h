#pragma once
// Registration and control of the service of one instance, under systemd.
//
// One machine holds a registration per instance name. For the service name
// N (message 12), the display name D (message 11) and the instance I:
//
//   instance "default" (any case)   N        D             "<program>" -Service
//   any other instance I            N_I      D [I]         "<program>" -Service -instance I
//
// A registration creates everything the service needs, or nothing:
//   - the machine keys of the installation, below the base key
//     "SOFTWARE\Zorvo\Kyto\3.50" of the machine registry: Install's
//     InstallationPath (the folder of the definitions, "share/kyto" beside
//     the program's folder) and CoreDumpPath (the state folder's
//     "CoreDumps", /var/lib/kyto/CoreDumps), when they are not there yet,
//     and the instance's key with an empty ConfigPath;
//   - the files the definitions name for the instance: another instance
//     than "default" gets its own stop-word file, a copy of the default
//     instance's;
//   - the account the conversion modules run under: a sysusers.d file of
//     the service's name (the folder created when missing), then
//     systemd-sysusers;
//   - the unit "<service name>.service" in the unit folder
//     (Platform::ServiceUnitDirectory): the display name as Description=,
//     the description (message 9) as its comment, the running program as
//     ExecStart=, the journal's syslog socket (where the process log goes)
//     as After= and Wants=, the runtime and state directories "kyto". When
//     the program's installation holds the unit already
//     ("lib/systemd/system" beside its folder, as the package installs it),
//     that unit is used; an account given to the registration then goes
//     into a drop-in ("<unit>.d/account.conf"). The default instance's unit
//     has the alias "kyto.service" (linked beside it), so that "systemctl
//     start kyto" starts it. The automatic start type is the unit enabled
//     (linked from multi-user.target.wants in the unit folder);
//   - the registration's record, the key
//     "System\CurrentControlSet\Services\<service name>": Description,
//     ImagePath (the command line), Instance, and what the registration
//     wrote, which unregistration removes.
// The service runs as root, which impersonation and the run-as accounts of
// scheduled jobs need; an account given to the registration goes into
// User= (those features then fail). A registration that fails undoes what
// it wrote and names the file, folder or key with the system's reason
// (message 26); an instance registered already (its record or its unit is
// there) is refused with message 27, which names where: unregister it
// first.
//
// A registration into a folder of its own (-Register -Registry <folder>)
// keeps all of it in that folder: the registry files, the definitions and
// the instance's files (copied), the crash-dump folder, the unit (whose
// command line reads its registry from the folder) and the sysusers.d
// file; it creates no account, enables nothing and tells systemd nothing.
//
// Machine-wide paths lie below the machine root (Platform/MachineRoot.h):
// a registration there writes the root's files and accounts
// (systemd-sysusers --root) and leaves systemd alone.
//
// Control goes through systemctl: start and stop (neither waits for the
// service itself: the stop then polls), "running" is any state of
// is-active but inactive, failed and unknown, and "not registered" is a
// missing record and unit. Where systemd does not run this machine, no
// service runs. Failures raise KytoServiceException (a catalogue message,
// or the system's or the tool's text) or what the security library raises
// for an unknown account.

#include "KytoServiceException.h"

#include <string>
#include <vector>

namespace KytoServiceNS {

// The service name of the registration of `instanceName`; KytoServiceException
// when the name cannot be part of a unit name.
std::u16string RegisteredServiceName(const std::u16string& serviceName, const std::u16string& instanceName);
std::u16string RegisteredDisplayName(const std::u16string& displayName, const std::u16string& instanceName);
// The words of the service's command line: the program, "-Service" and,
// for another instance than "default", "-instance" and its name.
std::vector<std::string> RegisteredCommand(const std::string& program, const std::u16string& instanceName);

// Registers the instance (see above) and has systemd read its unit. With
// `user` the service runs under that account, which must exist: an unknown
// account, or a name that cannot stand in the unit, is refused before
// anything is written. The password is not used: systemd starts services
// without one. `registryFolder`: empty for the machine's registration,
// else the folder of a registration of its own (absolute).
void RegisterKytoService(const std::u16string& serviceName, const std::u16string& displayName,
                         const std::u16string& description, const std::u16string& instanceName,
                         const std::u16string& user, const std::u16string& password, bool automatic,
                         const std::string& registryFolder = std::string());
// Stops the service when it runs (waiting until it has; a service manager
// that does not answer runs nothing to stop), then removes what its
// registration wrote, whatever runs as the machine's first process: files, links, the record and the keys (the
// installation's when no other instance's registration remains), all but
// the data: the instance's ConfigPath, once first-time setup has set it,
// stays with its key. A unit without a record (written by hand or by an
// older registration) is removed with its link and its sysusers.d file.
void UnregisterKytoService(const std::u16string& serviceName, const std::u16string& instanceName,
                           const std::string& registryFolder = std::string());
// Asks systemd to start the service; does not wait for it to run.
void StartKytoService(const std::u16string& serviceName, const std::u16string& instanceName);
// Asks systemd to stop the service, then polls once a second until it has
// stopped. A service that is not running is message 10.
void StopKytoService(const std::u16string& serviceName, const std::u16string& instanceName);
bool IsKytoServiceRunning(const std::u16string& serviceName, const std::u16string& instanceName);
// Where the platform grants a logon right, the account's check: it must
// be a user account of this computer ("user", or this computer's name or
// "." and "\user"). The security library's invalid-user error otherwise.
void GrantServiceLogonRight(const std::u16string& user);

} // namespace KytoServiceNS
