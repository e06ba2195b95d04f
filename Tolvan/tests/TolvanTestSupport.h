#pragma once
// Helpers shared by the shared-types tests.

#include "VorskTestSupport.h"

#include <VorskSecurity/VorskNetworkID.h>

#include <cstdint>
#include <string>

namespace Tolvan::Testing {

// The identity of the Unix user `uid` (S-1-22-1-uid) or group `gid`
// (S-1-22-2-gid), built from its stream form: no account lookup.
inline VorskSecurity::NetworkID UnixIdentity(std::uint32_t kind, std::uint32_t id)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    // Not a mail-server group; an identifier, no machine identifier.
    stream << std::uint8_t{0} << std::uint8_t{1} << std::uint8_t{0};
    // The identifier: name, domain, type (user 0, group 1), size, a constant
    // byte, then the SID: revision 1, two sub-authorities, authority 22.
    stream << std::u16string(kind == 1 ? u"user" : u"group") << std::u16string(u"unix")
           << std::uint32_t{kind == 1 ? 0u : 1u} << std::uint16_t{16} << std::uint8_t{1};
    const std::uint8_t header[8] = {1, 2, 0, 0, 0, 0, 0, 22};
    stream.Write(header, 8);
    stream << kind << id;
    VorskSecurity::NetworkID identity;
    stream >> identity;
    return identity;
}

inline VorskSecurity::NetworkID UnixUser(std::uint32_t uid)
{
    return UnixIdentity(1, uid);
}

inline VorskSecurity::NetworkID UnixGroup(std::uint32_t gid)
{
    return UnixIdentity(2, gid);
}

} // namespace Tolvan::Testing
