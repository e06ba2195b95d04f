#include <Platform/AccountFolder.h>

#include <Platform/Accounts.h>
#include <Platform/Logon.h>
#include <Platform/SystemError.h>

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

namespace AccountFolderDetail {

// The most links one preparation follows, as the kernel's own bound.
constexpr int MAX_LINKS = 40;

// Folders the system relies on: never given to one account, whatever they
// hold (several are empty on a fresh system). Compared by device and inode,
// so that another spelling of one of them (a link, /var/run for /run) is
// the same folder.
constexpr std::string_view SYSTEM_FOLDERS[] = {
    "/",          "/bin",          "/boot",         "/dev",        "/etc",          "/home",       "/lib",
    "/lib32",     "/lib64",        "/libx32",       "/media",      "/mnt",          "/opt",        "/proc",
    "/root",      "/run",          "/sbin",         "/srv",        "/sys",          "/tmp",        "/usr",
    "/usr/bin",   "/usr/include",  "/usr/lib",      "/usr/libexec", "/usr/local",   "/usr/sbin",   "/usr/share",
    "/usr/src",   "/var",          "/var/backups",  "/var/cache",  "/var/lib",      "/var/local",  "/var/lock",
    "/var/log",   "/var/mail",     "/var/opt",      "/var/run",    "/var/spool",    "/var/tmp",
};

// A descriptor closed on every way out.
struct FolderDescriptor {
    int fd = -1;
    FolderDescriptor() = default;
    explicit FolderDescriptor(int descriptor) : fd(descriptor) {}
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    ~FolderDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// An access list freed on every way out.
struct AccessList {
    acl_t acl = nullptr;
    AccessList() = default;
    AccessList(const AccessList&) = delete;
    AccessList& operator=(const AccessList&) = delete;
    ~AccessList()
    {
        if (acl != nullptr)
            acl_free(acl);
    }
};

// A folder on the way, open (never through a link: O_NOFOLLOW), and the
// path it was reached by, for messages.
struct OpenFolder {
    FolderDescriptor descriptor;
    std::string shown;
    struct stat status{};
};

int Fail(AccountFolderFailure& failure, const std::string& folder, int error, std::string reason = {})
{
    failure.folder = folder;
    failure.error = error;
    failure.reason = reason.empty() ? SystemErrorTextUtf8(error) : std::move(reason);
    return error;
}

std::string UserName(uid_t uid)
{
    UserAccount user;
    return FindUser(uid, user) == 0 ? user.name : std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    GroupAccount group;
    return FindGroup(gid, group) == 0 ? group.name : std::to_string(gid);
}

// Runs `check` on a thread of its own that acts as `credentials` (the
// caller's other threads keep their identity); the check's errno value, or
// the one of a failed impersonation.
int AsAccount(const Credentials& credentials, const std::function<int()>& check)
{
    int result = 0;
    std::thread([&] {
        result = ImpersonateOnThread(credentials);
        if (result != 0)
            return;
        result = check();
        static_cast<void>(RevertThreadToSelf());
    }).join();
    return result;
}

// Whether the account may search the folder open as `fd` by its own rights
// (not those of the folders above it, which are checked on their own):
// 0, or the errno value of the kernel's check.
int CheckPassage(const Credentials& credentials, int fd)
{
    return AsAccount(credentials, [fd] {
        return ::faccessat(fd, "", X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0 ? 0 : errno;
    });
}

// Whether nobody but root may add, remove or replace a name in the folder:
// root's, and neither its group class (the mask of an access list, which
// bounds every named entry) nor others may write.
bool OnlyRootWrites(const struct stat& status)
{
    return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The parts of a path, empty ones left out.
std::deque<std::string> Parts(std::string_view path)
{
    std::deque<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at)
            parts.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::string Below(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The way to a folder, opened a part at a time from "/".
struct Way {
    // Every folder opened on the way, in the order they were: each one the
    // account has to pass (folders left by "..", those before a link and
    // those of its target alike).
    std::vector<std::unique_ptr<OpenFolder>> opened;
    // The folders from "/" to the one reached.
    std::vector<OpenFolder*> chain;
    // What is missing below the folder reached, in order.
    std::vector<std::string> missing;
};

int Open(Way& way, int parent, const std::string& name, const std::string& shown, AccountFolderFailure& failure)
{
    auto folder = std::make_unique<OpenFolder>();
    folder->descriptor.fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder->descriptor.fd < 0)
        return errno;
    if (::fstat(folder->descriptor.fd, &folder->status) != 0)
        return Fail(failure, shown, errno);
    folder->shown = shown;
    way.chain.push_back(folder.get());
    way.opened.push_back(std::move(folder));
    return 0;
}

// Opens the folders of `path` (absolute, in normal form) from "/", never
// through a link but one in a folder that nobody but root may write (an
// administrator's: /data -> /mnt/x), whose target is walked the same way.
// Stops at the first part that does not exist: it and the parts after it
// are `missing`.
int Walk(const std::string& path, Way& way, AccountFolderFailure& failure)
{
    if (const int error = Open(way, AT_FDCWD, "/", "/", failure))
        return Fail(failure, "/", error);
    std::deque<std::string> parts = Parts(path);
    int links = 0;
    while (!parts.empty()) {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        OpenFolder& parent = *way.chain.back();
        if (name == ".")
            continue;
        if (name == "..") {
            if (way.chain.size() > 1)
                way.chain.pop_back();
            continue;
        }
        const std::string shown = Below(parent.shown, name);
        const int error = Open(way, parent.descriptor.fd, name, shown, failure);
        if (error == 0)
            continue;
        if (error == ENOENT) {
            way.missing.push_back(name);
            for (std::string& part : parts) {
                // A link's target that climbs out of a folder yet to be made.
                if (part == "..")
                    return Fail(failure, shown, ENOENT);
                if (part != ".")
                    way.missing.push_back(std::move(part));
            }
            return 0;
        }
        struct stat status{};
        if ((error != ELOOP && error != ENOTDIR) ||
            ::fstatat(parent.descriptor.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Fail(failure, shown, error);
        if (!S_ISLNK(status.st_mode))
            return Fail(failure, shown, ENOTDIR);
        // Whoever may write the folder may put another link in its place
        // before the next preparation, and have root give its target away.
        if (!OnlyRootWrites(parent.status))
            return Fail(failure, shown, EPERM,
                        "it is a link in " + parent.shown + ", where other accounts than root may write");
        if (++links > MAX_LINKS)
            return Fail(failure, shown, ELOOP);
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(parent.descriptor.fd, name.c_str(), target.data(), target.size());
        if (length < 0)
            return Fail(failure, shown, errno);
        if (static_cast<std::size_t>(length) >= target.size())
            return Fail(failure, shown, EAGAIN, "it was changed while it was read");
        target.resize(static_cast<std::size_t>(length));
        if (target.empty())
            return Fail(failure, shown, ENOENT);
        if (target[0] == '/')
            way.chain.resize(1);
        std::deque<std::string> followed = Parts(target);
        parts.insert(parts.begin(), followed.begin(), followed.end());
    }
    return 0;
}

// Whether the folder open as `fd` holds anything: 0 and `empty`, or an
// errno value.
int IsEmpty(int fd, bool& empty)
{
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return errno;
    DIR* folder = ::fdopendir(copy);
    if (folder == nullptr) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    empty = true;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    const int error = errno;
    ::closedir(folder);
    return error;
}

bool IsSystemFolder(const struct stat& status)
{
    for (const std::string_view folder : SYSTEM_FOLDERS) {
        struct stat system{};
        if (::stat(std::string(folder).c_str(), &system) == 0 && system.st_dev == status.st_dev &&
            system.st_ino == status.st_ino)
            return true;
    }
    return false;
}

// Whether an existing folder that is not the account's may become its: one
// of root's that is empty (made for the converter: by a preparation, or by
// the instance's set-up of its data folders), not shared (sticky, or
// writable by other accounts) and not one the system relies on. Nothing of
// it changes here.
int MayTake(const OpenFolder& folder, const std::string& shown, const Credentials& credentials,
            AccountFolderFailure& failure)
{
    const struct stat& status = folder.status;
    if (status.st_uid == credentials.uid)
        return 0;
    if (status.st_uid != 0)
        return Fail(failure, shown, EPERM, "it belongs to the account " + UserName(status.st_uid));
    if ((status.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0)
        return Fail(failure, shown, EPERM, "it is a shared folder (sticky, or other accounts may write in it)");
    if (IsSystemFolder(status))
        return Fail(failure, shown, EPERM, "it is a folder the system relies on");
    bool empty = false;
    if (const int error = IsEmpty(folder.descriptor.fd, empty))
        return Fail(failure, shown, error);
    if (!empty)
        return Fail(failure, shown, EPERM, "it is not empty: it was not made for the account");
    return 0;
}

// The folder becomes the account's: owner, primary group, mode 0700.
int TakeFolder(const OpenFolder& folder, const std::string& shown, const Credentials& credentials,
               AccountFolderFailure& failure)
{
    const struct stat& status = folder.status;
    if ((status.st_uid != credentials.uid || status.st_gid != credentials.gid) &&
        ::fchown(folder.descriptor.fd, credentials.uid, credentials.gid) != 0)
        return Fail(failure, shown, errno);
    if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.descriptor.fd, 0700) != 0)
        return Fail(failure, shown, errno);
    return 0;
}

// Makes the missing folders below the one reached: the folders above as
// the caller's own (0777 less the umask, as any folder the service makes),
// the last one 0700; each opened as it is made.
int MakeFolders(Way& way, AccountFolderFailure& failure)
{
    for (std::size_t k = 0; k < way.missing.size(); ++k) {
        OpenFolder& parent = *way.chain.back();
        const std::string& name = way.missing[k];
        const std::string shown = Below(parent.shown, name);
        const bool last = k + 1 == way.missing.size();
        if (::mkdirat(parent.descriptor.fd, name.c_str(), last ? 0700 : 0777) != 0)
            return Fail(failure, shown, errno);
        if (const int error = Open(way, parent.descriptor.fd, name, shown, failure))
            return Fail(failure, shown, error);
    }
    return 0;
}

// The entry of the named user `uid` in `list`, made (with no rights) when
// missing.
int UserEntry(AccessList& list, uid_t uid, acl_entry_t& found)
{
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list.acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_USER)
            continue;
        auto* qualifier = static_cast<uid_t*>(acl_get_qualifier(entry));
        const bool same = qualifier != nullptr && *qualifier == uid;
        acl_free(qualifier);
        if (same) {
            found = entry;
            return 0;
        }
    }
    acl_permset_t permissions;
    if (acl_create_entry(&list.acl, &found) != 0 || acl_set_tag_type(found, ACL_USER) != 0 ||
        acl_set_qualifier(found, &uid) != 0 || acl_get_permset(found, &permissions) != 0 ||
        acl_clear_perms(permissions) != 0 || acl_set_permset(found, permissions) != 0)
        return errno;
    return 0;
}

// Adds execute to an entry's rights, keeping the others.
int AddExecute(acl_entry_t entry)
{
    acl_permset_t permissions;
    if (acl_get_permset(entry, &permissions) != 0 || acl_add_perm(permissions, ACL_EXECUTE) != 0 ||
        acl_set_permset(entry, permissions) != 0)
        return errno;
    return 0;
}

bool HasExecute(acl_entry_t entry)
{
    acl_permset_t permissions;
    return acl_get_permset(entry, &permissions) == 0 && acl_get_perm(permissions, ACL_EXECUTE) == 1;
}

// Who an entry of the group class names, for messages.
std::string EntryName(acl_entry_t entry, acl_tag_t tag, gid_t owningGroup)
{
    if (tag == ACL_GROUP_OBJ)
        return "the folder's group " + GroupName(owningGroup);
    void* qualifier = acl_get_qualifier(entry);
    if (qualifier == nullptr)
        return "an entry of its access list";
    const std::string name = tag == ACL_USER ? "the account " + UserName(*static_cast<uid_t*>(qualifier))
                                             : "the group " + GroupName(*static_cast<gid_t*>(qualifier));
    acl_free(qualifier);
    return name;
}

// Lets `uid` pass the folder: its named entry gains execute, and so does
// the mask; a list without a mask gets the one POSIX computes (the union of
// the group class, which gives no entry more than it lists). A mask that
// withholds execute from another entry of the group class (the owning
// group, a named user or group) would give it to that entry as well: the
// folder is refused (EPERM, `refusal` naming the entry) and left as it is.
// With `apply` false, only that is checked.
int GrantPassage(const OpenFolder& folder, uid_t uid, bool apply, std::string& refusal)
{
    AccessList list;
    list.acl = acl_get_fd(folder.descriptor.fd);
    if (list.acl == nullptr)
        return errno;
    acl_entry_t entry;
    acl_entry_t mask = nullptr;
    std::string withheld;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list.acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0)
            return errno;
        if (tag == ACL_MASK) {
            mask = entry;
            continue;
        }
        if (tag != ACL_GROUP_OBJ && tag != ACL_USER && tag != ACL_GROUP)
            continue;
        if (tag == ACL_USER) {
            void* qualifier = acl_get_qualifier(entry);
            const bool own = qualifier != nullptr && *static_cast<uid_t*>(qualifier) == uid;
            acl_free(qualifier);
            if (own)
                continue;
        }
        if (withheld.empty() && HasExecute(entry))
            withheld = EntryName(entry, tag, folder.status.st_gid);
    }
    if (mask != nullptr && !HasExecute(mask) && !withheld.empty()) {
        refusal = "letting the account pass would give execute to " + withheld +
                  " too, which the mask of its access list withholds";
        return EPERM;
    }
    if (!apply)
        return 0;
    acl_entry_t user;
    if (const int error = UserEntry(list, uid, user))
        return error;
    if (const int error = AddExecute(user))
        return error;
    // Looked for after the new entry: making one may move the others.
    bool masked = false;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list.acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) {
            masked = true;
            if (const int error = AddExecute(entry))
                return error;
            break;
        }
    }
    if (!masked && acl_calc_mask(&list.acl) != 0)
        return errno;
    if (acl_valid(list.acl) != 0)
        return EINVAL;
    return acl_set_fd(folder.descriptor.fd, list.acl) == 0 ? 0 : errno;
}

