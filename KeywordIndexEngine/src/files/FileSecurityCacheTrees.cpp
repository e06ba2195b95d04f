/*
 * Orders the records of three B-tree sets by the identities streamed into their keys, and names
 * and opens the files of those sets. A comparison walks each key with a StreamedReader, which
 * hands back views into the record instead of copies, and CompareIdentities turns two such views
 * into a negative, zero or positive number. A key that ends early reads as zero bytes and empty
 * texts, so a cut key still gets a place in the order. The single-identity order looks at the
 * first identity of a key, while the two pair orders share PairLess and differ only in which
 * identity decides first.
 */
#include <KeywordIndexEngine/FileSecurityCacheTrees.h>

#include <Platform/SecurityIdentifier.h>

#include <cstring>

namespace Tolvan {

namespace SecurityCacheTreesDetail {

// The fields of a streamed NetworkID that its order reads, pointing into
// the record. Fields the bytes do not reach stay absent.
struct StreamedText {
    // Points into the key bytes, with no alignment promised, which is why units are read with
    // memcpy. Valid only as long as the record is.
    const std::uint8_t* units = nullptr;
    // Counts 16-bit units, not bytes, and is already cut to what the key really holds.
    std::uint32_t count = 0;
};

struct StreamedIdentifier {
    // Keeps an absent identifier apart from a present one of size 0; the absent one sorts first.
    bool present = false;
    const std::uint8_t* sid = nullptr;
    std::uint16_t size = 0;
    StreamedText domain;
};

struct StreamedIdentity {
    bool exchange = false;
    StreamedText server;
    StreamedText group;
    StreamedIdentifier identifier;
    StreamedIdentifier machine;

    // An exchange identity does not count as empty, even when both its texts are.
    bool Empty() const noexcept { return !exchange && identifier.size == 0; }
};

class StreamedReader {
public:
    StreamedReader(const std::uint8_t* at, const std::uint8_t* end) noexcept : m_At(at), m_End(end) {}

    const std::uint8_t* At() const noexcept { return m_At; }

    // Reads one identity and leaves the reader at the next, so a pair key is read by calling this
    // twice, group first. The two presence flags stand together ahead of both identifiers and must
    // be read before either.
    __attribute__((always_inline)) StreamedIdentity Identity() noexcept
    {
        StreamedIdentity identity;
        identity.exchange = Byte() != 0;
        if (identity.exchange) {
            identity.server = Text();
            identity.group = Text();
            return identity;
        }
        const bool hasIdentifier = Byte() != 0;
        const bool hasMachine = Byte() != 0;
        if (hasIdentifier)
            identity.identifier = Identifier();
        if (hasMachine)
            identity.machine = Identifier();
        return identity;
    }

private:
    std::uint8_t Byte() noexcept { return m_At < m_End ? *m_At++ : 0; }

    // Skips `count` bytes, or to the end.
    const std::uint8_t* Take(std::size_t count) noexcept
    {
        // Compares the bytes left with `count` instead of forming m_At + count, which could point
        // beyond the buffer for a large stored count.
        const std::uint8_t* start = m_At;
        m_At = static_cast<std::size_t>(m_End - m_At) < count ? m_End : m_At + count;
        return start;
    }

    StreamedText Text() noexcept
    {
        StreamedText text;
        std::uint32_t count = 0;
        // Without a readable length the start of the next field is unknown, so the reader goes to
        // the end and later fields read as absent or empty.
        if (!VorskBTree::Detail::ReadPrefix(m_At, m_End, count)) {
            m_At = m_End;
            return text;
        }
        const auto stored = static_cast<std::size_t>(m_End - m_At) / 2;
        // A count larger than the bytes left is cut to whole units. With a stored count of 10 and
        // 7 bytes left, count becomes 3 and the reader moves to the end, past the odd byte.
        text.count = count > stored ? static_cast<std::uint32_t>(stored) : count;
        text.units = Take(std::size_t(count) * 2);
        return text;
    }

