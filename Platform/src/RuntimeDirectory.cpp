#include <Platform/RuntimeDirectory.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace Platform {

namespace {

// What a runtime or temporary directory must be, beside a directory (not a
// link to one):
enum class Owner {
    // the caller's (below its own runtime directory);
    CALLER,
    // the caller's, closed to everyone else (a name anybody may make);
    PRIVATE,
    // the caller's or root's, closed to others' writes (KYTO_RUNTIME_DIR:
    // anybody may make a folder and name it, and its owner could then
    // serve in a server's place).
    CALLER_OR_ROOT,
};

// Creates `path` 0700 when missing; it must then be a directory (not a
// link to one) that `owner` allows.
int EnsureDirectory(const std::string& path, Owner owner)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    const bool own = status.st_uid == ::geteuid();
    if (owner == Owner::CALLER && !own)
        return EACCES;
    if (owner == Owner::PRIVATE && (!own || (status.st_mode & 077) != 0))
        return EACCES;
    if (owner == Owner::CALLER_OR_ROOT && ((!own && status.st_uid != 0) || (status.st_mode & 022) != 0))
        return EACCES;
    return 0;
}

// Creates `path` 0700 when missing and makes it a directory of `uid` and
// `gid` with mode 0700. A directory root made is handed over; one of a third
// owner is refused (EACCES), a link or a file too (ENOTDIR: never followed).
int PrepareAccountDirectory(const std::string& path, uid_t uid, gid_t gid)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    struct stat status;
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (status.st_uid != uid && status.st_uid != 0)
        error = EACCES;
    else if ((status.st_uid != uid || status.st_gid != gid) && ::fchown(fd, uid, gid) != 0)
        error = errno;
    else if ((status.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        error = errno;
    ::close(fd);
    return error;
}

constexpr char SERVICE_DIRECTORY[] = "/run/kyto";
constexpr char VARIABLE[] = "KYTO_RUNTIME_DIR";

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

int RuntimeDirectory(std::string& path)
{
    if (const char* configured = Environment(VARIABLE)) {
        const std::string candidate(configured);
        if (const int error = EnsureDirectory(candidate, Owner::CALLER_OR_ROOT))
            return error;
        path = candidate;
        return 0;
    }
    struct stat status;
    if (::stat(SERVICE_DIRECTORY, &status) == 0 && S_ISDIR(status.st_mode) &&
        ::access(SERVICE_DIRECTORY, W_OK | X_OK) == 0) {
        path = SERVICE_DIRECTORY;
        return 0;
    }
    if (const char* xdg = Environment("XDG_RUNTIME_DIR")) {
        const std::string candidate = std::string(xdg) + "/kyto";
        if (EnsureDirectory(candidate, Owner::PRIVATE) == 0) {
            path = candidate;
            return 0;
        }
    }
    const std::string candidate = "/tmp/kyto-" + std::to_string(::geteuid());
    if (const int error = EnsureDirectory(candidate, Owner::PRIVATE))
        return error;
    path = candidate;
    return 0;
}

bool RefusedConfiguredDirectory(RuntimeFolderStatus& status)
{
    const char* configured = Environment(VARIABLE);
    struct stat folder;
    if (configured == nullptr || ::lstat(configured, &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        EnsureDirectory(configured, Owner::CALLER_OR_ROOT) != EACCES)
        return false;
    status.path = configured;
    status.owner = folder.st_uid;
    status.mode = folder.st_mode & 07777;
    return true;
}

int RuntimeSubdirectory(const char* name, std::string& path)
{
    std::string root;
    if (const int error = RuntimeDirectory(root))
        return error;
    const std::string candidate = root + "/" + name;
    if (const int error = EnsureDirectory(candidate, Owner::CALLER))
        return error;
    path = candidate;
    return 0;
}

int ClientRuntimeDirectories(std::vector<std::string>& directories)
{
    directories.clear();
    struct stat status;
    if (Environment(VARIABLE) == nullptr && ::stat(SERVICE_DIRECTORY, &status) == 0 && S_ISDIR(status.st_mode))
        directories.emplace_back(SERVICE_DIRECTORY);
    std::string own;
    const int error = RuntimeDirectory(own);
    if (error == 0 && (directories.empty() || own != directories.front()))
        directories.push_back(own);
    // The service's directory alone is still a place to look.
    return directories.empty() ? error : 0;
}

int ProgramRuntimeDirectory(std::uint32_t uid, std::uint32_t gid, std::string& path)
{
    std::string own;
    if (const int error = RuntimeDirectory(own))
        return error;
    if (uid == ::geteuid()) {
        path = own;
        return 0;
    }
    const std::string candidate = own + "-convert-" + std::to_string(uid);
    if (const int error = PrepareAccountDirectory(candidate, uid, gid))
        return error;
    path = candidate;
    return 0;
}

std::vector<std::string> ProgramEnvironment(const std::string& runtimeDirectory)
{
    const std::string prefix = std::string(VARIABLE) + "=";
    std::vector<std::string> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        if (std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*variable);
    environment.push_back(prefix + runtimeDirectory);
    return environment;
}

int TempDirectory(std::string& path)
{
    std::string base = "/tmp";
    if (const char* configured = Environment("TMPDIR")) {
        base = configured;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
    }
    const std::string candidate =
        (base == "/" ? std::string() : base) + "/kyto-tmp-" + std::to_string(::geteuid());
    if (const int error = EnsureDirectory(candidate, Owner::PRIVATE))
        return error;
    path = candidate;
    return 0;
}

} // namespace Platform
