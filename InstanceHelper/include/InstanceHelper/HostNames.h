#pragma once
// Host names as the administration object checks them before it connects.
//
// "This machine" is "localhost" (any case) or "." without a lookup;
// otherwise a name whose first IPv4 address is a loopback address
// (127.0.0.0/8), the address of one of the machine's interfaces, or the
// first address of the machine's own host name. Lookups go through
// VorskNetwork::DNS (and so through the process's host resolver) and raise
// its errors.

#include <string>

namespace Tolvan {

bool SameHostAsLocalHost(const std::string& host);
// "." for this machine, otherwise the host's first address as dotted text.
std::string NormalizeHostName(const std::string& host);
// The local machine wants no impersonation, any other host does.
bool ImpersonationProperlySet(const std::string& host, bool impersonate);

} // namespace Tolvan
