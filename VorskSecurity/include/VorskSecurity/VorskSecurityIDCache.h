#pragma once
// The one maker of security identifiers: it keeps one shared object per
// identifier for the life of the process, so that account lookups are made
// once and the same user or group is one object wherever it occurs.
//
// Records are indexed three ways: by identifier (SecurityID order), by the
// well-known number they were last made from, and by the (domain, user) key
// of the account name they were last found under. Every record is in all
// three indexes. Creation from bytes, a number or a name holds the cache's
// lock during the lookup; creation from the text form looks up outside it.
// Creation from a base and a relative identifier bypasses the cache.
//
// A machine names the computer that answers lookups (empty: this one).

#include <VorskSecurity/VorskSecurityExport.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace VorskSecurity {

class VORSKSECURITY_EXPORT SecurityIDCache {
public:
    SecurityIDCache() = delete;

    // The identifier of the SID bytes (`size` bytes at `sid`). The SID alone
    // is the key: `machine` is asked only when the identifier is new.
    // SecurityInvalidSID when the bytes form no valid SID.
    static SecurityIDPtr CreateSecurityIDFromPSID(const std::uint8_t* sid, std::size_t size,
                                                  const std::u16string& machine = {});
    // The identifier of a well-known number; SecurityInvalidSID for a
    // number that is not supported.
    static SecurityIDPtr CreateSecurityID(SecurityID::WellKnownSID number);
    // The identifier of the account `name`: the user alone, or the domain, a
    // backslash and the user. The key is (domain, user) as given, the
    // domain being `machine` when the name has none; no case folding.
    // SecurityInvalidUserOrGroup when the account cannot be resolved.
    static SecurityIDPtr CreateSecurityID(const std::u16string& name, const std::u16string& machine);
    // The identifier of the text form (S-1-5-...): always a new object,
    // recorded when no equal identifier is cached yet. SecurityInvalidSID
    // for a malformed text.
    static SecurityIDPtr CreateSecurityIDFromSIDAsString(const std::u16string& text, const std::u16string& machine = {});
    // The base's SID with `relativeId` appended, looked up on `machine`;
    // never cached. SecurityInvalidSID when the base holds no valid SID or
    // already has 8 sub-authorities.
    static SecurityIDPtr CreateSecurityID(const SecurityID& base, std::uint32_t relativeId,
                                          const std::u16string& machine);
    // Empties the cache; identifiers held elsewhere stay valid.
    static void Clear();

private:
    struct Record;
    struct State;
    static State& Cache();
    // The identifiers' order without its exception (see SecurityID).
    static int Compare(const SecurityID& a, const SecurityID& b) noexcept { return a.Compare(b); }
    // Inserts a record for `created` unless an equal identifier is cached;
    // returns the cached record otherwise.
    static Record* Insert(State& state, const SecurityIDPtr& created, std::int32_t number, const std::u16string& domain,
                          const std::u16string& user);
};

} // namespace VorskSecurity
