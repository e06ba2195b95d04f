/*
 * Carries out path operations through POSIX calls, keeping no state between them, and reports
 * failures as errno values. Names go to the kernel as given, so a path text passes through
 * SystemName first. Looking at a name and at a directory entry both end in one routine that turns
 * stat results into attribute bits. A move tries a kernel rename first and falls back on copy and
 * unlink only between file systems.
 */
#include "VorskPathSystem.h"

#include <VorskBase/VorskString.h>

#include "VorskFileIO.h"
#include "VorskMountTable.h"
#include "VorskPathText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace VorskFile::PathSystem {

namespace {

// Only the last component counts: "/a/.b" is hidden, "/a/.b/c" is not. A trailing slash leaves an
// empty component, which is not hidden; the size test excludes ".".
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
        // Null for an unreachable target: no type bit is set, the size stays 0 and the date comes
        // from the link itself.
        content = target;
    } else if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // Judged by the mode bits alone, not by what the caller may do: one write bit, even the
        // group's, makes the name writable.
        bits |= FileIO::ATTRIBUTE_READONLY;
    }
    if (content != nullptr) {
        if (S_ISDIR(content->st_mode))
            bits |= FileIO::ATTRIBUTE_DIRECTORY;
        if (S_ISREG(content->st_mode)) {
            information.size = static_cast<std::uint64_t>(content->st_size);
            // st_blocks counts 512-byte units whatever the file system's block size. A file of
            // 1048576 bytes with 8 blocks occupies 4096, so it is sparse.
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
        return MountTable::LocalName(MountTable::Read(), text);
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
    // Any failure of stat, such as a loop of links or a refused search, counts as a missing target
    // and is not returned as an error.
    const bool reached = S_ISLNK(status.st_mode) && ::stat(name.c_str(), &target) == 0;
    information = Describe(name, status, reached ? &target : nullptr);
    return 0;
}

// Resolving a relative entry against the open descriptor keeps the look-up in the same directory
// even if that directory is renamed meanwhile.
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
    // Comes after lstat, so a missing name fails even for a bit that is ignored. Links stop here
    // because chmod would follow them and change the target.
    if (bit != FileIO::ATTRIBUTE_READONLY || S_ISLNK(status.st_mode))
        return 0;
    const mode_t permissions = status.st_mode & 07777;
    const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
    // Setting turns 0664 into 0444; clearing then gives 0644, as the group's bit is not
    // remembered. A mode that still has some write bit is left alone when clearing.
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

// Moves components from head to tail until realpath accepts head. With "/a" a link to "/x" and
// nothing below it, "/a/b/c" gives head "/a", tail "/b/c" and the result "/x/b/c".
std::string ResolvedName(const std::string& name)
{
    const std::string absolute = FileIO::AbsolutePath(name);
    std::string head = absolute;
    std::string tail;
    for (;;) {
        const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(head.c_str(), nullptr), &::free);
        if (resolved != nullptr) {
            std::string found(resolved.get());
            // The tail starts with a slash, so keeping the root would give "//b", which reads as a
            // network name.
            if (found == "/" && !tail.empty())
                found.clear();
            return found + tail;
        }
        const std::size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/")
            return absolute;
        tail.insert(0, head, slash, std::string::npos);
        // Keeps the slash when it is the first character, so that the root is tried last instead
        // of an empty name.
        head.erase(slash == 0 ? 1 : slash);
    }
}

