#pragma once
// A user or group named so that it means the same on every machine: the
// element of every access-rights set, of descriptors, of the index's
// security lists and of the identity block of the pipe handshake.
//
// Two kinds:
//   - a SID identity: an identifier and, for a group of the built-in domain
//     (S-1-5-32-...: a group every machine has of its own), the identifier
//     of the machine that owns the group;
//   - a mail-server identity: a group of a mail server, by server and group
//     name (lower-cased).
//
// Order (the key order of every set of identities): mail-server identities
// first, by server then group; SID identities by identifier, then by
// machine identifier (none first). SID identities holding no identifier
// (placeholders, or read from hostile data) are equal to each other and
// sort before every other SID identity.
//
// Binary form: a byte 1 for a mail-server identity, then the server and the
// group as strings; or a byte 0, a byte telling whether an identifier
// follows, a byte telling whether a machine identifier follows, then each
// identifier present in the form of SecurityID.

#include <VorskSecurity/VorskSecurityExport.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskSecurity {

class VORSKSECURITY_EXPORT NetworkID {
public:
    // An empty SID identity: no identifier.
    NetworkID() = default;
    // The SID identity of `identifier` as seen from `machine`. For a group
    // of the built-in domain the machine's identifier is looked up (the
    // account named like the machine, else machine + "$"); an empty machine
    // or a machine whose account is not found raises SecurityInvalidSID, as
    // does an identifier without a valid SID or without sub-authorities.
    NetworkID(const SecurityIDPtr& identifier, const std::u16string& machine);
    // A mail-server identity (note the order: group first). Both names are
    // lower-cased.
    NetworkID(const std::u16string& group, const std::u16string& server);

    const std::u16string& GetExchangeServer() const noexcept { return m_ExchangeServer; }
    const std::u16string& GetExchangeGroup() const noexcept { return m_ExchangeGroup; }
    bool IsExchangeNetworkID() const noexcept { return m_IsExchange; }
    const SecurityIDPtr& GetSIDSP() const noexcept { return m_SID; }
    const SecurityIDPtr& GetServerSIDSP() const noexcept { return m_ServerSID; }
    // A machine identifier is set, or the identifier is a machine-local
    // group (Alias).
    bool IsLocalGroup() const noexcept;

    bool operator==(const NetworkID& other) const;
    bool operator!=(const NetworkID& other) const { return !(*this == other); }
    bool operator<(const NetworkID& other) const;

    std::uint32_t GetStreamedSize() const;

    // Appends to `identities` the SID identity of every identifier of the
    // list, in order, seen from `machine`. An exception stops it; what was
    // appended stays.
    static void ConvertSIDsToNetworkIDs(const SecurityIDList& list, std::vector<NetworkID>& identities,
                                        const std::u16string& machine);

private:
    friend VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, NetworkID& identity);

    std::u16string m_ExchangeServer;
    std::u16string m_ExchangeGroup;
    SecurityIDPtr m_SID;
    SecurityIDPtr m_ServerSID;
    bool m_IsExchange = false;
};

// The binary form above. The reader makes identifiers of its own (no
// cache, no lookup) that carry the names and types that were written.
VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const NetworkID& identity);
VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, NetworkID& identity);

} // namespace VorskSecurity
