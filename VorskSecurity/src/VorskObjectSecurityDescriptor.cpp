/*
 * Keeps two sets of network identities, allowed and denied, and answers whether an identity or a
 * group of identities has access. Adding an entry moves the identity to the chosen set, and both
 * checks let a denial outweigh an allowance. The stream operators store the allowed set and then
 * the denied set, and reading replaces both sets of the target.
 */
#include <VorskSecurity/VorskObjectSecurityDescriptor.h>

#include <VorskBase/VorskBinaryStream.h>

#include <algorithm>

namespace VorskSecurity {

ObjectSecurityDescriptor::~ObjectSecurityDescriptor() = default;

void ObjectSecurityDescriptor::AddAccessControlEntry(const NetworkID& identity, AccessType type)
{
    if (type == Allowed) {
        // Erasing from the other set first keeps an identity in one set at a time, so the latest
        // entry replaces an earlier opposite one.
        m_Denied.erase(identity);
        m_Allowed.insert(identity);
    } else {
        m_Allowed.erase(identity);
        m_Denied.insert(identity);
    }
}

void ObjectSecurityDescriptor::RemoveAccessControlEntry(const NetworkID& identity)
{
    m_Allowed.erase(identity);
    m_Denied.erase(identity);
}

void ObjectSecurityDescriptor::ClearAccessControlEntry()
{
    m_Allowed.clear();
    m_Denied.clear();
}

bool ObjectSecurityDescriptor::IsAllowed(const NetworkID& identity) const
{
    // Both sets are tested because reading from a stream fills them directly and may put one
    // identity in both; it then counts as denied.
    return !m_Denied.contains(identity) && m_Allowed.contains(identity);
}

bool ObjectSecurityDescriptor::IsAllowed(const std::vector<NetworkID>& identities) const
{
    // Without denials the first allowed identity decides.
    if (m_Denied.empty())
        return std::any_of(identities.begin(), identities.end(),
                           [this](const NetworkID& identity) { return m_Allowed.contains(identity); });
    // An allowed identity cannot end the loop, since a later one may be denied. With A allowed and
    // B denied, the list {A, B} gives false.
    bool allowed = false;
    for (const NetworkID& identity : identities) {
        if (m_Denied.contains(identity))
            return false;
        allowed = allowed || m_Allowed.contains(identity);
    }
    return allowed;
}

namespace DescriptorDetail {

void ReadSet(Vorsk::BinaryStream& stream, ObjectSecurityDescriptor::NetworkIDSet& set)
{
    set.clear();
    std::uint32_t count;
    stream >> count;
    // The count is only a claim: identities are inserted as they arrive.
    for (std::uint32_t i = 0; i < count; ++i) {
        // A fresh object for each round, since the previous one was moved into the set.
        NetworkID identity;
        stream >> identity;
        set.insert(std::move(identity));
    }
}

void WriteSet(Vorsk::BinaryStream& stream, const ObjectSecurityDescriptor::NetworkIDSet& set)
{
    stream << static_cast<std::uint32_t>(set.size());
    for (const NetworkID& identity : set)
        stream << identity;
}

} // namespace DescriptorDetail

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ObjectSecurityDescriptor& descriptor)
{
    DescriptorDetail::WriteSet(stream, descriptor.GetAllowedList());
    DescriptorDetail::WriteSet(stream, descriptor.GetDeniedList());
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ObjectSecurityDescriptor& descriptor)
{
    DescriptorDetail::ReadSet(stream, descriptor.m_Allowed);
    DescriptorDetail::ReadSet(stream, descriptor.m_Denied);
    return stream;
}

} // namespace VorskSecurity
