/*
 * Holds a Windows security identifier (SID) as raw bytes with its account name, domain and type,
 * and converts it to and from text and a binary stream. Raw bytes, a base with a relative id, a
 * well-known number, an account name and S-1 text all end in SetBytes followed by
 * RetrieveNameAndDomain, which asks the platform whose bytes they are. Copying and stream reading
 * take over the stored name and type without a lookup. Comparison goes by size, then bytes, then,
 * for builtin SIDs, by domain, because their bytes are the same on different machines.
 */
#include <VorskSecurity/VorskSecurityID.h>

#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/Accounts.h>
#include <Platform/ComputerName.h>
#include <Platform/SecurityIdentifier.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace VorskSecurity {

namespace SecurityIDDetail {

// A row gives the parts from which MakeSid builds the identifier. Row 26, {5, {32, 544}, 2},
// becomes S-1-5-32-544.
struct WellKnownRow {
    std::uint64_t authority;
    std::uint32_t subAuthorities[2];
    // How many of subAuthorities are in use. Row 7 has 0 and yields a SID without sub authorities;
    // the marker 3 cannot be a real length, as the array holds two.
    std::size_t count;
};

// The identifiers of the well-known numbers; a count of 3 marks a number
// that is not supported.
constexpr WellKnownRow WELL_KNOWN_ROWS[] = {
    {0, {0}, 1},           // 0 Null
    {1, {0}, 1},           // 1 World
    {2, {0}, 1},           // 2 Local
    {3, {0}, 1},           // 3 CreatorOwner
    {3, {1}, 1},           // 4 CreatorGroup
    {3, {2}, 1},           // 5 CreatorOwnerServer
    {3, {3}, 1},           // 6 CreatorGroupServer
    {5, {0}, 0},           // 7 NTAuthority
    {5, {1}, 1},           // 8 Dialup
    {5, {2}, 1},           // 9 Network
    {5, {3}, 1},           // 10 Batch
    {5, {4}, 1},           // 11 Interactive
    {5, {6}, 1},           // 12 Service
    {5, {7}, 1},           // 13 Anonymous
    {5, {8}, 1},           // 14 Proxy
    {0, {0}, 3},           // 15
    {5, {10}, 1},          // 16 Self
    {5, {11}, 1},          // 17 AuthenticatedUser
    {5, {12}, 1},          // 18 RestrictedCode
    {5, {13}, 1},          // 19 TerminalServer
    {0, {0}, 3},           // 20
    {0, {0}, 3},           // 21
    {5, {18}, 1},          // 22 LocalSystem
    {0, {0}, 3},           // 23
    {0, {0}, 3},           // 24
    {0, {0}, 3},           // 25
    {5, {32, 544}, 2},     // 26 BuiltinAdministrators
    {5, {32, 545}, 2},     // 27 BuiltinUsers
    {5, {32, 546}, 2},     // 28 BuiltinGuests
    {5, {32, 547}, 2},     // 29 BuiltinPowerUsers
    {5, {32, 548}, 2},     // 30 BuiltinAccountOperators
    {5, {32, 549}, 2},     // 31 BuiltinSystemOperators
    {5, {32, 550}, 2},     // 32 BuiltinPrintOperators
    {5, {32, 551}, 2},     // 33 BuiltinBackupOperators
    {5, {32, 552}, 2},     // 34 BuiltinReplicator
    {5, {32, 554}, 2},     // 35 BuiltinPreWindows2000CompatibleAccess
};

SecurityID::SIDType TypeOfAccount(Platform::AccountType type)
{
    // The platform's account types lie one above SIDType, hence the subtraction; a value outside
    // the range becomes Invalid.
    if (type >= Platform::ACCOUNT_USER && type <= Platform::ACCOUNT_COMPUTER)
        return static_cast<SecurityID::SIDType>(type - 1);
    return SecurityID::Invalid;
}

// The design's decimal reading of a text piece: white space, an optional
// sign, then the leading digits, modulo 2^32; no digits read as 0.
std::uint32_t ReadDecimal(const std::u16string& piece)
{
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == u' ' || (piece[i] >= u'\t' && piece[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-'))
        negative = piece[i++] == u'-';
    // Unsigned arithmetic wraps without undefined behaviour: "4294967297" reads as 1, and "-1" as
    // 4294967295.
    std::uint32_t value = 0;
    for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i)
        value = value * 10 + static_cast<std::uint32_t>(piece[i] - u'0');
    return negative ? 0u - value : value;
}

// The hexadecimal digits at the start of `piece` (after "0x"); their low
// 48 bits.
std::uint64_t ReadHexadecimal(const std::u16string& piece)
{
    std::uint64_t value = 0;
    for (char16_t c : piece) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        value = (value << 4) | digit;
    }
    // An authority has six bytes. Longer input loses its leading digits, first by the shift out of
    // 64 bits and then by this mask.
    return value & 0xFFFFFFFFFFFFull;
}

// Reads the bytes unchecked, so the caller must have made sure that the SID is valid, as AsString
// does.
std::string FormatSID(const std::uint8_t* sid)
{
    std::string text = "S-1-";
    // The authority is stored in bytes 2 to 7, highest first. With the top two zero it fits 32
    // bits and is written in decimal, as the 5 in S-1-5-32-544; otherwise it becomes twelve
    // hexadecimal digits, leading zeros included.
    if (sid[2] == 0 && sid[3] == 0) {
        text += std::to_string(static_cast<std::uint32_t>(Platform::SidAuthority(sid)));
    } else {
        static const char HEX[] = "0123456789ABCDEF";
        text += "0x";
        for (int i = 2; i < 8; ++i) {
            text += HEX[sid[i] >> 4];
            text += HEX[sid[i] & 0xF];
        }
    }
    const std::size_t count = Platform::SidSubAuthorityCount(sid);
    for (std::size_t i = 0; i < count; ++i) {
        text += '-';
        text += std::to_string(Platform::SidSubAuthority(sid, i));
    }
    return text;
}

std::uint32_t StreamedStringSize(const std::u16string& text)
{
    // Two bytes per UTF-16 unit plus a length prefix of 2 bytes, or 6 from 0xFFFF units on. "bob"
    // takes 2 * 3 + 2 = 8 bytes.
    return static_cast<std::uint32_t>(2 * text.size() + (text.size() < 0xFFFF ? 2 : 6));
}

} // namespace SecurityIDDetail

