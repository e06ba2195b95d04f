/*
 * Implements an identity that is either a security identifier, with a second identifier for the
 * machine where needed, or a group on an Exchange server. The Exchange flag decides which set of
 * members counts, and comparison, sizing and streaming all branch on it first. The size
 * calculation and the two stream operators describe one layout, so they must change together.
 */
#include <VorskSecurity/VorskNetworkID.h>

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

namespace VorskSecurity {

namespace NetworkIDDetail {

// Identifiers that may be absent: none first, two absent ones equivalent.
// Returns <0, 0 or >0 by the identifiers' order.
int CompareOptional(const SecurityIDPtr& a, const SecurityIDPtr& b)
{
    // An absent identifier counts as 0 and a present one as 1, so absent against present gives -1.
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    if (*a == *b)
        return 0;
    return *a < *b ? -1 : 1;
}

// Two bytes a character plus 2 more, or 6 more from 0xFFFF characters on: "abc" counts 8.
std::uint32_t StreamedStringSize(const std::u16string& text)
{
    return static_cast<std::uint32_t>(2 * text.size() + (text.size() < 0xFFFF ? 2 : 6));
}

} // namespace NetworkIDDetail

NetworkID::NetworkID(const SecurityIDPtr& identifier, const std::u16string& machine) : m_SID(identifier)
{
    if (!identifier)
        throw SecurityInvalidSID();
    // Builtin groups such as Administrators have the same identifier on every Windows machine, so
    // only these need the machine's identifier to tell them apart. Others return here with it
    // unset.
    if (identifier->GetFirstSubAuthority() != Platform::SID_BUILTIN_DOMAIN)
        return;
    if (machine.empty())
        throw SecurityInvalidSID();
    try {
        // The plain machine name is tried first, then the name with a dollar sign, the form
        // computer accounts take. Only a failed name lookup leads to the second try; other
        // exceptions pass through.
        m_ServerSID = SecurityIDCache::CreateSecurityID(machine, machine);
    } catch (const SecurityInvalidUserOrGroup&) {
        try {
            m_ServerSID = SecurityIDCache::CreateSecurityID(machine + u"$", machine);
        } catch (const SecurityInvalidUserOrGroup&) {
            throw SecurityInvalidSID();
        }
    }
}

// Lower-casing here lets the comparisons use plain string equality and still ignore case.
NetworkID::NetworkID(const std::u16string& group, const std::u16string& server)
    : m_ExchangeServer(Vorsk::ToLower(server)), m_ExchangeGroup(Vorsk::ToLower(group)), m_IsExchange(true)
{
}

bool NetworkID::IsLocalGroup() const noexcept
{
    return m_ServerSID || (m_SID && m_SID->GetType() == SecurityID::Alias);
}

bool NetworkID::operator==(const NetworkID& other) const
{
    if (m_IsExchange != other.m_IsExchange)
        return false;
    if (m_IsExchange)
        return m_ExchangeServer == other.m_ExchangeServer && m_ExchangeGroup == other.m_ExchangeGroup;
    // Two identities without an identifier are equal whatever their machine identifiers, and
    // operator< treats them the same way.
    if (!m_SID || !other.m_SID)
        return !m_SID && !other.m_SID;
    return *m_SID == *other.m_SID && NetworkIDDetail::CompareOptional(m_ServerSID, other.m_ServerSID) == 0;
}

bool NetworkID::operator<(const NetworkID& other) const
{
    // Exchange identities sort before all others, which keeps the two kinds from interleaving in
    // ordered containers.
    if (m_IsExchange != other.m_IsExchange)
        return m_IsExchange;
    if (m_IsExchange) {
        if (m_ExchangeServer != other.m_ExchangeServer)
            return m_ExchangeServer < other.m_ExchangeServer;
        return m_ExchangeGroup < other.m_ExchangeGroup;
    }
    if (!m_SID || !other.m_SID)
        return !m_SID && other.m_SID;
    if (const int identifiers = NetworkIDDetail::CompareOptional(m_SID, other.m_SID); identifiers != 0)
        return identifiers < 0;
    return NetworkIDDetail::CompareOptional(m_ServerSID, other.m_ServerSID) < 0;
}

// Must match what operator<< writes: one kind byte for Exchange, or a kind byte and two presence
// bytes otherwise. Server "srv" with group "staff" gives 1 + 8 + 12 = 21.
std::uint32_t NetworkID::GetStreamedSize() const
{
    if (m_IsExchange)
        return 1 + NetworkIDDetail::StreamedStringSize(m_ExchangeServer) +
               NetworkIDDetail::StreamedStringSize(m_ExchangeGroup);
    return 3 + (m_SID ? m_SID->GetStreamedSize() : 0) + (m_ServerSID ? m_ServerSID->GetStreamedSize() : 0);
}

// Appends to what is there. If one identifier is refused the exception passes on, and the
// identities converted before it stay in the vector.
void NetworkID::ConvertSIDsToNetworkIDs(const SecurityIDList& list, std::vector<NetworkID>& identities,
                                        const std::u16string& machine)
{
    identities.reserve(identities.size() + list.size());
    for (const SecurityIDPtr& identifier : list)
        identities.emplace_back(identifier, machine);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const NetworkID& identity)
{
    if (identity.IsExchangeNetworkID())
        return stream << std::uint8_t{1} << identity.GetExchangeServer() << identity.GetExchangeGroup();
    stream << std::uint8_t{0} << static_cast<std::uint8_t>(identity.GetSIDSP() ? 1 : 0)
           << static_cast<std::uint8_t>(identity.GetServerSIDSP() ? 1 : 0);
    if (identity.GetSIDSP())
        stream << *identity.GetSIDSP();
    if (identity.GetServerSIDSP())
        stream << *identity.GetServerSIDSP();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, NetworkID& identity)
{
    // Every member is reset first, so an object being reused keeps nothing of its former kind.
    identity.m_ExchangeServer.clear();
    identity.m_ExchangeGroup.clear();
    identity.m_SID.Reset();
    identity.m_ServerSID.Reset();
    std::uint8_t flag;
    stream >> flag;
    identity.m_IsExchange = flag != 0;
    if (identity.m_IsExchange)
        return stream >> identity.m_ExchangeServer >> identity.m_ExchangeGroup;
    std::uint8_t hasIdentifier, hasMachine;
    // Both presence bytes come before either identifier, as the writer puts them.
    stream >> hasIdentifier >> hasMachine;
    const auto readIdentifier = [&stream](SecurityIDPtr& target) {
        Vorsk::SmartPtr<SecurityID> identifier(new SecurityID);
        stream >> *identifier;
        // Assigned only after the read, so a read that throws leaves the target null.
        target = identifier;
    };
    if (hasIdentifier != 0)
        readIdentifier(identity.m_SID);
    if (hasMachine != 0)
        readIdentifier(identity.m_ServerSID);
    return stream;
}

} // namespace VorskSecurity
