/*
 * Reads a file's POSIX access list and turns it into allow and deny entries keyed by SID. The
 * ReadFileAccessList overloads obtain the status and a way to fetch the attribute, and ReadList
 * fetches it, has it parsed, or builds a three-entry list from the mode bits. MapAccessList then
 * converts that list without touching the file again. The readers return 0 or an errno value.
 */
#include <Platform/FileAccessList.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace Platform {

namespace FileAccessListDetail {

constexpr std::uint32_t ATTRIBUTE_VERSION = 2;
constexpr std::size_t ENTRY_SIZE = 8;

// Assembles little-endian bytes one by one, so neither the host's byte order nor the alignment of
// p matters.
std::uint32_t Load32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Load16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Rights of 0 add no entry, so callers can pass a computed difference without testing it.
void Add(std::vector<AccessEntry>& entries, SidBytes sid, bool allowed, std::uint16_t permissions)
{
    if (permissions != 0)
        entries.push_back({std::move(sid), allowed, AccessMask(permissions)});
}

} // namespace FileAccessListDetail

// Permissions use the usual rwx digits: 5 gives ACCESS_READ and ACCESS_EXECUTE.
std::uint32_t AccessMask(std::uint16_t permissions)
{
    std::uint32_t mask = 0;
    if (permissions & 4)
        mask |= ACCESS_READ;
    if (permissions & 2)
        mask |= ACCESS_WRITE;
    if (permissions & 1)
        mask |= ACCESS_EXECUTE;
    return mask;
}

// Expects a 4-byte version followed by 8-byte entries: a 2-byte tag, 2 bytes of permissions and a
// 4-byte id. Three entries therefore take 28 bytes. The caller's vector is replaced only when the
// whole attribute is valid.
bool ParseAccessListAttribute(const void* bytes, std::size_t size, std::vector<AclEntry>& entries)
{
    using namespace FileAccessListDetail;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The test for fewer than 4 bytes must precede the others: it keeps size - 4 from wrapping and
    // Load32 within the buffer.
    if (p == nullptr || size < 4 || (size - 4) % ENTRY_SIZE != 0 || Load32(p) != ATTRIBUTE_VERSION)
        return false;
    std::vector<AclEntry> parsed;
    unsigned seen = 0;
    for (std::size_t offset = 4; offset < size; offset += ENTRY_SIZE) {
        AclEntry entry;
        entry.tag = Load16(p + offset);
        entry.permissions = Load16(p + offset + 2) & 7;
        entry.id = Load32(p + offset + 4);
        switch (entry.tag) {
        case ACL_TAG_USER_OBJ:
        case ACL_TAG_GROUP_OBJ:
        case ACL_TAG_MASK:
        case ACL_TAG_OTHER:
            // Tags are gathered as bits in seen, so a second entry of these four kinds is refused,
            // while named users and groups may repeat.
            if (seen & entry.tag)
                return false;
            break;
        case ACL_TAG_USER:
        case ACL_TAG_GROUP:
            break;
        default:
            return false;
        }
        seen |= entry.tag;
        parsed.push_back(entry);
    }
    constexpr unsigned REQUIRED = ACL_TAG_USER_OBJ | ACL_TAG_GROUP_OBJ | ACL_TAG_OTHER;
    if ((seen & REQUIRED) != REQUIRED)
        return false;
    entries = std::move(parsed);
    return true;
}

namespace FileAccessListDetail {

// The list of an object whose status is `status`, its attribute read by
// `get(buffer, size)` (getxattr's answers).
template <class Get>
int ReadList(const struct stat& status, Get get, FileAccessList& list)
{
    list.ownerUid = status.st_uid;
    list.ownerGid = status.st_gid;
    list.entries.clear();
    // Room for 64 entries without a heap allocation; longer lists go to the vector below.
    unsigned char buffer[4 + 64 * ENTRY_SIZE];
    std::vector<unsigned char> large;
    ssize_t size = get(buffer, sizeof buffer);
    const unsigned char* data = buffer;
    // The list can grow between asking for its size and reading it, so ERANGE starts another
    // round.
    while (size < 0 && errno == ERANGE) {
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0)
            break;
        large.resize(static_cast<std::size_t>(needed));
        size = get(large.data(), large.size());
        data = large.data();
    }
    if (size >= 0 && ParseAccessListAttribute(data, static_cast<std::size_t>(size), list.entries))
        return 0;
    // A missing attribute, or a file system without access lists, is no error here. The mode bits
    // then serve: 0640 gives permissions 6, 4 and 0.
    if (size < 0 && errno != ENODATA && errno != EOPNOTSUPP && errno != ENOTSUP)
        return errno;
    // No list (or one the kernel would not have written): the mode bits.
    list.entries = {
        {ACL_TAG_USER_OBJ, static_cast<std::uint16_t>((status.st_mode >> 6) & 7), 0},
        {ACL_TAG_GROUP_OBJ, static_cast<std::uint16_t>((status.st_mode >> 3) & 7), 0},
        {ACL_TAG_OTHER, static_cast<std::uint16_t>(status.st_mode & 7), 0},
    };
    return 0;
}