// The folders opened on the way that the account cannot pass yet, each
// (device and inode) once; not the folder to prepare when it exists.
std::vector<const OpenFolder*> Closed(const Way& way, const Credentials& credentials, AccountFolderFailure& failure,
                                      int& error)
{
    std::vector<const OpenFolder*> closed;
    std::set<std::pair<dev_t, ino_t>> seen;
    const OpenFolder* reached = way.missing.empty() ? way.chain.back() : nullptr;
    error = 0;
    for (const auto& folder : way.opened) {
        if (folder.get() == reached || !seen.emplace(folder->status.st_dev, folder->status.st_ino).second)
            continue;
        const int passage = CheckPassage(credentials, folder->descriptor.fd);
        if (passage == EACCES) {
            closed.push_back(folder.get());
        } else if (passage != 0) {
            error = Fail(failure, folder->shown, passage);
            return {};
        }
    }
    return closed;
}

// Lets the account pass each of `closed`.
int OpenPassages(const std::vector<const OpenFolder*>& closed, const Credentials& credentials,
                 AccountFolderFailure& failure)
{
    for (const OpenFolder* folder : closed) {
        std::string refusal;
        int error = GrantPassage(*folder, static_cast<uid_t>(credentials.uid), true, refusal);
        if (error != 0)
            return Fail(failure, folder->shown, error, refusal);
        // An owner without execute, say, is not helped by a named entry.
        if ((error = CheckPassage(credentials, folder->descriptor.fd)) != 0)
            return Fail(failure, folder->shown, error);
    }
    return 0;
}

} // namespace AccountFolderDetail

