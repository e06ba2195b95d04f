#include <Platform/DebugFlags.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace Platform {

namespace {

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

bool IsDebugFlagSet(const std::string& name)
{
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        return false;
    const std::string directory = FlagDirectory();
    if (directory.empty())
        return false;
    struct stat status;
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    const std::string flag = directory + "/" + name;
    return ::lstat(flag.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace Platform
