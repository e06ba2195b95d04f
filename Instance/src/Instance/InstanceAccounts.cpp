// The account descriptors: who may administer the instance, and whose
// declared identities count. Both are built from ";"-separated account
// lists of the Global section; the service account and the local
// Administrators group are always in both.

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskNamedPipe.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskSecurity/VorskObjectSecurityDescriptor.h>
#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <algorithm>

namespace Tolvan {

namespace {

// The machine whose built-in groups an account names: this computer for an
// empty name and for the names this computer answers to, which are the only
// machines here.
std::u16string IdentityMachine(const std::u16string& domain)
{
    using VorskWindows::NTNetwork;
    if (domain.empty() || NTNetwork::GetDomainType(domain) == NTNetwork::DOMAIN_TYPE_MACHINE)
        return NTNetwork::GetLocalComputerName();
    return domain;
}

// The uid of a user identifier S-1-22-1-<uid>.
bool UidOfUserIdentifier(const VorskSecurity::SecurityID& identifier, std::uint32_t& uid)
{
    if (!identifier.HasValidSID())
        return false;
    const std::uint8_t* sid = identifier.GetBuffer();
    if (Platform::SidAuthority(sid) != Platform::SID_AUTHORITY_UNIX || Platform::SidSubAuthorityCount(sid) != 2 ||
        Platform::SidSubAuthority(sid, 0) != Platform::SID_UNIX_USER)
        return false;
    uid = Platform::SidSubAuthority(sid, 1);
    return true;
}

bool IsGroupIdentifier(const VorskSecurity::SecurityID& identifier)
{
    using VorskSecurity::SecurityID;
    const SecurityID::SIDType type = identifier.GetType();
    return type == SecurityID::Group || type == SecurityID::Alias || type == SecurityID::WellKnownGroup;
}

// The uids of the users a descriptor allows and of the members of the
// groups it allows. A group this computer cannot list adds nobody.
std::vector<std::uint32_t> AllowedUids(const VorskSecurity::ObjectSecurityDescriptor& descriptor)
{
    std::vector<std::uint32_t> uids;
    for (const VorskSecurity::NetworkID& identity : descriptor.GetAllowedList()) {
        const VorskSecurity::SecurityIDPtr& identifier = identity.GetSIDSP();
        if (identity.IsExchangeNetworkID() || !identifier)
            continue;
        std::uint32_t uid = 0;
        if (UidOfUserIdentifier(*identifier, uid)) {
            uids.push_back(uid);
            continue;
        }
        if (!IsGroupIdentifier(*identifier) || identifier->GetName().empty())
            continue;
        VorskSecurity::SecurityIDList members;
        try {
            VorskWindows::NTNetwork::GetMembersForLocalGroup(u"", identifier->GetName(), members);
        } catch (const VorskWindows::WindowsException&) {
            continue;
        }
        for (const VorskSecurity::SecurityIDPtr& member : members) {
            if (member && UidOfUserIdentifier(*member, uid))
                uids.push_back(uid);
        }
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

} // namespace

void Instance::InitializeSecurity()
{
    const ConstSectionPtr global = GlobalSection();
    SetAdministratorsDescriptor(
        GetSecurityDescriptor(global->GetConstValue(ConfigHelpers::ADMINISTRATORS_NAME)->AsWString()));
    SetImpersonatorsDescriptor(
        GetSecurityDescriptor(global->GetConstValue(ConfigHelpers::IMPERSONATORS_NAME)->AsWString()));
}

void Instance::SetAdministratorsDescriptor(const DescriptorPtr& descriptor)
{
    std::lock_guard<std::mutex> hold(m_DescriptorsLock);
    m_Administrators = descriptor;
}

void Instance::SetImpersonatorsDescriptor(const DescriptorPtr& descriptor)
{
    {
        std::lock_guard<std::mutex> hold(m_DescriptorsLock);
        m_Impersonators = descriptor;
    }
    VorskWindows::ServerNamedPipe::SetAuthorisedImpersonators(AllowedUids(*descriptor));
}

Instance::DescriptorPtr Instance::AdministratorsDescriptor() const
{
    std::lock_guard<std::mutex> hold(m_DescriptorsLock);
    return m_Administrators;
}

Instance::DescriptorPtr Instance::ImpersonatorsDescriptor() const
{
    std::lock_guard<std::mutex> hold(m_DescriptorsLock);
    return m_Impersonators;
}

Instance::DescriptorPtr Instance::GetSecurityDescriptor(const std::u16string& accounts) const
{
    using VorskSecurity::ObjectSecurityDescriptor;
    DescriptorPtr descriptor(new ObjectSecurityDescriptor);
    // Empty pieces are skipped; the pieces are not trimmed here (the
    // account conversion trims its parts).
    std::size_t begin = 0;
    while (begin <= accounts.size()) {
        std::size_t end = accounts.find(ConfigHelpers::SEPARATOR, begin);
        if (end == std::u16string::npos)
            end = accounts.size();
        if (end > begin) {
            VorskSecurity::NetworkID identity;
            if (ConvertUserInfoInNetworkID(accounts.substr(begin, end - begin), identity))
                descriptor->AddAccessControlEntry(identity, ObjectSecurityDescriptor::Allowed);
        }
        begin = end + ConfigHelpers::SEPARATOR.size();
    }

    const std::u16string& computer = VorskWindows::NTNetwork::GetLocalComputerName();
    using VorskSecurity::NetworkSecurity;
    const VorskSecurity::NetworkID service(
        NetworkSecurity::GetUserSID(*NetworkSecurity::GetCurrentProcessUserToken()), computer);
    if (!descriptor->IsAllowed(service))
        descriptor->AddAccessControlEntry(service, ObjectSecurityDescriptor::Allowed);
    const VorskSecurity::NetworkID administrators(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::BuiltinAdministrators), computer);
    if (!descriptor->IsAllowed(administrators))
        descriptor->AddAccessControlEntry(administrators, ObjectSecurityDescriptor::Allowed);
    return descriptor;
}

bool Instance::ConvertUserInfoInNetworkID(const std::u16string& account, VorskSecurity::NetworkID& identity) const
{
    std::u16string user;
    std::u16string domain;
    try {
        ConfigHelpers::StringToUserDomain(account, user, domain);
    } catch (const ConfigHelpers::InvalidConversionException&) {
        AddToSystemLog(Message(InstanceMsg::INVALID_DOMAIN_OR_USER, __LINE__, account), Severity::ERROR);
        return false;
    }
    if (ConvertSIDInNetworkID(domain, user, identity) || ConvertDomainUserInNetworkID(domain, user, identity))
        return true;
    // The account as it was written: an account without a domain is shown
    // without the backslash.
    const std::u16string shown = domain.empty() ? user : domain + ConfigHelpers::BACKSLASH + user;
    AddToSystemLog(Message(InstanceMsg::INVALID_DOMAIN_OR_USER, __LINE__, shown), Severity::ERROR);
    return false;
}

bool Instance::ConvertSIDInNetworkID(const std::u16string& domain, const std::u16string& user,
                                     VorskSecurity::NetworkID& identity) const
{
    try {
        const VorskSecurity::SecurityIDPtr identifier =
            VorskSecurity::SecurityIDCache::CreateSecurityIDFromSIDAsString(user, domain);
        identity = VorskSecurity::NetworkID(identifier, IdentityMachine(domain));
        return true;
    } catch (const VorskSecurity::SecurityException&) {
        return false;
    }
}

bool Instance::ConvertDomainUserInNetworkID(const std::u16string& domain, const std::u16string& user,
                                            VorskSecurity::NetworkID& identity) const
{
    using VorskWindows::NTNetwork;
    try {
        VorskSecurity::SecurityIDPtr identifier;
        switch (NTNetwork::GetDomainType(domain)) {
        case NTNetwork::DOMAIN_TYPE_MACHINE:
            identifier = VorskSecurity::SecurityIDCache::CreateSecurityID(user, domain);
            break;
        case NTNetwork::DOMAIN_TYPE_DOMAIN:
            identifier =
                VorskSecurity::SecurityIDCache::CreateSecurityID(domain + ConfigHelpers::BACKSLASH + user, u"");
            break;
        default:
            return false;
        }
        identity = VorskSecurity::NetworkID(identifier, IdentityMachine(domain));
        return true;
    } catch (const VorskSecurity::SecurityException&) {
        return false;
    }
}

} // namespace Tolvan
