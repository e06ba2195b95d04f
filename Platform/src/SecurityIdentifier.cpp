/*
 * Builds and reads binary security identifiers: a byte 1, a count, six authority bytes highest
 * first, then four bytes per sub-authority lowest first. The makers return an empty result when
 * the count is too large. The readers index without checking, so bytes from elsewhere must pass
 * IsValidSid first.
 */
#include <Platform/SecurityIdentifier.h>

namespace Platform {

bool IsValidSid(const std::uint8_t* bytes, std::size_t size) noexcept
{
    if (bytes == nullptr || size < SID_HEADER_SIZE || bytes[0] != 1 || bytes[1] > SID_MAX_SUB_AUTHORITIES)
        return false;
    // The size must match exactly, so trailing bytes are refused: a count of 2 needs the header
    // plus 8 bytes.
    return size == SID_HEADER_SIZE + 4 * static_cast<std::size_t>(bytes[1]);
}

SidBytes MakeSid(std::uint64_t authority, const std::uint32_t* subAuthorities, std::size_t count)
{
    if (count > SID_MAX_SUB_AUTHORITIES)
        return {};
    SidBytes sid(SID_HEADER_SIZE + 4 * count);
    sid[0] = 1;
    sid[1] = static_cast<std::uint8_t>(count);
    // Authority 5 becomes 0, 0, 0, 0, 0, 5; bits above the low 48 are dropped.
    for (int i = 0; i < 6; ++i)
        sid[2 + i] = static_cast<std::uint8_t>(authority >> (8 * (5 - i)));
    for (std::size_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
            sid[SID_HEADER_SIZE + 4 * i + b] = static_cast<std::uint8_t>(subAuthorities[i] >> (8 * b));
    return sid;
}

SidBytes MakeSid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities)
{
    return MakeSid(authority, subAuthorities.begin(), subAuthorities.size());
}

std::uint64_t SidAuthority(const std::uint8_t* sid) noexcept
{
    std::uint64_t authority = 0;
    for (int i = 0; i < 6; ++i)
        authority = (authority << 8) | sid[2 + i];
    return authority;
}

std::size_t SidSubAuthorityCount(const std::uint8_t* sid) noexcept
{
    return sid[1];
}

std::uint32_t SidSubAuthority(const std::uint8_t* sid, std::size_t index) noexcept
{
    // Assembled by bytes, so neither alignment nor the host's byte order matters.
    const std::uint8_t* p = sid + SID_HEADER_SIZE + 4 * index;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

SidBytes UserSid(std::uint32_t uid)
{
    return MakeSid(SID_AUTHORITY_UNIX, {SID_UNIX_USER, uid});
}

SidBytes GroupSid(std::uint32_t gid)
{
    return MakeSid(SID_AUTHORITY_UNIX, {SID_UNIX_GROUP, gid});
}

} // namespace Platform
