#include <Platform/RuntimeDirectory.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

namespace {

// Creates `path` 0700 when missing; it must then be a directory (not a
// link to one). With `strict`, it must also belong to the caller and be
// closed to everyone else.
int EnsurePrivateDirectory(const std::string& path, bool strict)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    if (strict && (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0))
        return EACCES;
    return 0;
}

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

int RuntimeDirectory(std::string& path)
{
    if (const char* configured = Environment("KYTO_RUNTIME_DIR")) {
        const std::string candidate(configured);
        if (const int error = EnsurePrivateDirectory(candidate, false))
            return error;
        path = candidate;
        return 0;
    }
    struct stat status;
    if (::stat("/run/kyto", &status) == 0 && S_ISDIR(status.st_mode) && ::access("/run/kyto", W_OK | X_OK) == 0) {
        path = "/run/kyto";
        return 0;
    }
    if (const char* xdg = Environment("XDG_RUNTIME_DIR")) {
        const std::string candidate = std::string(xdg) + "/kyto";
        if (EnsurePrivateDirectory(candidate, true) == 0) {
            path = candidate;
            return 0;
        }
    }
    const std::string candidate = "/tmp/kyto-" + std::to_string(::geteuid());
    if (const int error = EnsurePrivateDirectory(candidate, true))
        return error;
    path = candidate;
    return 0;
}

int RuntimeSubdirectory(const char* name, std::string& path)
{
    std::string root;
    if (const int error = RuntimeDirectory(root))
        return error;
    const std::string candidate = root + "/" + name;
    if (::mkdir(candidate.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat status;
    if (::lstat(candidate.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    if (status.st_uid != ::geteuid())
        return EACCES;
    path = candidate;
    return 0;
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
    if (const int error = EnsurePrivateDirectory(candidate, true))
        return error;
    path = candidate;
    return 0;
}

} // namespace Platform
