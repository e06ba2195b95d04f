/*
 * Compares, measures and streams the allowed and denied identity sets of an access record. Each
 * set is sent as a 32-bit count and its identities, allowed before denied, and GetStreamedSize
 * must follow that same form.
 */
#include <Tolvan/SecurityAccess.h>

#include <VorskBase/VorskBinaryStream.h>

#include <algorithm>

namespace Tolvan {

namespace {

void WriteAccessIdentities(Vorsk::BinaryStream& stream, const SecurityAccess::IdentitySet& identities)
{
    stream << static_cast<std::uint32_t>(identities.size());
    for (const VorskSecurity::NetworkID& identity : identities)
        stream << identity;
}

// Inserts each identity as it arrives: a claimed count allocates nothing.
void ReadAccessIdentities(Vorsk::BinaryStream& stream, SecurityAccess::IdentitySet& identities)
{
    std::uint32_t count;
    stream >> count;
    // The hint is the place after the last insertion, which fits identities that arrive in the
    // order the writer iterated its set. A wrong hint costs time, not correctness.
    auto hint = identities.end();
    for (std::uint32_t i = 0; i < count; ++i) {
        VorskSecurity::NetworkID identity;
        stream >> identity;
        hint = std::next(identities.insert(hint, std::move(identity)));
    }
}

} // namespace

bool SecurityAccess::operator==(const SecurityAccess& other) const
{
    return std::ranges::equal(Allowed, other.Allowed) && std::ranges::equal(Denied, other.Denied);
}

std::uint32_t SecurityAccess::GetStreamedSize() const
{
    // The two 4-byte counts, so a record with both sets empty takes 8 bytes.
    std::uint32_t size = 8;
    for (const IdentitySet* identities : {&Allowed, &Denied})
        for (const VorskSecurity::NetworkID& identity : *identities)
            size += identity.GetStreamedSize();
    return size;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SecurityAccess& access)
{
    WriteAccessIdentities(stream, access.Allowed);
    WriteAccessIdentities(stream, access.Denied);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SecurityAccess& access)
{
    // The reader only inserts, so identities held before would otherwise remain among the new
    // ones.
    access.Allowed.clear();
    access.Denied.clear();
    ReadAccessIdentities(stream, access.Allowed);
    ReadAccessIdentities(stream, access.Denied);
    return stream;
}

} // namespace Tolvan
