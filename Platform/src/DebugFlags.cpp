#include <Platform/DebugFlags.h>

#include <Platform/RuntimeDirectory.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::string DebugFlagDirectory()
{
    std::string root;
    if (RuntimeDirectory(root) != 0)
        return std::string();
    return root + "/debug";
}

bool IsDebugFlagSet(const std::string& name)
{
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        return false;
    const std::string directory = DebugFlagDirectory();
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
