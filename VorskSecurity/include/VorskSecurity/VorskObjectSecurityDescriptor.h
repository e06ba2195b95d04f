#pragma once
// Who may and who may not see an object: ordered sets of allowed and of
// denied network identities. Access needs one allowed identity and no
// denied one; denial always wins, and absence from both sets grants
// nothing. Through AddAccessControlEntry an identity is never in both sets.
//
// Binary form (little-endian): u32 count of allowed identities, the
// identities in set order, u32 count of denied identities, the identities.

#include <VorskSecurity/VorskSecurityExport.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <set>
#include <vector>

namespace VorskSecurity {

class VORSKSECURITY_EXPORT ObjectSecurityDescriptor : public Vorsk::RefCounted {
public:
    enum AccessType : std::int32_t {
        Denied = 1,
        Allowed = 2,
    };
    using NetworkIDSet = std::set<NetworkID>;

    ObjectSecurityDescriptor() = default;
    ~ObjectSecurityDescriptor() override;

    // Allowed: out of the denied set, into the allowed set; any other type:
    // the other way round.
    void AddAccessControlEntry(const NetworkID& identity, AccessType type);
    // Out of both sets.
    void RemoveAccessControlEntry(const NetworkID& identity);
    void ClearAccessControlEntry();

    const NetworkIDSet& GetAllowedList() const noexcept { return m_Allowed; }
    const NetworkIDSet& GetDeniedList() const noexcept { return m_Denied; }

    // Denied when denied, else allowed exactly when allowed.
    bool IsAllowed(const NetworkID& identity) const;
    // The identities of a user and the user's groups: not allowed when the
    // vector is empty or any of them is denied; allowed when one of them is
    // allowed.
    bool IsAllowed(const std::vector<NetworkID>& identities) const;

private:
    friend VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                ObjectSecurityDescriptor& descriptor);

    NetworkIDSet m_Allowed;
    NetworkIDSet m_Denied;
};

// The binary form above. The reader empties each set before reading it and
// inserts identities as they arrive (equivalent ones collapse); it does not
// check that an identity is in one set only.
VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                     const ObjectSecurityDescriptor& descriptor);
VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ObjectSecurityDescriptor& descriptor);

} // namespace VorskSecurity
