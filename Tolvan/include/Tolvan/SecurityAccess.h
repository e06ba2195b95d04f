#pragma once
// Who may read one document: the identities allowed and the identities
// denied. A crawler fills it from the document's access list (or the mail
// store's rights); it travels inside the document and its stream form, and
// the index keeps it per document and builds its per-user result filters
// from it. Documents name it Document::SecurityAccess.
//
// Each set holds an identity once, in the identities' order; two values
// are equal when their sets hold equal identities pair by pair.
//
// Stream form: the u32 count of Allowed and its identities, then the u32
// count of Denied and its identities, each identity in NetworkID's form.
// The reader empties both sets first and inserts the identities as they
// arrive (an identity listed twice is kept once); when the data ends early
// it throws BinaryStreamGetEOFException and the sets keep what was read.

#include <Tolvan/TolvanExport.h>

#include <VorskSecurity/VorskNetworkID.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <set>

namespace Tolvan {

struct TOLVAN_EXPORT SecurityAccess {
    using IdentitySet = std::set<VorskSecurity::NetworkID>;

    bool operator==(const SecurityAccess& other) const;

    // The bytes of the stream form.
    std::uint32_t GetStreamedSize() const;

    IdentitySet Allowed;
    IdentitySet Denied;
};

TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SecurityAccess& access);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SecurityAccess& access);

} // namespace Tolvan
