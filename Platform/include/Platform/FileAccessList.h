#pragma once
// Who may use a file: its POSIX access list (the "system.posix_acl_access"
// extended attribute) or, without one, its mode bits, and the same rights
// as allow and deny entries on security identifiers (what the design read
// from a file's discretionary access list).
//
// POSIX gives a process the rights of the first class it matches: the
// owner, a named user, the groups (any matching group entry), others. The
// entries reproduce that for every single right: a class gets an allow
// entry with its rights (named users and groups limited by the mask), and
// a deny entry for what a later class it might also match would grant and
// it does not have. Nobody gains a right POSIX refuses. What is lost, since
// denials win whatever the order: a member of several group entries is
// refused a right one of its groups lacks and another grants, and so is the
// owner or a named user for a right one of its groups lacks that "other"
// grants.
//
// Root is named by no entry for being root: the kernel lets it read every
// file whatever the list says, a right of the account and not of the file.
// Whoever checks a reader's identities against the entries grants it on top
// (ReadsEveryFile).

#include <Platform/PlatformExport.h>
#include <Platform/SecurityIdentifier.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace Platform {

// Entry tags of the extended attribute.
enum AclTag : std::uint16_t {
    ACL_TAG_USER_OBJ = 0x01,
    ACL_TAG_USER = 0x02,
    ACL_TAG_GROUP_OBJ = 0x04,
    ACL_TAG_GROUP = 0x08,
    ACL_TAG_MASK = 0x10,
    ACL_TAG_OTHER = 0x20,
};

// Rights of an entry: read 4, write 2, execute 1.
struct PLATFORM_EXPORT AclEntry {
    std::uint16_t tag = 0;
    std::uint16_t permissions = 0;
    std::uint32_t id = 0;  // named users and groups only
};

struct PLATFORM_EXPORT FileAccessList {
    std::uint32_t ownerUid = 0;
    std::uint32_t ownerGid = 0;
    std::vector<AclEntry> entries;
};

// Parses the extended attribute: version 2, then entries of a u16 tag, a
// u16 permission set and a u32 id (little-endian). False for a blob of
// another version or size, an unknown tag, or a list without its owner,
// owning group or other entry.
PLATFORM_EXPORT bool ParseAccessListAttribute(const void* bytes, std::size_t size, std::vector<AclEntry>& entries);

// The access list of `path` (UTF-8), following links: its extended
// attribute, else entries of its mode bits. 0 or an errno value.
PLATFORM_EXPORT int ReadFileAccessList(const std::string& path, FileAccessList& list);
// The same of the object open as `descriptor` (not an O_PATH one): what
// the object is now, whatever its path names meanwhile. The second form
// takes the status fstat gave on that descriptor.
PLATFORM_EXPORT int ReadFileAccessList(int descriptor, FileAccessList& list);
PLATFORM_EXPORT int ReadFileAccessList(int descriptor, const struct stat& status, FileAccessList& list);

// Access masks of the rights.
inline constexpr std::uint32_t ACCESS_READ = 0x120089;
inline constexpr std::uint32_t ACCESS_WRITE = 0x120116;
inline constexpr std::uint32_t ACCESS_EXECUTE = 0x1200A0;

struct PLATFORM_EXPORT AccessEntry {
    SidBytes sid;
    bool allowed = true;
    std::uint32_t mask = 0;
};

// The entries of a list, in class order: owner, named users, owning
// group, named groups, Everyone for the others.
PLATFORM_EXPORT std::vector<AccessEntry> MapAccessList(const FileAccessList& list);

// The access mask of a permission set.
PLATFORM_EXPORT std::uint32_t AccessMask(std::uint16_t permissions);

// Whether the `size` bytes at `sid` are root's identifier, S-1-22-1-0: the
// account the kernel lets read every file, whatever its entries. False for
// anything else, a group of id 0 and bytes that form no SID among them.
PLATFORM_EXPORT bool ReadsEveryFile(const std::uint8_t* sid, std::size_t size) noexcept;

} // namespace Platform
