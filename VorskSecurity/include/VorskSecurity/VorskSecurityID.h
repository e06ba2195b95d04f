#pragma once
// One security identifier (SID) with the account name, domain and kind that
// a lookup on some machine found for it.
//
// Users and groups everywhere in the server are SecurityIDs: in the
// identities a pipe client declares, in the access rights of every
// indexed document, in the allowed and denied sets of descriptors. An
// identifier is shared by counted reference and never changed once handed
// out. Apart from the empty one (to be read from a stream), identifiers are
// made only by SecurityIDCache, which shares one object per identifier.
//
// Names and domains are lower-cased. Identifiers compare by SID bytes
// (shorter first, then byte by byte); the groups of the built-in domain
// (S-1-5-32-...) exist separately on every machine, so two of them with the
// same bytes are told apart by their domain as well.
//
// Binary form (little-endian), stored in index files and sent in the pipe
// handshake:
//   name     string (u16 length, or 0xFFFF and a u32 length; UTF-16 units)
//   domain   string, the same way
//   type     u32, the SIDType
//   size     u16, the number of SID bytes (0: empty)
//   1        one byte, read and ignored
//   SID      `size` bytes

#include <VorskSecurity/VorskSecurityExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace VorskSecurity {

class SecurityID;
class SecurityIDCache;

using SecurityIDPtr = Vorsk::SmartPtrToConst<SecurityID>;
// An identity list: the identifiers of a user and of the user's groups.
using SecurityIDList = Vorsk::RefCountVector<SecurityID, SecurityIDPtr>;

class VORSKSECURITY_EXPORT SecurityID : public Vorsk::RefCounted {
public:
    // The kind of account, numbered from the lookup's answer minus one.
    enum SIDType : std::int32_t {
        User = 0,
        Group = 1,
        Domain = 2,
        Alias = 3,  // a group of one machine
        WellKnownGroup = 4,
        DeletedAccount = 5,
        Invalid = 6,  // nobody maps the SID; also an identifier never looked up
        Unknown = 7,
        Computer = 8,
        LookupFailed = 9,  // the lookup failed for another reason (an unreachable machine)
    };

    // The identifiers that can be made by number.
    enum WellKnownSID : std::int32_t {
        Null = 0,                // S-1-0-0
        World = 1,               // S-1-1-0
        Local = 2,               // S-1-2-0
        CreatorOwner = 3,        // S-1-3-0
        CreatorGroup = 4,        // S-1-3-1
        CreatorOwnerServer = 5,  // S-1-3-2
        CreatorGroupServer = 6,  // S-1-3-3
        NTAuthority = 7,         // S-1-5
        Dialup = 8,              // S-1-5-1
        Network = 9,             // S-1-5-2
        Batch = 10,              // S-1-5-3
        Interactive = 11,        // S-1-5-4
        Service = 12,            // S-1-5-6
        Anonymous = 13,          // S-1-5-7
        Proxy = 14,              // S-1-5-8
        Self = 16,               // S-1-5-10
        AuthenticatedUser = 17,  // S-1-5-11
        RestrictedCode = 18,     // S-1-5-12
        TerminalServer = 19,     // S-1-5-13
        LocalSystem = 22,        // S-1-5-18
        BuiltinAdministrators = 26,                  // S-1-5-32-544
        BuiltinUsers = 27,                           // S-1-5-32-545
        BuiltinGuests = 28,                          // S-1-5-32-546
        BuiltinPowerUsers = 29,                      // S-1-5-32-547
        BuiltinAccountOperators = 30,                // S-1-5-32-548
        BuiltinSystemOperators = 31,                 // S-1-5-32-549
        BuiltinPrintOperators = 32,                  // S-1-5-32-550
        BuiltinBackupOperators = 33,                 // S-1-5-32-551
        BuiltinReplicator = 34,                      // S-1-5-32-552
        BuiltinPreWindows2000CompatibleAccess = 35,  // S-1-5-32-554
    };

    // The last byte of the identifier authority.
    enum SIDAuthority : std::uint8_t {
        NullAuthority = 0,
        WorldAuthority = 1,
        LocalAuthority = 2,
        CreatorAuthority = 3,
        NTAuthorityValue = 5,
    };

