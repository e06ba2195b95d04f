#include <Platform/NetworkInterfaces.h>

#include <dirent.h>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

namespace Platform {

namespace {

constexpr const char* SYSTEM_FOLDER = "/sys/class/net";

// The first line of a small text file; empty when it cannot be read.
std::string FirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool ReadNumber(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = static_cast<std::uint32_t>(std::stoul(text));
    return true;
}

// "52:54:00:12:34:56" as bytes; empty for text of any other shape.
std::vector<std::uint8_t> ReadHardwareAddress(const std::string& text)
{
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Pairs of digits at 0, 3, 6, ... with ':' between them.
    if (text.size() % 3 != 2)
        return {};
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int high = hex(text[i]);
        const int low = hex(text[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ':'))
            return {};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// One interface from its sysfs folder; false when it has no readable type.
bool ReadInterfaceFolder(const std::string& folder, const std::string& name, NetworkInterface& entry)
{
    std::uint32_t linkType = 0;
    if (!ReadNumber(FirstLine(folder + "/" + name + "/type"), linkType))
        return false;
    entry.name = name;
    entry.type = InterfaceTypeOfLinkType(linkType);
    entry.physicalAddress = ReadHardwareAddress(FirstLine(folder + "/" + name + "/address"));
    return true;
}

struct FreeInterfaceList {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};
using InterfaceList = std::unique_ptr<ifaddrs, FreeInterfaceList>;

// The system's list of interface addresses; empty when it will not list
// them.
InterfaceList OpenInterfaceList()
{
    ifaddrs* list = nullptr;
    return InterfaceList(::getifaddrs(&list) == 0 ? list : nullptr);
}

bool ListFromLinkEntries(std::vector<NetworkInterface>& interfaces)
{
    const InterfaceList owner = OpenInterfaceList();
    if (!owner)
        return false;
    const ifaddrs* const list = owner.get();
    std::vector<NetworkInterface> found;
    // The link-level entries come first, one per interface in index order;
    // an interface seen only with network addresses follows them.
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr)
            continue;
        const std::string name = entry->ifa_name;
        const bool known = std::any_of(found.begin(), found.end(), [&](const NetworkInterface& i) { return i.name == name; });
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_PACKET && !known) {
            sockaddr_ll link;
            std::memcpy(&link, entry->ifa_addr, sizeof link);
            NetworkInterface item;
            item.name = name;
            item.type = InterfaceTypeOfLinkType(link.sll_hatype);
            const std::size_t length = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
            item.physicalAddress.assign(link.sll_addr, link.sll_addr + length);
            found.push_back(std::move(item));
        } else if (!known) {
            NetworkInterface item;
            if (ReadInterfaceFolder(SYSTEM_FOLDER, name, item))
                found.push_back(std::move(item));
        }
    }
    interfaces.insert(interfaces.end(), found.begin(), found.end());
    return true;
}

bool SystemSource(std::vector<NetworkInterface>& interfaces)
{
    return ListFromLinkEntries(interfaces) || ListNetworkInterfacesIn(SYSTEM_FOLDER, interfaces);
}

std::atomic<NetworkInterfaceSource> installedSource{nullptr};

} // namespace

std::uint32_t InterfaceTypeOfLinkType(std::uint32_t linkType)
{
    switch (linkType) {
    case ARPHRD_ETHER:
    case ARPHRD_EETHER:
        return 6; // ethernetCsmacd
    case ARPHRD_LOOPBACK:
        return 24; // softwareLoopback
    case ARPHRD_PPP:
        return 23; // ppp
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return 71; // ieee80211
    case ARPHRD_INFINIBAND:
        return 199; // infiniband
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
        return 28; // slip
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_IP6GRE:
    case ARPHRD_NONE:
        return 131; // tunnel
    default:
        return 1; // other
    }
}

bool ListNetworkInterfacesIn(const std::string& folder, std::vector<NetworkInterface>& interfaces)
{
    struct CloseDirectory {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(folder.c_str()));
    if (!directory)
        return false;
    std::vector<std::pair<std::uint32_t, NetworkInterface>> found;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        NetworkInterface item;
        if (!ReadInterfaceFolder(folder, name, item))
            continue;
        std::uint32_t index = UINT32_MAX;
        ReadNumber(FirstLine(folder + "/" + name + "/ifindex"), index);
        found.emplace_back(index, std::move(item));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    for (auto& [index, item] : found)
        interfaces.push_back(std::move(item));
    return true;
}

bool ListNetworkInterfaces(std::vector<NetworkInterface>& interfaces) { return SystemSource(interfaces); }

NetworkInterfaceSource SetNetworkInterfaceSource(NetworkInterfaceSource source)
{
    return installedSource.exchange(source, std::memory_order_acq_rel);
}

bool ListInstalledNetworkInterfaces(std::vector<NetworkInterface>& interfaces)
{
    const NetworkInterfaceSource source = installedSource.load(std::memory_order_acquire);
    return source != nullptr ? source(interfaces) : SystemSource(interfaces);
}

bool ListInterfaceAddresses(std::vector<std::uint32_t>& addresses)
{
    const InterfaceList owner = OpenInterfaceList();
    if (!owner)
        return false;
    const ifaddrs* const list = owner.get();
    std::vector<std::uint32_t> found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in address;
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        if (std::find(found.begin(), found.end(), address.sin_addr.s_addr) == found.end())
            found.push_back(address.sin_addr.s_addr);
    }
    addresses.insert(addresses.end(), found.begin(), found.end());
    return true;
}

} // namespace Platform