SecurityID::SecurityID() = default;

SecurityID::~SecurityID() = default;

// Goes through the assignment, which makes a separate copy of the byte buffer that each object
// owns alone.
SecurityID::SecurityID(const SecurityID& other) : Vorsk::RefCounted(other)
{
    *this = other;
}

SecurityID& SecurityID::operator=(const SecurityID& other)
{
    // Needed for more than speed: SetBytes frees the old buffer before it copies, so
    // self-assignment would read freed memory.
    if (this == &other)
        return *this;
    m_Name = other.m_Name;
    m_Domain = other.m_Domain;
    m_Type = other.m_Type;
    SetBytes(other.m_SID.get(), other.m_Size);
    return *this;
}

SecurityID::SecurityID(const std::uint8_t* sid, std::size_t size, const std::u16string& machine)
{
    // The size is kept in 16 bits, so a larger one is refused before it could be cut. Whether the
    // bytes form a valid SID is checked afterwards, in RetrieveNameAndDomain.
    if (sid == nullptr || size > 0xFFFF)
        throw SecurityInvalidSID();
    SetBytes(sid, size);
    RetrieveNameAndDomain(machine);
}

SecurityID::SecurityID(const SecurityID& base, std::uint32_t relativeId, const std::u16string& machine)
{
    if (!base.HasValidSID())
        throw SecurityInvalidSID();
    const std::size_t count = Platform::SidSubAuthorityCount(base.m_SID.get());
    // The relative id needs a free slot; a base that already has the maximum would overrun the
    // array below.
    if (count >= Platform::SID_MAX_SUB_AUTHORITIES)
        throw SecurityInvalidSID();
    std::uint32_t subAuthorities[Platform::SID_MAX_SUB_AUTHORITIES];
    for (std::size_t i = 0; i < count; ++i)
        subAuthorities[i] = Platform::SidSubAuthority(base.m_SID.get(), i);
    // The relative id becomes the last sub authority: base S-1-5-32 with 544 gives S-1-5-32-544.
    subAuthorities[count] = relativeId;
    const Platform::SidBytes sid =
        Platform::MakeSid(Platform::SidAuthority(base.m_SID.get()), subAuthorities, count + 1);
    SetBytes(sid.data(), sid.size());
    RetrieveNameAndDomain(machine);
}

