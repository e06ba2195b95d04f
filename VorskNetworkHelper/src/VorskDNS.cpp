#include <VorskNetworkHelper/VorskDNS.h>
#include <VorskNetworkHelper/VorskIP.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <Platform/HostResolver.h>
#include <Platform/Utf8.h>

#include <vector>

namespace VorskNetwork {

using Platform::LookupStatus;

void DNS::ThrowError(LookupStatus status)
{
    switch (status) {
    case LookupStatus::NoSuchHost:
        throw NetworkHostNotFoundException();
    case LookupStatus::TryAgain:
    case LookupStatus::Failed:
    case LookupStatus::Interrupted:
        throw NetworkHostFoundException();
    case LookupStatus::FamilyNotSupported:
        throw NetworkInvalidRequestedTypeException();
    default:
        throw NetworkException();
    }
}

void DNS::GetHostByName(const std::string& name, IP& target, int index)
{
    std::vector<std::uint32_t> addresses;
    const LookupStatus status = Platform::CurrentHostResolver().AddressesOf(name, addresses);
    if (status != LookupStatus::Found)
        ThrowError(status);
    if (index < 0 || static_cast<std::size_t>(index) >= addresses.size())
        ThrowError(LookupStatus::OtherError);
    target.m_Address.s_addr = addresses[static_cast<std::size_t>(index)];
}

void DNS::GetHostByName(const std::u16string& name, IP& target, int index)
{
    GetHostByName(Platform::NarrowToUtf8(name), target, index);
}

void DNS::GetNameByIP(const IP& address, std::string& name)
{
    std::string found;
    const LookupStatus status = Platform::CurrentHostResolver().NameOf(address.ToLong(), found);
    if (status != LookupStatus::Found)
        ThrowError(status);
    name = found;
}

void DNS::GetNameByIP(const IP& address, std::u16string& name)
{
    std::string narrow;
    GetNameByIP(address, narrow);
    name.append(Platform::WidenUtf8(narrow));
}

void DNS::GetLocalHost(IP& target)
{
    std::string host;
    GetHostName(host);
    GetHostByName(host, target, 0);
}

void DNS::GetHostName(std::string& name)
{
    std::string found;
    const LookupStatus status = Platform::CurrentHostResolver().LocalHostName(found);
    if (status != LookupStatus::Found)
        ThrowError(status);
    name = found;
}

void DNS::GetHostName(std::u16string& name)
{
    std::string narrow;
    GetHostName(narrow);
    name.append(Platform::WidenUtf8(narrow));
}

} // namespace VorskNetwork
