#pragma once
// NetworkAdapter: the machine's network interfaces, each with its MIB-II
// interface type and, for Ethernet, its physical address.
//
// The interface table comes from the platform (Platform::NetworkInterfaces:
// getifaddrs and /sys/class/net); no SNMP agent is involved. When the table
// cannot be read at all, GetAdaptersInfo raises MissingSnmpDLLException
// with the text of message MISSING_SNMP_DLL and no message record.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <array>
#include <cstdint>
#include <vector>

namespace VorskNetwork {

class VORSKNETWORKHELPER_EXPORT NetworkAdapter {
public:
    // MIB-II interface type of Ethernet.
    static constexpr std::uint32_t ETHERNET = 6;

    struct AdapterInfo {
        // The interface's address when its type is Ethernet and its address
        // has exactly 6 bytes; six zero bytes otherwise.
        std::array<std::uint8_t, 6> physicalAddress{};
        // The MIB-II interface type (6 Ethernet, 24 software loopback, ...).
        std::uint32_t type = 0;
    };

    NetworkAdapter() = default;
    ~NetworkAdapter() = default;

    // Appends one entry per interface, in interface index order; entries
    // already in the vector stay.
    void GetAdaptersInfo(std::vector<AdapterInfo>& adapters) const;
};

} // namespace VorskNetwork
