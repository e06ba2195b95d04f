/*
 * Finds the directory that holds a user's flag files and answers whether a named flag exists or
 * what it contains. FlagDirectory picks the location from the environment. TrustedFlagPath checks
 * the name and the directory and joins them, and both public queries start from its result.
 * Nothing is cached, so a flag created or removed while the process runs shows up at the next
 * call.
 */
#include <Platform/DebugFlags.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Platform {

namespace {

// An unset variable and one set to nothing look the same to callers, which test only for empty().
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : std::string();
}

// The calling user's home folder: HOME, else the account's.
std::string HomeFolder()
{
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    // Holds the strings that entry points to, so it must outlive the use of pw_dir. A record too
    // large for it makes the call fail and the result stay empty.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        home = found->pw_dir;
    return home;
}

} // namespace

std::string FlagDirectory()
{
    const std::string chosen = Environment("KYTO_FLAG_DIR");
    if (!chosen.empty())
        return chosen;
    // systemd lists one path per StateDirectory= entry, ':'-separated.
    const std::string state = Environment("STATE_DIRECTORY");
    // Without a ':' find gives npos and substr keeps the whole value; "/a:/b" gives "/a" and so
    // "/a/flags".
    const std::string first = state.substr(0, state.find(':'));
    if (!first.empty())
        return first + "/flags";
    std::string base = Environment("XDG_STATE_HOME");
    // A relative XDG path is to be ignored, as the base directory rules say.
    if (base.empty() || base.front() != '/') {
        const std::string home = HomeFolder();
        if (home.empty())
            return std::string();
        base = home + "/.local/state";
    }
    return base + "/kyto/flags";
}

namespace {

// The path of the switch `name` in a trusted flag directory; empty when the
// name or the directory does not qualify.
std::string TrustedFlagPath(const std::string& name)
{
    // The name must be a single path component; refusing a leading '.' also rules out "." and
    // "..".
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        return std::string();
    const std::string directory = FlagDirectory();
    if (directory.empty())
        return std::string();
    struct stat status;
    // lstat refuses a symbolic link in place of the directory. Mode 0755 owned by the effective
    // user passes, 0775 does not.
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::string();
    return directory + "/" + name;
}

constexpr std::size_t MAX_FLAG_CONTENT = 65536;

} // namespace

bool IsDebugFlagSet(const std::string& name)
{
    const std::string flag = TrustedFlagPath(name);
    struct stat status;
    return !flag.empty() && ::lstat(flag.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool ReadDebugFlag(const std::string& name, std::string& content)
{
    const std::string flag = TrustedFlagPath(name);
    if (flag.empty())
        return false;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before the type check below
    // can refuse it.
    const int fd = ::open(flag.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status;
    bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // Cleared only once the open has worked, so earlier failures leave the caller's string as it
    // was.
    content.clear();
    char buffer[4096];
    while (read && content.size() < MAX_FLAG_CONTENT) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            read = false;
        if (got <= 0)
            break;
        // The last piece is cut to the room left, so a longer file yields its first 65536 bytes
        // and still counts as read.
        content.append(buffer, std::min(static_cast<std::size_t>(got), MAX_FLAG_CONTENT - content.size()));
    }
    ::close(fd);
    return read;
}

} // namespace Platform