int MakeDirectory(const std::string& name) noexcept
{
    if (name.empty())
        return ENOENT;
    return ::mkdir(name.c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& name) noexcept
{
    if (name.empty())
        return ENOENT;
    return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

int RemoveDirectory(const std::string& name) noexcept
{
    if (name.empty())
        return ENOENT;
    return ::rmdir(name.c_str()) == 0 ? 0 : errno;
}

namespace {

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice; a negative value is held but never closed.
class Descriptor {
public:
    explicit Descriptor(int descriptor) noexcept : m_Descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_Descriptor >= 0)
            ::close(m_Descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const noexcept { return m_Descriptor; }
    // Closes now, reporting what the close reports (a delayed write error).
    int Close() noexcept
    {
        const int descriptor = m_Descriptor;
        // Given up before the close, even one that fails, so the destructor cannot close a number
        // that may since belong to another file.
        m_Descriptor = -1;
        return ::close(descriptor) == 0 ? 0 : errno;
    }

private:
    int m_Descriptor;
};

constexpr std::size_t COPY_PIECE = 256 * 1024;

// Uses explicit offsets, so neither descriptor's file position matters; a read of zero bytes ends
// the copy. The non-throwing allocation turns lack of memory into ENOMEM.
int CopyContent(int from, int to) noexcept
{
    std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[COPY_PIECE]);
    if (piece == nullptr)
        return ENOMEM;
    for (std::uint64_t offset = 0;;) {
        const FileIO::Transfer read = FileIO::ReadAt(from, piece.get(), COPY_PIECE, offset);
        if (read.error != 0)
            return read.error;
        if (read.bytes == 0)
            return 0;
        const FileIO::Transfer written = FileIO::WriteAt(to, piece.get(), read.bytes, offset);
        if (written.error != 0)
            return written.error;
        offset += read.bytes;
    }
}

} // namespace

int CopyFile(const std::string& from, const std::string& to, bool replace) noexcept
{
    if (from.empty() || to.empty())
        return ENOENT;
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0)
        return errno;
    // Taken from the open descriptor, so the type, mode and times belong to the very file being
    // copied, and the access time predates the copy's own reads.
    struct stat status;
    if (::fstat(source.Get(), &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (!S_ISREG(status.st_mode))
        return EINVAL;

    // The name that cleanup unlinks: `to` itself, or the temporary file when replacing.
    std::string written = to;
    int descriptor;
    if (replace) {
        // Beside the destination, so that the rename stays on its file system.
        const std::size_t slash = to.rfind('/');
        const std::string directory = slash == std::string::npos ? "." : to.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
        // "/data/a" becomes "/data/.a.XXXXXX" and "/a" becomes "/.a.XXXXXX". mkostemp overwrites
        // the X's in this buffer, so it then holds the real name.
        written = directory + (directory == "/" ? "." : "/.") + name + ".XXXXXX";
        descriptor = ::mkostemp(written.data(), O_CLOEXEC);
    } else {
        // O_EXCL also guarantees that a later cleanup removes a file this call created. Mode 0600
        // keeps other users out until the source's permissions are set.
        descriptor = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (descriptor < 0)
        return errno;
    Descriptor target(descriptor);

    int error = CopyContent(source.Get(), target.Get());
    // The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 is copied as 0755.
    // Unlike a creation mode, this one is not reduced by the umask.
    if (error == 0 && ::fchmod(target.Get(), status.st_mode & 0777) != 0)
        error = errno;
    // Set after the content, since each write would move the modification time again.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (error == 0 && ::futimens(target.Get(), times) != 0)
        error = errno;
    // What replaces a file must be on the disk before the name moves to it.
    if (error == 0 && replace && ::fsync(target.Get()) != 0)
        error = errno;
    // Closed in any case, before the rename, so that a late write error still prevents the
    // replacement; an earlier error takes precedence.
    const int closed = target.Close();
    if (error == 0)
        error = closed;
    if (error == 0 && replace && ::rename(written.c_str(), to.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(written.c_str());
    return error;
}

int MoveName(const std::string& from, const std::string& to) noexcept
{
    if (from.empty() || to.empty())
        return ENOENT;
    // The kernel checks and renames in one step, so no other process can slip in a `to` between
    // the two.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    struct stat status;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // A file system that cannot refuse to replace by itself: checked
        // first, with a window in which another process may create `to`.
        if (::lstat(to.c_str(), &status) == 0)
            return EEXIST;
        // Only ENOENT shows that the name is free; after any other error it may exist, and rename
        // would replace it.
        if (errno != ENOENT)
            return errno;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (error != EXDEV)
        return error;

    // Another file system: files are copied, links made again.
    if (::lstat(from.c_str(), &status) != 0)
        return errno;
    if (S_ISREG(status.st_mode)) {
        if (const int copied = CopyFile(from, to, false); copied != 0)
            return copied;
    } else if (S_ISLNK(status.st_mode)) {
        // Some file systems report size 0 for a link, hence 4096. The extra byte holds the
        // terminator and reveals truncation: for a size of 5 the buffer has 6, and a length of 6
        // means the target outgrew it.
        std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1);
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) >= target.size())
            return ENAMETOOLONG;
        target[static_cast<std::size_t>(length)] = '\0';
        if (::symlink(target.data(), to.c_str()) != 0)
            return errno;
    } else {
        return EXDEV;
    }
    // The original goes last, once its replacement is complete. If it cannot be removed, the new
    // name is withdrawn, and the error is saved first because that unlink may change errno.
    if (::unlink(from.c_str()) != 0) {
        const int removal = errno;
        ::unlink(to.c_str());
        return removal;
    }
    return 0;
}

int FreeSpace(const std::string& name, std::uint64_t& bytes) noexcept
{
    if (name.empty())
        return ENOENT;
    struct statvfs status;
    if (::statvfs(name.c_str(), &status) != 0)
        return errno;
    // f_bavail leaves out blocks reserved for privileged users and counts in f_frsize units: 1000
    // of 4096 bytes give 4096000. Widening first keeps the product in 64 bits.
    bytes = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    return 0;
}

void CloseDirectory::operator()(DIR* stream) const noexcept
{
    ::closedir(stream);
}

int StoredName(const std::string& directory, const std::string& component, std::string& stored)
{
    if (directory.empty())
        return ENOENT;
    const std::string joined = directory.back() == '/' ? directory + component : directory + "/" + component;
    struct stat status;
    // Lets the file system decide whether the name exists: where case matters, "README" fails here
    // if only "readme" is stored, and no scan is made.
    if (::lstat(joined.c_str(), &status) != 0)
        return errno;
    const std::unique_ptr<DIR, CloseDirectory> stream(::opendir(directory.c_str()));
    if (stream == nullptr)
        return errno;
    const std::u16string wanted = Platform::WidenFileName(component);
    bool folded = false;
    while (const struct dirent* entry = ::readdir(stream.get())) {
        if (component == entry->d_name) {
            stored = component;
            return 0;
        }
        // Remembers the first folded match but keeps reading, since an exact one may follow:
        // looking for "readme", "Readme" gives way to a later "readme".
        if (!folded && Vorsk::WNoCase::IsEqual(Platform::WidenFileName(entry->d_name), wanted)) {
            stored = entry->d_name;
            folded = true;
        }
    }
    return folded ? 0 : ENOENT;
}

} // namespace VorskFile::PathSystem
