#pragma once
// Registration and control of the service of one instance, under systemd.
//
// One machine holds a registration per instance name. For the service name
// N (message 12), the display name D (message 11) and the instance I:
//
//   instance "default" (any case)   N        D             "<program>" -Service
//   any other instance I            N_I      D [I]         "<program>" -Service -instance I
//
// A registration is the unit file "<service name>.service" in the unit
// folder (Platform::ServiceUnitDirectory, the service manager's side): the
// display name as its Description=, the description (message 9) as its
// comment, the running program (/proc/self/exe) as ExecStart=, the
// journal's syslog socket (where the process log goes) as After= and
// Wants=, the runtime and state directories "kyto". The service runs as
// root, which impersonation and the run-as accounts of scheduled jobs
// need; an account given to the registration goes into User= (those
// features then fail). Beside the unit, a sysusers.d file of the same name
// declares the account the conversion modules run under. The automatic
// start type is the unit enabled (linked from multi-user.target.wants in
// the unit folder), the manual one not.
//
// Control goes through systemctl: start and stop (neither waits for the
// service itself: the stop then polls), "running" is any state of
// is-active but inactive, failed and unknown, and "not registered" is a
// missing unit file. Where systemd does not run this machine, no service
// runs. Failures raise KytoServiceException (a catalogue message, or the
// system's or the tool's text) or what the security library raises for an
// unknown account. Registering again updates the registration.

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

// Writes (or rewrites) the unit of the instance and has systemd read it.
// With `user` the service runs under that account, which must exist: the
// unit is written first, then an unknown account is reported (a name that
// cannot stand in the unit is refused before anything is written). The
// password is not used: systemd starts services without one.
void RegisterKytoService(const std::u16string& serviceName, const std::u16string& displayName,
                         const std::u16string& description, const std::u16string& instanceName,
                         const std::u16string& user, const std::u16string& password, bool automatic);
// Stops the service when it runs (waiting until it has), then removes its
// unit, its link and its sysusers.d file.
void UnregisterKytoService(const std::u16string& serviceName, const std::u16string& instanceName);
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
