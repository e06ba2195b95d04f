#pragma once
// The machine's network interfaces as a MIB-II interface table: for each
// interface its name, its MIB-II interface type (6 Ethernet, 24 software
// loopback, ...) and its physical address.
//
// The table is read from getifaddrs (the link-level entries, in interface
// index order); an interface without a link-level entry takes its type and
// address from /sys/class/net/<name>, and when getifaddrs fails the whole
// table is read from that folder. A test may install a source of its own
// with SetNetworkInterfaceSource.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct NetworkInterface {
    std::string name;
    std::uint32_t type = 1; // MIB-II ifType; 1 is "other"
    std::vector<std::uint8_t> physicalAddress;
};

// The MIB-II interface type of a Linux link type (ARPHRD_* value).
std::uint32_t InterfaceTypeOfLinkType(std::uint32_t linkType);

// Appends the machine's interfaces; false (nothing appended) when the
// system will not list them.
bool ListNetworkInterfaces(std::vector<NetworkInterface>& interfaces);
// Appends the interfaces of a folder laid out as /sys/class/net: one
// folder per interface holding "type" (the link type in decimal),
// "address" (hexadecimal bytes separated by ':') and "ifindex", in index
// order. False when the folder cannot be read.
bool ListNetworkInterfacesIn(const std::string& folder, std::vector<NetworkInterface>& interfaces);

using NetworkInterfaceSource = bool (*)(std::vector<NetworkInterface>& interfaces);
// Installs `source` for the whole process (null restores the system's) and
// returns the one it replaces. For tests.
NetworkInterfaceSource SetNetworkInterfaceSource(NetworkInterfaceSource source);
// Lists through the installed source.
bool ListInstalledNetworkInterfaces(std::vector<NetworkInterface>& interfaces);

// Appends the IPv4 addresses of the machine's interfaces (loopback
// included), each as the word of an in_addr (network byte order in
// memory), without repeats; false (nothing appended) when the system will
// not list them.
bool ListInterfaceAddresses(std::vector<std::uint32_t>& addresses);

} // namespace Platform