SecurityID::SecurityID(WellKnownSID number)
{
    SetWellKnownSID(number);
}

SecurityID::SecurityID(const std::u16string& name, const std::u16string& machine)
{
    SetFromName(name, machine);
}

bool SecurityID::HasValidSID() const noexcept
{
    return Platform::IsValidSid(m_SID.get(), m_Size);
}

void SecurityID::Clear()
{
    m_SID.reset();
    m_Size = 0;
    m_Type = Invalid;
    m_Name.clear();
    m_Domain.clear();
}

// Replaces the buffer with a copy of `sid`, which must not point into the current buffer, as that
// is freed first. Null or size 0 leaves the identifier without bytes.
void SecurityID::SetBytes(const std::uint8_t* sid, std::size_t size)
{
    m_SID.reset();
    m_Size = 0;
    if (sid == nullptr || size == 0)
        return;
    m_SID.reset(new std::uint8_t[size]);
    std::memcpy(m_SID.get(), sid, size);
    // Set after the allocation and copy, so that a failed allocation leaves size 0 with no buffer.
    // The cast relies on a size of at most 0xFFFF.
    m_Size = static_cast<std::uint16_t>(size);
}

SecurityID::SIDAuthority SecurityID::GetAuthority() const
{
    if (!HasValidSID())
        throw SecurityInvalidSID();
    // Byte 7 is the lowest byte of the six-byte authority, for example 5 in S-1-5-18.
    return static_cast<SIDAuthority>(m_SID[7]);
}

std::uint32_t SecurityID::GetFirstSubAuthority() const
{
    CheckValidWithSubAuthority();
    return Platform::SidSubAuthority(m_SID.get(), 0);
}

// Guards code that reads sub authority 0, which a valid SID such as S-1-5 does not have.
void SecurityID::CheckValidWithSubAuthority() const
{
    if (!HasValidSID() || Platform::SidSubAuthorityCount(m_SID.get()) == 0)
        throw SecurityInvalidSID();
}

bool SecurityID::IsBuiltinDomain() const noexcept
{
    return HasValidSID() && Platform::SidSubAuthorityCount(m_SID.get()) > 0 &&
           Platform::SidSubAuthority(m_SID.get(), 0) == Platform::SID_BUILTIN_DOMAIN;
}

bool SecurityID::operator==(const SecurityID& other) const
{
    if (m_Size != other.m_Size)
        return false;
    // Two empty identifiers are equal; returning here also keeps null buffers away from memcmp.
    if (m_Size == 0)
        return true;
    if (std::memcmp(m_SID.get(), other.m_SID.get(), m_Size) != 0)
        return false;
    // Reached with identical bytes, so checking this side covers both. Equal SIDs that are invalid
    // or lack a sub authority throw here instead of comparing equal.
    CheckValidWithSubAuthority();
    // S-1-5-32-544 names the administrators of whichever machine it came from, so two such SIDs
    // are equal only if their domains match too.
    return !IsBuiltinDomain() || m_Domain == other.m_Domain;
}

bool SecurityID::operator<(const SecurityID& other) const
{
    if (m_Size != other.m_Size)
        return m_Size < other.m_Size;
    if (m_Size == 0)
        return false;
    if (const int bytes = std::memcmp(m_SID.get(), other.m_SID.get(), m_Size); bytes != 0)
        return bytes < 0;
    // As in operator==, equal bytes that are invalid or have no sub authority throw; different
    // bytes have been ordered before this point.
    CheckValidWithSubAuthority();
    return IsBuiltinDomain() && m_Domain < other.m_Domain;
}