    // Name, domain, type, size, a constant byte, then the SID bytes.
    StreamedIdentifier Identifier() noexcept
    {
        StreamedIdentifier identifier;
        identifier.present = true;
        // The name takes no part in the order; it is read only to get past it.
        Text();
        identifier.domain = Text();
        Take(4);
        std::uint16_t size = 0;
        if (m_End - m_At >= 2)
            std::memcpy(&size, m_At, 2);
        // Steps over the two size bytes just copied and the constant byte. With fewer than two
        // bytes left, size has stayed 0.
        Take(3);
        const auto stored = static_cast<std::size_t>(m_End - m_At);
        // The recorded size is cut to the bytes present, while Take gets the full size and stops
        // at the end by itself.
        identifier.size = size > stored ? static_cast<std::uint16_t>(stored) : size;
        identifier.sid = Take(size);
        return identifier;
    }

    const std::uint8_t* m_At;
    const std::uint8_t* m_End;
};

int Sign(int value) noexcept
{
    // memcmp promises only the sign of its result, so it is brought to -1, 0 or 1 here.
    return (value > 0) - (value < 0);
}

// UTF-16 units as numbers, the shorter text first on a tie.
int CompareTexts(const StreamedText& a, const StreamedText& b) noexcept
{
    // The order is by unit value and thus case-sensitive: "B" (0x42) comes before "a" (0x61), and
    // "ab" before "abc".
    const std::uint32_t common = a.count < b.count ? a.count : b.count;
    for (std::uint32_t i = 0; i < common; ++i) {
        std::uint16_t u;
        std::uint16_t v;
        std::memcpy(&u, a.units + 2 * i, 2);
        std::memcpy(&v, b.units + 2 * i, 2);
        if (u != v)
            return u < v ? -1 : 1;
    }
    return a.count < b.count ? -1 : (a.count > b.count ? 1 : 0);
}

bool IsBuiltinDomain(const StreamedIdentifier& identifier) noexcept
{
    // The order of the tests matters: the first sub-authority is read only once the SID is valid
    // and known to have one.
    return Platform::IsValidSid(identifier.sid, identifier.size) &&
           Platform::SidSubAuthorityCount(identifier.sid) > 0 &&
           Platform::SidSubAuthority(identifier.sid, 0) == Platform::SID_BUILTIN_DOMAIN;
}

// The order of possibly absent identifiers (none first): size, bytes, and
// for the groups every machine has of its own, the domain.
int CompareIdentifiers(const StreamedIdentifier& a, const StreamedIdentifier& b) noexcept
{
    // An absent a against a present b gives 0 - 1 = -1; two absent ones tie.
    if (!a.present || !b.present)
        return int(a.present) - int(b.present);
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    if (a.size == 0)
        return 0;
    if (const int bytes = std::memcmp(a.sid, b.sid, a.size); bytes != 0)
        return Sign(bytes);
    // The bytes are equal at this point, so testing a answers for b as well.
    return IsBuiltinDomain(a) ? CompareTexts(a.domain, b.domain) : 0;
}

// NetworkID::operator< and operator== as one three-way order.
int CompareIdentities(const StreamedIdentity& a, const StreamedIdentity& b) noexcept
{
    // Exchange identities sort ahead of all others.
    if (a.exchange != b.exchange)
        return a.exchange ? -1 : 1;
    if (a.exchange) {
        const int servers = CompareTexts(a.server, b.server);
        return servers != 0 ? servers : CompareTexts(a.group, b.group);
    }
    // Decided before the machines are looked at, so two identities without an identifier tie
    // whatever their machines are.
    if (!a.identifier.present || !b.identifier.present)
        return int(a.identifier.present) - int(b.identifier.present);
    const int identifiers = CompareIdentifiers(a.identifier, b.identifier);
    return identifiers != 0 ? identifiers : CompareIdentifiers(a.machine, b.machine);
}

// The pair orders read lazily: the identity that decides first, the other
// only on a tie. `firstIsGroup`: the group decides first (group order).
bool PairLess(const VorskBTree::Record& a, const VorskBTree::Record& b, bool firstIsGroup) noexcept
{
    StreamedReader x(a.Key, a.Key + a.KeySize);
    StreamedReader y(b.Key, b.Key + b.KeySize);
    // The group is streamed first, so it has to be read even when the member decides; the member's
    // start is known only afterwards.
    StreamedIdentity xGroup = x.Identity();
    StreamedIdentity yGroup = y.Identity();
    if (firstIsGroup) {
        if (const int groups = CompareIdentities(xGroup, yGroup); groups != 0)
            return groups < 0;
        const StreamedIdentity xMember = x.Identity();
        const StreamedIdentity yMember = y.Identity();
        // An empty member on either side makes pairs of the same group tie, so a key holding just
        // a group is neither before nor after the pairs of that group.
        return !xMember.Empty() && !yMember.Empty() && CompareIdentities(xMember, yMember) < 0;
    }
    const StreamedIdentity xMember = x.Identity();
    const StreamedIdentity yMember = y.Identity();
    if (const int members = CompareIdentities(xMember, yMember); members != 0)
        return members < 0;
    // The same rule with the roles swapped: an empty group ties with any group of that member.
    return !xGroup.Empty() && !yGroup.Empty() && CompareIdentities(xGroup, yGroup) < 0;
}

} // namespace SecurityCacheTreesDetail

bool SecurityCacheNetworkIDSort::operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const noexcept
{
    using namespace SecurityCacheTreesDetail;
    StreamedReader x(a.Key, a.Key + a.KeySize);
    StreamedReader y(b.Key, b.Key + b.KeySize);
    // Any bytes behind the first identity are ignored. Each reader has its own position, so it
    // does not matter which argument is evaluated first.
    return CompareIdentities(x.Identity(), y.Identity()) < 0;
}

bool SecurityCacheGroupSIDSort::operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const noexcept
{
    return SecurityCacheTreesDetail::PairLess(a, b, true);
}

bool SecurityCacheUserSIDSort::operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const noexcept
{
    return SecurityCacheTreesDetail::PairLess(a, b, false);
}

// The sets in one folder share the base name and differ only in the suffix; the folder comes
// without a trailing slash.
std::string SecurityCacheFileName(const std::string& folder, const char* suffix)
{
    return folder + "/" + SECURITY_CACHE_BASE_NAME + suffix;
}

SecurityCacheGroupSet::SecurityCacheGroupSet(const std::string& folder, bool readOnly)
    : BTreeSet(SecurityCacheFileName(folder, SECURITY_CACHE_GROUP_SUFFIX), false, SECURITY_CACHE_PAGE_SIZE,
               SECURITY_CACHE_CACHE_SIZE, readOnly)
{
}

void SecurityCacheGroupSet::CheckRecordFits(std::uint32_t size, std::uint32_t largest) const
{
    // A record of exactly `largest` bytes still fits; a larger one raises an error that carries
    // this set's file name.
    if (size > largest)
        ThrowRecordTooLargeException(GetFileName());
}

SecurityCacheMemberSet::SecurityCacheMemberSet(const std::string& folder, bool readOnly)
    : BTreeSet(SecurityCacheFileName(folder, SECURITY_CACHE_MEMBER_SUFFIX), false, SECURITY_CACHE_PAGE_SIZE,
               SECURITY_CACHE_CACHE_SIZE, readOnly)
{
}

SecurityCacheExpansionQueue::SecurityCacheExpansionQueue(const std::string& folder, bool readOnly)
    : BTreeSet(SecurityCacheFileName(folder, SECURITY_CACHE_QUEUE_SUFFIX), false, SECURITY_CACHE_PAGE_SIZE,
               SECURITY_CACHE_CACHE_SIZE, readOnly)
{
}

} // namespace Tolvan
