#include <VorskNetworkHelper/VorskDNS.h>
#include <VorskNetworkHelper/VorskIP.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <VorskMem/VorskCriticalSection.h>

#include <Platform/Utf8.h>

#include <arpa/inet.h>

#include <cstdio>

namespace VorskNetwork {

namespace {

// Guards the machine's address: every GetMyIP takes it.
VorskThread::CriticalSection myIPLock;
IP myIP;

// The address word read least significant byte first, byte 0 being the
// first in memory, whatever the processor's byte order.
std::uint32_t StoredOrder(const in_addr& address)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

IP::IP() = default;

IP::IP(const std::string& name) : m_Name(Platform::WidenUtf8(name)) { DNS::GetHostByName(name, *this, 0); }

IP::IP(const std::u16string& name) : m_Name(name) { DNS::GetHostByName(name, *this, 0); }

IP::IP(std::uint32_t address) { m_Address.s_addr = htonl(address); }

IP::~IP() = default;

bool IP::operator<(const IP& other) const { return StoredOrder(m_Address) < StoredOrder(other.m_Address); }

std::string IP::ToString() const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&m_Address.s_addr);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::u16string IP::ToWString() const
{
    const std::string text = ToString();
    return std::u16string(text.begin(), text.end());
}

bool IP::SetNextAddressByName()
{
    if (m_Name.empty())
        return false;
    ++m_Index;
    try {
        DNS::GetHostByName(m_Name, *this, static_cast<int>(m_Index));
    } catch (const NetworkException&) {
        return false;
    }
    return true;
}

const IP& IP::GetMyIP()
{
    VorskThread::CriticalSectionLock lock(myIPLock);
    if (myIP.m_Address.s_addr == 0)
        DNS::GetLocalHost(myIP);
    return myIP;
}

} // namespace VorskNetwork