// The same order as operator<, but as a three-way result and without throwing: equal bytes that
// are not a builtin SID give 0, even where operator< would refuse them. The identifier cache sorts
// by this.
int SecurityID::Compare(const SecurityID& other) const noexcept
{
    if (m_Size != other.m_Size)
        return m_Size < other.m_Size ? -1 : 1;
    if (m_Size == 0)
        return 0;
    if (const int bytes = std::memcmp(m_SID.get(), other.m_SID.get(), m_Size); bytes != 0)
        return bytes;
    if (!IsBuiltinDomain())
        return 0;
    return m_Domain.compare(other.m_Domain);
}

void SecurityID::AsString(std::string& text) const
{
    if (!HasValidSID())
        throw SecurityInvalidSID();
    text = SecurityIDDetail::FormatSID(m_SID.get());
}

void SecurityID::AsString(std::u16string& text) const
{
    std::string narrow;
    AsString(narrow);
    // FormatSID yields plain ASCII, so widening character by character is exact.
    text.assign(narrow.begin(), narrow.end());
}

std::uint32_t SecurityID::GetStreamedSize() const
{
    // The 7 covers the type (4 bytes), the size (2) and the constant byte (1), and must follow
    // operator<<. A 16-byte SID named "bob" with an empty domain takes 7 + 16 + 8 + 2 = 33 bytes.
    return 7u + m_Size + SecurityIDDetail::StreamedStringSize(m_Name) + SecurityIDDetail::StreamedStringSize(m_Domain);
}

// Gives the first identifier of type User, passing over null entries, or a null pointer if there
// is none.
SecurityIDPtr SecurityID::GetUserSID(const SecurityIDList& identities)
{
    for (const SecurityIDPtr& identifier : identities)
        if (identifier && identifier->GetType() == User)
            return identifier;
    return {};
}

const std::u16string& SecurityID::GetComputerName()
{
    static std::once_flag filled;
    static std::u16string name;
    // Filled once, even when threads race for it, and in lower case like the domains it is stored
    // among.
    std::call_once(filled, [] { name = Vorsk::ToLower(Platform::ComputerName()); });
    return name;
}

void SecurityID::RetrieveNameAndDomain(const std::u16string& machine)
{
    if (!HasValidSID())
        throw SecurityInvalidSID();
    Platform::AccountInfo account;
    const int error = Platform::LookupAccountBySid(machine, m_SID.get(), m_Size, account);
    if (error != 0) {
        // A failed lookup is no exception: the bytes stay, the names are emptied, and the type
        // tells an unknown account (ENOENT, Invalid) from a lookup that could not be done
        // (LookupFailed).
        m_Name.clear();
        m_Domain.clear();
        m_Type = error == ENOENT ? Invalid : LookupFailed;
        return;
    }
    // Names are kept in lower case because comparisons of domains are exact.
    m_Name = Vorsk::ToLower(account.name);
    m_Domain = Vorsk::ToLower(account.domain);
    m_Type = SecurityIDDetail::TypeOfAccount(account.type);
    // Machine-local groups belong to the machine they were resolved on.
    if (!machine.empty() && (m_Type == Alias || m_Type == WellKnownGroup))
        m_Domain = Vorsk::ToLower(machine);
    else if (machine.empty() && m_Type == Alias && m_Domain == u"builtin")
        m_Domain = GetComputerName();
}

void SecurityID::SetWellKnownSID(WellKnownSID number)
{
    using SecurityIDDetail::WELL_KNOWN_ROWS;
    // The sign is tested before the cast, and unsupported rows are refused here too. Since this
    // precedes Clear, a refused number leaves the identifier as it was.
    if (number < 0 || static_cast<std::size_t>(number) >= std::size(WELL_KNOWN_ROWS) ||
        WELL_KNOWN_ROWS[number].count > 2)
        throw SecurityInvalidSID();
    Clear();
    const auto& row = WELL_KNOWN_ROWS[number];
    const Platform::SidBytes sid = Platform::MakeSid(row.authority, row.subAuthorities, row.count);
    SetBytes(sid.data(), sid.size());
    RetrieveNameAndDomain(u"");
}

