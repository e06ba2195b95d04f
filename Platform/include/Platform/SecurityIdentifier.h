#pragma once
// Security identifiers (SIDs) in their binary layout, the form stored in
// every index and sent in every pipe handshake:
//
//   byte 0        revision, always 1
//   byte 1        number n of sub-authorities, 0 to 8
//   bytes 2..7    identifier authority, 48 bits big-endian
//   bytes 8..     n sub-authorities, 32 bits little-endian each
//
// so a SID is exactly 8 + 4n bytes long. Linux users and groups are
// S-1-22-1-<uid> and S-1-22-2-<gid>; the well-known identifiers keep the
// numbers the rest of the world gives them.

#include <Platform/PlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Platform {

using SidBytes = std::vector<std::uint8_t>;

inline constexpr std::size_t SID_MAX_SUB_AUTHORITIES = 8;
inline constexpr std::size_t SID_HEADER_SIZE = 8;
inline constexpr std::size_t SID_MAX_SIZE = SID_HEADER_SIZE + 4 * SID_MAX_SUB_AUTHORITIES;

// Identifier authorities (the 48-bit value).
inline constexpr std::uint64_t SID_AUTHORITY_NULL = 0;
inline constexpr std::uint64_t SID_AUTHORITY_WORLD = 1;
inline constexpr std::uint64_t SID_AUTHORITY_LOCAL = 2;
inline constexpr std::uint64_t SID_AUTHORITY_CREATOR = 3;
inline constexpr std::uint64_t SID_AUTHORITY_NT = 5;
// The authority of identifiers made from Unix user and group ids.
inline constexpr std::uint64_t SID_AUTHORITY_UNIX = 22;
inline constexpr std::uint32_t SID_UNIX_USER = 1;
inline constexpr std::uint32_t SID_UNIX_GROUP = 2;
// The first sub-authority of the groups every machine has of its own.
inline constexpr std::uint32_t SID_BUILTIN_DOMAIN = 32;

// True when `size` bytes at `bytes` hold exactly one SID: revision 1, at
// most 8 sub-authorities and a size of 8 + 4n. Never reads past `size`.
PLATFORM_EXPORT bool IsValidSid(const std::uint8_t* bytes, std::size_t size) noexcept;
inline bool IsValidSid(const SidBytes& sid) noexcept { return IsValidSid(sid.data(), sid.size()); }

// A SID of the authority (its low 48 bits) and the sub-authorities; empty
// when there are more than 8 sub-authorities.
PLATFORM_EXPORT SidBytes MakeSid(std::uint64_t authority, const std::uint32_t* subAuthorities, std::size_t count);
PLATFORM_EXPORT SidBytes MakeSid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities);

// Readers of a valid SID (check IsValidSid first).
PLATFORM_EXPORT std::uint64_t SidAuthority(const std::uint8_t* sid) noexcept;
PLATFORM_EXPORT std::size_t SidSubAuthorityCount(const std::uint8_t* sid) noexcept;
PLATFORM_EXPORT std::uint32_t SidSubAuthority(const std::uint8_t* sid, std::size_t index) noexcept;

// S-1-22-1-<uid> and S-1-22-2-<gid>.
PLATFORM_EXPORT SidBytes UserSid(std::uint32_t uid);
PLATFORM_EXPORT SidBytes GroupSid(std::uint32_t gid);

} // namespace Platform
