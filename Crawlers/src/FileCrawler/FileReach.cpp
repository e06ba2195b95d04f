#include "FileReach.h"

#include <Platform/Utf8.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <sys/stat.h>

#include <cerrno>

namespace Tolvan::FileCrawling {

std::string StartingPath(const std::u16string& start)
{
    try {
        VorskFile::PathT<char16_t> folder;
        VorskNetwork::URI(start, true, true).GetPath(folder);
        std::string path = Platform::NarrowFileName(folder.FullPath());
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return std::string();
    }
}

void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

namespace FileReachDetail {

// Whether `path` is `start` or lies below it.
bool StartHolds(const std::string& start, const std::string& path)
{
    if (start == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, start.size(), start) == 0 && (path.size() == start.size() || path[start.size()] == '/');
}

} // namespace FileReachDetail

int ReachFolder(const FileInformationSource& source, const std::string& folder, Platform::AccountGroups& groups,
                Platform::WalkedFolder::Ptr& reached, std::string* link)
{
    std::string best;
    for (const std::u16string& start : source.StartingURIs()) {
        const std::string path = StartingPath(start);
        if (path.empty())
            continue;
        if (FileReachDetail::StartHolds(path, folder) && path.size() > best.size())
            best = path;
        // The folder of a starting address that names a file holds what
        // lies directly in it.
        std::string parent, name;
        SplitPath(path, parent, name);
        struct stat status {};
        if (parent == folder && parent.size() > best.size() && ::lstat(path.c_str(), &status) == 0 &&
            !S_ISDIR(status.st_mode))
            best = parent;
    }
    if (best.empty())
        return EXDEV;
    Platform::WalkedFolder::Ptr start;
    if (const int error = Platform::WalkedFolder::OpenStart(best, groups, start)) {
        if (error == ELOOP && link != nullptr)
            *link = best;
        return error;
    }
    const std::string below = folder.size() > best.size() ? folder.substr(best == "/" ? 1 : best.size() + 1) : std::string();
    Platform::WalkedFolder::Ptr current = start;
    std::size_t from = 0;
    while (from < below.size()) {
        std::size_t end = below.find('/', from);
        if (end == std::string::npos)
            end = below.size();
        if (end > from) {
            const std::string name = below.substr(from, end - from);
            Platform::WalkedFolder::Ptr next;
            if (const int error = current->OpenFolder(name, groups, next)) {
                if (error == ELOOP && link != nullptr)
                    *link = current->PathOf(name);
                return error;
            }
            current = std::move(next);
        }
        from = end + 1;
    }
    reached = std::move(current);
    return 0;
}

} // namespace Tolvan::FileCrawling
