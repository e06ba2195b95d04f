#pragma once
// DNS: host lookup for IPv4 addresses, through the process's host resolver
// (Platform::CurrentHostResolver).
//
// Failures raise the lookup errors of <VorskNetworkHelper/VorskNetworkExceptions.h>
// with an empty text:
//   NetworkHostNotFoundException          the name (address) has no answer
//   NetworkHostFoundException             the name server failed, for now or
//                                         for good, or the lookup was
//                                         interrupted
//   NetworkInvalidRequestedTypeException  IPv4 is not supported
//   NetworkException                      anything else, and an index past
//                                         the end of the answer
// A failed lookup leaves its target unchanged. Narrow host names are UTF-8.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <string>

namespace Platform {
enum class LookupStatus;
}

namespace VorskNetwork {

class IP;

class VORSKNETWORKHELPER_EXPORT DNS {
public:
    DNS() = delete;

    // Stores the index-th address of the name's answer (0 the first) into
    // the target's address; the target's index and name are left alone.
    static void GetHostByName(const std::string& name, IP& target, int index);
    static void GetHostByName(const std::u16string& name, IP& target, int index);
    // The host name of the address: the narrow form replaces the target's
    // content, the wide form appends to it.
    static void GetNameByIP(const IP& address, std::string& name);
    static void GetNameByIP(const IP& address, std::u16string& name);
    // The first address of the machine's host name.
    static void GetLocalHost(IP& target);
    // The machine's host name: the narrow form replaces the target's
    // content, the wide form appends to it.
    static void GetHostName(std::string& name);
    static void GetHostName(std::u16string& name);

private:
    [[noreturn]] static void ThrowError(Platform::LookupStatus status);
};

} // namespace VorskNetwork