int PrepareAccountFolder(const std::string& folder, const Credentials& credentials, AccountFolderFailure& failure)
{
    namespace D = AccountFolderDetail;
    if (folder.empty() || folder[0] != '/' || credentials.uid == 0)
        return D::Fail(failure, folder, EINVAL);
    std::string path = std::filesystem::path(folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return D::Fail(failure, folder, EINVAL);

    // Everything that may refuse the folder is seen before anything changes.
    D::Way way;
    if (const int error = D::Walk(path, way, failure))
        return error;
    if (way.missing.empty()) {
        if (const int error = D::MayTake(*way.chain.back(), path, credentials, failure))
            return error;
    }
    int error = 0;
    std::vector<const D::OpenFolder*> closed = D::Closed(way, credentials, failure, error);
    if (error != 0)
        return error;
    for (const D::OpenFolder* above : closed) {
        std::string refusal;
        if ((error = D::GrantPassage(*above, static_cast<uid_t>(credentials.uid), false, refusal)) != 0)
            return D::Fail(failure, above->shown, error, refusal);
    }

    if (!way.missing.empty()) {
        if ((error = D::MakeFolders(way, failure)) != 0)
            return error;
        // The folders made above the last one are passed too.
        for (std::size_t k = way.opened.size() - way.missing.size(); k + 1 < way.opened.size(); ++k) {
            if ((error = D::CheckPassage(credentials, way.opened[k]->descriptor.fd)) == EACCES)
                closed.push_back(way.opened[k].get());
            else if (error != 0)
                return D::Fail(failure, way.opened[k]->shown, error);
        }
    }
    if ((error = D::TakeFolder(*way.chain.back(), path, credentials, failure)) != 0)
        return error;
    if ((error = D::OpenPassages(closed, credentials, failure)) != 0)
        return error;

    // The whole way, as the account's programs will take it.
    error = D::AsAccount(credentials, [&path] {
        return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    });
    return error == 0 ? 0 : D::Fail(failure, path, error);
}

int PrepareAccountFolder(const std::string& folder, const std::string& user, AccountFolderFailure& failure)
{
    Credentials credentials;
    if (const int error = UserCredentials(user, credentials))
        return AccountFolderDetail::Fail(failure, folder, error);
    return PrepareAccountFolder(folder, credentials, failure);
}

} // namespace Platform
