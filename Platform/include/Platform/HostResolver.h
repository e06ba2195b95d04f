#pragma once
// Host lookup: IPv4 addresses of a host name, the name of an address, and
// the machine's own host name, through getaddrinfo, getnameinfo and
// gethostname (thread-safe, unlike the old host-entry calls).
//
// The process uses one resolver, the system's unless a test installed its
// own with SetHostResolver, so that lookups can be tested without a name
// server.

#include <Platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// How a lookup ended, in the terms callers tell apart.
enum class LookupStatus {
    Found,
    NoSuchHost,         // the name (or address) has no answer
    TryAgain,           // the name server did not answer for now
    Failed,             // the name server failed for good
    Interrupted,        // the lookup was interrupted by a signal
    FamilyNotSupported, // IPv4 is not supported
    OtherError
};

class PLATFORM_EXPORT HostResolver {
public:
    virtual ~HostResolver();

    // The IPv4 addresses of `name` (UTF-8 host name or dotted address) in
    // the resolver's order, without repeats, each as the 32-bit word of an
    // in_addr (network byte order in memory).
    virtual LookupStatus AddressesOf(const std::string& name, std::vector<std::uint32_t>& addresses) = 0;
    // The host name of an IPv4 address (the word of an in_addr).
    virtual LookupStatus NameOf(std::uint32_t address, std::string& name) = 0;
    // The machine's host name.
    virtual LookupStatus LocalHostName(std::string& name) = 0;
};

// The system's resolver.
PLATFORM_EXPORT HostResolver& SystemHostResolver();
// The resolver in use.
PLATFORM_EXPORT HostResolver& CurrentHostResolver();
// Installs `resolver` for the whole process (null restores the system's)
// and returns the one it replaces. For tests: install before lookups start
// and keep the resolver alive while it is installed.
PLATFORM_EXPORT HostResolver* SetHostResolver(HostResolver* resolver);

} // namespace Platform
