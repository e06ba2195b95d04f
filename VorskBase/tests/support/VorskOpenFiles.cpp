/*
 * Finds files this process holds open by reading the links in /proc/self/fd, where the kernel
 * marks a removed name with a suffix. OpenFilesNamed does the scan, and the other two functions
 * filter its result by that suffix and by where the file lies or what it is called. A file open
 * through two descriptors is listed twice.
 */
#include "VorskOpenFiles.h"

#include <dirent.h>
#include <unistd.h>

namespace Vorsk::Testing {

std::vector<std::string> OpenFilesNamed(const std::string& part)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr)
        return names;
    while (const dirent* entry = ::readdir(directory)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminating zero, so `length` bounds the text. It fails for "." and
        // "..", which are thereby skipped.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, length).find(part) != std::string::npos)
            names.emplace_back(target, length);
    }
    ::closedir(directory);
    return names;
}

namespace {

constexpr char DELETED[] = " (deleted)";

bool IsDeleted(const std::string& target)
{
    return target.ends_with(DELETED);
}

// The last component of a deleted file's name.
std::string LastName(const std::string& target)
{
    // sizeof counts the terminating zero, hence the + 1; the target must have passed IsDeleted.
    // "/tmp/#12 (deleted)" becomes "/tmp/#12", then "#12".
    const std::string name = target.substr(0, target.size() - sizeof DELETED + 1);
    return name.substr(name.rfind('/') + 1);
}

} // namespace

std::vector<std::string> OpenNamelessFilesIn(const std::string& folder)
{
    // The closing slash keeps "/tmp/a" from matching files in "/tmp/ab".
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    std::vector<std::string> names;
    for (const std::string& target : OpenFilesNamed(prefix)) {
        if (target.rfind(prefix, 0) == 0 && IsDeleted(target) &&
            target.find('/', prefix.size()) == std::string::npos)
            names.push_back(target);
    }
    return names;
}

std::vector<std::string> OpenSpillFiles(const std::string& part)
{
    std::vector<std::string> names;
    for (const std::string& target : OpenFilesNamed(part)) {
        if (!IsDeleted(target))
            continue;
        const std::string name = LastName(target);
        // A lone "#" or one followed by anything but digits is no inode name.
        if ((name.size() > 1 && name[0] == '#' && name.find_first_not_of("0123456789", 1) == std::string::npos) ||
            name.rfind("VorskDiskBuffer-", 0) == 0)
            names.push_back(target);
    }
    return names;
}

} // namespace Vorsk::Testing
