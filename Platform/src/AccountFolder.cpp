#include <Platform/AccountFolder.h>

#include <Platform/Accounts.h>
#include <Platform/Logon.h>
#include <Platform/SystemError.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

namespace AccountFolderDetail {

// A descriptor closed on every way out.
struct FolderDescriptor {
    int fd = -1;
    FolderDescriptor() = default;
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

int Fail(AccountFolderFailure& failure, const std::string& folder, int error, std::string reason = {})
{
    failure.folder = folder;
    failure.error = error;
    failure.reason = reason.empty() ? SystemErrorTextUtf8(error) : std::move(reason);
    return error;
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

// The folders above `path` (absolute, in normal form), from "/" down,
// without `path` itself.
std::vector<std::string> FoldersAbove(const std::string& path)
{
    std::vector<std::string> folders{"/"};
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        folders.push_back(path.substr(0, slash));
    return folders;
}

// Makes what is missing of `path`: the folders above as the caller's own
// (0777 less the umask, as any folder the service makes), the last one
// 0700.
int MakeFolders(const std::string& path, AccountFolderFailure& failure)
{
    std::vector<std::string> folders = FoldersAbove(path);
    folders.push_back(path);
    for (const std::string& folder : folders) {
        struct stat status;
        if (::stat(folder.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return Fail(failure, folder, ENOTDIR);
            continue;
        }
        if (errno != ENOENT)
            return Fail(failure, folder, errno);
        if (::mkdir(folder.c_str(), folder == path ? 0700 : 0777) != 0 && errno != EEXIST)
            return Fail(failure, folder, errno);
    }
    return 0;
}

// The folder becomes the account's: owner, primary group, mode 0700. A
// folder of another account than root is never taken from it.
int TakeFolder(const std::string& path, const std::string& shown, const Credentials& credentials,
               AccountFolderFailure& failure)
{
    FolderDescriptor folder;
    folder.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0)
        return Fail(failure, shown, errno);
    struct stat status;
    if (::fstat(folder.fd, &status) != 0)
        return Fail(failure, shown, errno);
    if (status.st_uid != 0 && status.st_uid != credentials.uid) {
        UserAccount owner;
        const std::string name = FindUser(status.st_uid, owner) == 0 ? owner.name : std::to_string(status.st_uid);
        return Fail(failure, shown, EPERM, "it belongs to the account " + name);
    }
    if ((status.st_uid != credentials.uid || status.st_gid != credentials.gid) &&
        ::fchown(folder.fd, credentials.uid, credentials.gid) != 0)
        return Fail(failure, shown, errno);
    if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.fd, 0700) != 0)
        return Fail(failure, shown, errno);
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

// Lets `uid` pass the folder open as `fd`: its named entry gains execute,
// and so does the mask; a list without a mask gets the one POSIX computes
// (the union of the group class, which gives no entry more than it lists).
int GrantPassage(int fd, uid_t uid)
{
    AccessList list;
    list.acl = acl_get_fd(fd);
    if (list.acl == nullptr)
        return errno;
    acl_entry_t user;
    if (const int error = UserEntry(list, uid, user))
        return error;
    if (const int error = AddExecute(user))
        return error;
    // Looked for after the new entry: making one may move the others.
    acl_entry_t entry;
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
    return acl_set_fd(fd, list.acl) == 0 ? 0 : errno;
}

// Lets the account pass `folder` unless it does already; each folder
// (device and inode) once.
int OpenPassage(const std::string& folder, const Credentials& credentials,
                std::set<std::pair<dev_t, ino_t>>& seen, AccountFolderFailure& failure)
{
    FolderDescriptor descriptor;
    descriptor.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor.fd < 0)
        return Fail(failure, folder, errno);
    struct stat status;
    if (::fstat(descriptor.fd, &status) != 0)
        return Fail(failure, folder, errno);
    if (!seen.emplace(status.st_dev, status.st_ino).second)
        return 0;
    int error = CheckPassage(credentials, descriptor.fd);
    if (error != EACCES)
        return error == 0 ? 0 : Fail(failure, folder, error);
    if ((error = GrantPassage(descriptor.fd, static_cast<uid_t>(credentials.uid))) != 0)
        return Fail(failure, folder, error);
    // An owner without execute, say, is not helped by a named entry.
    if ((error = CheckPassage(credentials, descriptor.fd)) != 0)
        return Fail(failure, folder, error);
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

    if (const int error = D::MakeFolders(path, failure))
        return error;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return D::Fail(failure, path, errno);
    if (const int error = D::TakeFolder(resolved, path, credentials, failure))
        return error;

    std::vector<std::string> above = D::FoldersAbove(path);
    for (std::string& real : D::FoldersAbove(resolved))
        above.push_back(std::move(real));
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& passed : above) {
        if (const int error = D::OpenPassage(passed, credentials, seen, failure))
            return error;
    }

    // The whole way, as the account's programs will take it.
    const int error = D::AsAccount(credentials, [&path] {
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
