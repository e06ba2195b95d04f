/*
 * Appends one record per installed network interface to the caller's list, as reported by the
 * platform layer, and throws when the listing fails.
 */
#include <VorskNetworkHelper/VorskNetworkAdapter.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskNetworkHelperMessageIds.h>

#include <Platform/NetworkInterfaces.h>

#include <algorithm>

namespace VorskNetwork {

void NetworkAdapter::GetAdaptersInfo(std::vector<AdapterInfo>& adapters) const
{
    std::vector<Platform::NetworkInterface> interfaces;
    if (!Platform::ListInstalledNetworkInterfaces(interfaces))
        throw MissingSnmpDLLException(
            VORSK_MESSAGE(NetworkHelperMessages::MODULE, NetworkHelperMessages::MISSING_SNMP_DLL)->GetMsg(false));
    // Entries already in the list stay, hence the sum.
    adapters.reserve(adapters.size() + interfaces.size());
    for (const Platform::NetworkInterface& entry : interfaces) {
        AdapterInfo info;
        info.type = entry.type;
        // std::copy does not enlarge its target, so an address of another length is left out and
        // the entry carries only its type.
        if (entry.type == ETHERNET && entry.physicalAddress.size() == info.physicalAddress.size())
            std::copy(entry.physicalAddress.begin(), entry.physicalAddress.end(), info.physicalAddress.begin());
        adapters.push_back(info);
    }
}

} // namespace VorskNetwork
