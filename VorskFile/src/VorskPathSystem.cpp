#include "VorskPathSystem.h"

#include "VorskFileIO.h"
#include "VorskPathText.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

namespace VorskFile::PathSystem {

namespace {

bool IsHiddenName(std::string_view name) noexcept
{
    const std::size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.size() > 1 && last[0] == '.' && last != "..";
}

// `target` is the link's target, null for a missing one; unused when
// `status` is not a link.
Information Describe(std::string_view name, const struct stat& status, const struct stat* target) noexcept
{
    Information information;
    std::uint32_t bits = 0;
    const struct stat* content = &status;
    if (S_ISLNK(status.st_mode)) {
        bits |= FileIO::ATTRIBUTE_REPARSE_POINT;
        content = target;
    } else if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        bits |= FileIO::ATTRIBUTE_READONLY;
    }
    if (content != nullptr) {
        if (S_ISDIR(content->st_mode))
            bits |= FileIO::ATTRIBUTE_DIRECTORY;
        if (S_ISREG(content->st_mode)) {
            information.size = static_cast<std::uint64_t>(content->st_size);
            if (static_cast<std::uint64_t>(content->st_blocks) * 512 < information.size)
                bits |= FileIO::ATTRIBUTE_SPARSE_FILE;
        }
        information.modified = content->st_mtim.tv_sec;
    } else {
        information.modified = status.st_mtim.tv_sec;
    }
    if (IsHiddenName(name))
        bits |= FileIO::ATTRIBUTE_HIDDEN;
    information.attributes = bits == 0 ? FileIO::ATTRIBUTE_NORMAL : bits;
    return information;
}

} // namespace

std::string SystemName(const std::string& text)
{
    if (PathText::IsNetworkName(text))
        return {};
    return text;
}

int Inspect(const std::string& name, Information& information) noexcept
{
    if (name.empty())
        return ENOENT;
    struct stat status;
    if (::lstat(name.c_str(), &status) != 0)
        return errno;
    struct stat target;
    const bool reached = S_ISLNK(status.st_mode) && ::stat(name.c_str(), &target) == 0;
    information = Describe(name, status, reached ? &target : nullptr);
    return 0;
}

int InspectAt(int directory, const char* entry, Information& information) noexcept
{
    struct stat status;
    if (::fstatat(directory, entry, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    struct stat target;
    const bool reached = S_ISLNK(status.st_mode) && ::fstatat(directory, entry, &target, 0) == 0;
    information = Describe(entry, status, reached ? &target : nullptr);
    return 0;
}

int ChangeAttribute(const std::string& name, std::uint32_t bit, bool set) noexcept
{
    if (name.empty())
        return ENOENT;
    struct stat status;
    if (::lstat(name.c_str(), &status) != 0)
        return errno;
    if (bit != FileIO::ATTRIBUTE_READONLY || S_ISLNK(status.st_mode))
        return 0;
    const mode_t permissions = status.st_mode & 07777;
    const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
    mode_t wanted = permissions;
    if (set)
        wanted &= ~writable;
    else if ((permissions & writable) == 0)
        wanted |= S_IWUSR;
    if (wanted == permissions)
        return 0;
    return ::chmod(name.c_str(), wanted) == 0 ? 0 : errno;
}

std::int32_t PathDate(std::int64_t seconds) noexcept
{
    return seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(seconds);
}

} // namespace VorskFile::PathSystem