void SecurityID::SetFromName(const std::u16string& name, const std::u16string& machine)
{
    // Cleared before the lookup, so a name that cannot be resolved leaves an empty identifier, not
    // the old one.
    Clear();
    Platform::SidBytes sid;
    Platform::AccountInfo account;
    if (const int error = Platform::LookupAccountByName(machine, name, sid, account))
        throw SecurityInvalidUserOrGroup(VORSK_SYSTEM_ERROR_MESSAGE(error));
    SetBytes(sid.data(), sid.size());
    // The name, domain and type are taken from a second lookup by SID, so they follow the same
    // rules as for the other sources; `account` goes unused.
    RetrieveNameAndDomain(machine);
}

void SecurityID::SetFromString(const std::u16string& text, const std::u16string& machine)
{
    using SecurityIDDetail::ReadDecimal;
    // Splits at the hyphens and drops empty pieces, so "S-1-5--18" reads like "S-1-5-18".
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u'-', start);
        if (end == std::u16string::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Four pieces are the least: "S", the revision 1, the authority and one sub authority. "S-1-5"
    // is therefore refused, although FormatSID can produce it.
    if (pieces.size() < 4 || pieces[0] != u"S" || ReadDecimal(pieces[1]) != 1)
        throw SecurityInvalidSID();
    // Keeps the sub authorities within the fixed array filled below.
    if (pieces.size() > 3 + Platform::SID_MAX_SUB_AUTHORITIES)
        throw SecurityInvalidSID();
    const std::u16string& authorityText = pieces[2];
    std::uint64_t authority;
    if (authorityText.size() >= 2 && authorityText[0] == u'0' && (authorityText[1] == u'x' || authorityText[1] == u'X'))
        authority = SecurityIDDetail::ReadHexadecimal(authorityText.substr(2));
    else
        authority = ReadDecimal(authorityText);
    std::uint32_t subAuthorities[Platform::SID_MAX_SUB_AUTHORITIES];
    const std::size_t count = pieces.size() - 3;
    for (std::size_t i = 0; i < count; ++i)
        subAuthorities[i] = ReadDecimal(pieces[3 + i]);
    // Cleared after the text has been accepted, so malformed text leaves the old value in place.
    Clear();
    const Platform::SidBytes sid = Platform::MakeSid(authority, subAuthorities, count);
    SetBytes(sid.data(), sid.size());
    RetrieveNameAndDomain(machine);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SecurityID& identifier)
{
    stream << identifier.GetName() << identifier.GetDomain();
    // The field order and widths must match operator>> and the sum in GetStreamedSize. The byte 1
    // is a constant of the format, which the reader consumes without testing.
    stream << static_cast<std::uint32_t>(identifier.GetType()) << identifier.GetSize() << std::uint8_t{1};
    if (identifier.GetSize() != 0)
        stream.Write(identifier.GetBuffer(), identifier.GetSize());
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SecurityID& identifier)
{
    identifier.Clear();
    std::uint32_t type;
    std::uint16_t size;
    std::uint8_t constant;
    stream >> identifier.m_Name >> identifier.m_Domain >> type >> size >> constant;
    identifier.m_Type = static_cast<SecurityID::SIDType>(type);
    if (size != 0) {
        // At most 64 KiB, read in one go: the count is bounded by its width.
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
        stream.Read(bytes.get(), size);
        // The buffer and size are taken over together after the read, so an exception from Read
        // leaves the identifier without bytes. The bytes are not validated here; HasValidSID tells
        // whether they form a SID.
        identifier.m_SID = std::move(bytes);
        identifier.m_Size = size;
    }
    return stream;
}

} // namespace VorskSecurity
