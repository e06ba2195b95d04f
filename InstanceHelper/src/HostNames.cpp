#include <InstanceHelper/HostNames.h>

#include <VorskNetworkHelper/VorskDNS.h>
#include <VorskNetworkHelper/VorskIP.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <Platform/NetworkInterfaces.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tolvan {

namespace {

bool IsLocalHostName(const std::string& host)
{
    static constexpr char LOCALHOST[] = "localhost";
    return host == "." ||
           std::equal(host.begin(), host.end(), std::begin(LOCALHOST), std::end(LOCALHOST) - 1, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
}

// Whether an address (an in_addr word) reaches this machine.
bool IsOwnAddress(const VorskNetwork::IP& address)
{
    if ((ntohl(address.ToLong()) >> 24) == 127)
        return true;
    std::vector<std::uint32_t> interfaces;
    if (Platform::ListInterfaceAddresses(interfaces) &&
        std::find(interfaces.begin(), interfaces.end(), address.ToLong()) != interfaces.end())
        return true;
    // The first address of the machine's own name, looked up each time so
    // that a changed resolver is honoured; a name that does not resolve
    // simply gives no address to compare with.
    try {
        VorskNetwork::IP own;
        VorskNetwork::DNS::GetLocalHost(own);
        return own == address;
    } catch (const VorskNetwork::NetworkException&) {
        return false;
    }
}

} // namespace

bool SameHostAsLocalHost(const std::string& host)
{
    return IsLocalHostName(host) || IsOwnAddress(VorskNetwork::IP(host));
}

std::string NormalizeHostName(const std::string& host)
{
    if (IsLocalHostName(host))
        return ".";
    const VorskNetwork::IP address(host);
    return IsOwnAddress(address) ? std::string(".") : address.ToString();
}

bool ImpersonationProperlySet(const std::string& host, bool impersonate)
{
    return SameHostAsLocalHost(host) ? !impersonate : impersonate;
}

} // namespace Tolvan