    // The largest SID in bytes.
    static constexpr std::uint16_t m_sMaxSIDSize = 68;

    // An empty identifier: no name, domain or SID, type Invalid.
    SecurityID();
    ~SecurityID() override;

    const std::u16string& GetName() const noexcept { return m_Name; }
    const std::u16string& GetDomain() const noexcept { return m_Domain; }
    SIDType GetType() const noexcept { return m_Type; }
    // The SID bytes; null when empty.
    const std::uint8_t* GetBuffer() const noexcept { return m_SID.get(); }
    std::uint16_t GetSize() const noexcept { return m_Size; }
    bool Empty() const noexcept { return m_Size == 0; }
    // False for Invalid and DeletedAccount (LookupFailed counts as valid).
    bool IsValid() const noexcept { return m_Type != Invalid && m_Type != DeletedAccount; }
    // Whether the bytes form one valid SID (revision 1, at most 8
    // sub-authorities, size 8 + 4n).
    bool HasValidSID() const noexcept;

    // Forgets everything: an empty identifier of type Invalid.
    void Clear();

    // SecurityInvalidSID when the SID is missing or invalid (and, for the
    // first sub-authority, when it has none).
    SIDAuthority GetAuthority() const;
    std::uint32_t GetFirstSubAuthority() const;

    // Equal sizes and bytes; for the built-in domain, equal domains too.
    // Equal bytes that form no valid SID with a sub-authority raise
    // SecurityInvalidSID.
    bool operator==(const SecurityID& other) const;
    bool operator!=(const SecurityID& other) const { return !(*this == other); }
    // Size, then the bytes, then (built-in domain) the domains.
    bool operator<(const SecurityID& other) const;

    // "S-1-<authority>-<sub>-...": the authority in decimal when its two high
    // bytes are zero, else "0x" and twelve upper-case hexadecimal digits.
    // SecurityInvalidSID without a valid SID.
    void AsString(std::string& text) const;
    void AsString(std::u16string& text) const;

    std::uint32_t GetStreamedSize() const;

    // The first identifier of type User in the list; empty when none.
    static SecurityIDPtr GetUserSID(const SecurityIDList& identities);

    // This computer's name, lower-cased; filled on first use.
    static const std::u16string& GetComputerName();

private:
    friend class SecurityIDCache;
    friend VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SecurityID& identifier);

    // A copy starts with no holder.
    SecurityID(const SecurityID& other);
    SecurityID& operator=(const SecurityID& other);

    // From SID bytes, looked up on `machine` (empty: this computer).
    SecurityID(const std::uint8_t* sid, std::size_t size, const std::u16string& machine);
    // The base's SID with `relativeId` appended, looked up on `machine`.
    SecurityID(const SecurityID& base, std::uint32_t relativeId, const std::u16string& machine);
    explicit SecurityID(WellKnownSID number);
    // The account `name` ("user" or "domain\user") resolved on `machine`.
    SecurityID(const std::u16string& name, const std::u16string& machine);

    // Looks up name, domain and type on `machine`; SecurityInvalidSID when
    // the SID is not valid, otherwise never throws.
    void RetrieveNameAndDomain(const std::u16string& machine);
    void SetWellKnownSID(WellKnownSID number);
    void SetFromName(const std::u16string& name, const std::u16string& machine);
    void SetFromString(const std::u16string& text, const std::u16string& machine);
    void SetBytes(const std::uint8_t* sid, std::size_t size);

    // The order of operator< without its exception: equal bytes that form
    // no valid SID with a sub-authority are equivalent. <0, 0 or >0.
    int Compare(const SecurityID& other) const noexcept;
    // Whether the SID is valid with a first sub-authority of 32.
    bool IsBuiltinDomain() const noexcept;
    void CheckValidWithSubAuthority() const;

    std::u16string m_Name;
    std::u16string m_Domain;
    std::unique_ptr<std::uint8_t[]> m_SID;
    SIDType m_Type = Invalid;
    std::uint16_t m_Size = 0;
};

// The binary form above. The reader replaces what the identifier held and
// makes no lookup; a stream that ends inside it raises the stream's
// end-of-data exception.
VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SecurityID& identifier);
VORSKSECURITY_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SecurityID& identifier);

} // namespace VorskSecurity
