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
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, length).find(part) != std::string::npos)
            names.emplace_back(target, length);
    }
    ::closedir(directory);
    return names;
}

} // namespace Vorsk::Testing