constexpr const char* ATTRIBUTE_NAME = "system.posix_acl_access";

} // namespace FileAccessListDetail

int ReadFileAccessList(const std::string& path, FileAccessList& list)
{
    using namespace FileAccessListDetail;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return errno;
    // Both stat and getxattr follow symbolic links, so status and list describe the same target.
    return ReadList(
        status, [&path](void* buffer, std::size_t size) { return ::getxattr(path.c_str(), ATTRIBUTE_NAME, buffer, size); },
        list);
}

int ReadFileAccessList(int descriptor, FileAccessList& list)
{
    using namespace FileAccessListDetail;
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return errno;
    return ReadFileAccessList(descriptor, status, list);
}

int ReadFileAccessList(int descriptor, const struct stat& status, FileAccessList& list)
{
    using namespace FileAccessListDetail;
    // An O_PATH descriptor has no attribute calls of its own: its
    // /proc/self/fd name reaches the object it holds.
    std::string named;
    return ReadList(
        status,
        [&](void* buffer, std::size_t size) {
            // An empty name means the descriptor has not been refused yet. After EBADF the name is
            // set, and further calls from ReadList's loop go straight to the path.
            if (named.empty()) {
                const ssize_t got = ::fgetxattr(descriptor, ATTRIBUTE_NAME, buffer, size);
                if (got >= 0 || errno != EBADF)
                    return got;
                named = "/proc/self/fd/" + std::to_string(descriptor);
            }
            return ::getxattr(named.c_str(), ATTRIBUTE_NAME, buffer, size);
        },
        list);
}

// POSIX picks the class that applies to a user, while rights in the resulting entries would add up
// across SIDs. Deny entries therefore take away what a broader entry would grant beyond the user's
// own class. Mode 0604 gives the owner read and write, denies the owning group read and allows
// Everyone read.
std::vector<AccessEntry> MapAccessList(const FileAccessList& list)
{
    using FileAccessListDetail::Add;
    // Without a mask entry, 7 leaves the permissions it is applied to unchanged.
    std::uint16_t owner = 0, owningGroup = 0, other = 0, mask = 7;
    for (const AclEntry& entry : list.entries) {
        if (entry.tag == ACL_TAG_USER_OBJ)
            owner = entry.permissions;
        else if (entry.tag == ACL_TAG_GROUP_OBJ)
            owningGroup = entry.permissions;
        else if (entry.tag == ACL_TAG_OTHER)
            other = entry.permissions;
        else if (entry.tag == ACL_TAG_MASK)
            mask = entry.permissions;
    }
    // The mask limits the owning group, named users and named groups, but not the owner or other.
    owningGroup &= mask;
    // What any group entry grants: the owner and named users may hold it
    // through their groups.
    std::uint16_t groups = owningGroup;
    for (const AclEntry& entry : list.entries)
        if (entry.tag == ACL_TAG_GROUP)
            groups |= entry.permissions & mask;

    std::vector<AccessEntry> entries;
    Add(entries, UserSid(list.ownerUid), true, owner);
    // An owner with 4 and a group with 6 gives 6 & ~4 = 2, so the owner is denied writing.
    Add(entries, UserSid(list.ownerUid), false, (groups | other) & ~owner & 7);
    for (const AclEntry& entry : list.entries) {
        // The owner matches its own class first.
        if (entry.tag != ACL_TAG_USER || entry.id == list.ownerUid)
            continue;
        // Permissions 6 under a mask of 5 leave 4.
        const std::uint16_t rights = entry.permissions & mask;
        Add(entries, UserSid(entry.id), true, rights);
        Add(entries, UserSid(entry.id), false, (groups | other) & ~rights & 7);
    }
    Add(entries, GroupSid(list.ownerGid), true, owningGroup);
    // Only what the Everyone entry would add is denied; rights of other group entries are not part
    // of this difference.
    Add(entries, GroupSid(list.ownerGid), false, other & ~owningGroup & 7);
    for (const AclEntry& entry : list.entries) {
        if (entry.tag != ACL_TAG_GROUP)
            continue;
        const std::uint16_t rights = entry.permissions & mask;
        Add(entries, GroupSid(entry.id), true, rights);
        Add(entries, GroupSid(entry.id), false, other & ~rights & 7);
    }
    Add(entries, MakeSid(SID_AUTHORITY_WORLD, {0}), true, other);
    return entries;
}

// True only for the SID of Unix user 0, which the kernel lets read regardless of mode bits.
// IsValidSid comes first because the accessors after it take no size.
bool ReadsEveryFile(const std::uint8_t* sid, std::size_t size) noexcept
{
    return IsValidSid(sid, size) && SidAuthority(sid) == SID_AUTHORITY_UNIX && SidSubAuthorityCount(sid) == 2 &&
           SidSubAuthority(sid, 0) == SID_UNIX_USER && SidSubAuthority(sid, 1) == 0;
}

} // namespace Platform
