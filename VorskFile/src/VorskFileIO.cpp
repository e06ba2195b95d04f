/*
 * Wraps the Linux file calls for the rest of the library. Failures come back as errno values, with
 * 0 for success, and not as exceptions; ReadAt and WriteAt return a byte count beside the error.
 * Calls that a signal may interrupt are mostly repeated here, so callers need no loops of their
 * own. The last functions go the other way: they build a message from an error code, sort the code
 * into a class such as sharing violation or full disk, and throw the matching exception.
 */
#include "VorskFileIO.h"

#include "VorskForkWindow.h"

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace VorskFile::FileIO {

namespace {

// Offsets are unsigned 64-bit values here but signed in the system calls; anything larger would
// turn negative in the cast, so it is refused before.
constexpr std::uint64_t MAX_OFFSET = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Closes `descriptor` and returns `error`, which the close must not mask.
int Abandon(int descriptor, int error) noexcept
{
    ::close(descriptor);
    return error;
}

// The largest transfer of one system call; the kernel moves at most about
// 2 GiB per call anyway.
constexpr std::size_t MAX_CHUNK = 1u << 30;

} // namespace

// Opens a file that has no name and so vanishes with its last descriptor. It first asks for an
// unnamed file in the pattern's folder; where that is not supported, it creates a named one and
// unlinks it at once.
int OpenTemporary(const std::string& pattern, bool writeThrough, int& descriptor) noexcept
{
    constexpr std::size_t MARK = 6;
    const std::size_t slash = pattern.rfind('/');
    const std::size_t mark = pattern.rfind("XXXXXX");
    // The pattern needs a folder part, and the X's must be in its last component, since only the
    // file's name may vary.
    if (slash == std::string::npos || mark == std::string::npos || mark < slash ||
        pattern.find('/', mark) != std::string::npos)
        return EINVAL;
    const int extra = writeThrough ? O_DSYNC : 0;
    const std::string folder = slash == 0 ? std::string("/") : pattern.substr(0, slash);
    int opened;
    do
        opened = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | extra, 0600);
    while (opened < 0 && errno == EINTR);
    if (opened >= 0) {
        descriptor = opened;
        return 0;
    }
    // EOPNOTSUPP: a file system without unnamed files; EISDIR or EINVAL: a
    // kernel without them. Anything else is the folder's own failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    // The number of characters after the X's, which mkostemps must leave alone:
    // "/tmp/a-XXXXXX.tmp" has 17, the mark is at 7, and 17 - 7 - 6 gives 4 for ".tmp".
    const int suffix = static_cast<int>(pattern.size() - mark - MARK);
    // mkostemps tries names until one is free; a folder so full of them
    // that it gives up is tried again a few times.
    int error = EEXIST;
    for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
        // mkostemps writes the chosen name over the X's, so each attempt starts from a fresh copy.
        std::string name = pattern;
        do
            opened = ::mkostemps(name.data(), suffix, O_CLOEXEC | extra);
        while (opened < 0 && errno == EINTR);
        if (opened < 0) {
            // The loop condition looks at this: EEXIST leads to another attempt, any other error
            // ends the loop.
            error = errno;
            continue;
        }
        if (::unlink(name.c_str()) != 0)
            return Abandon(opened, errno);
        descriptor = opened;
        return 0;
    }
    return error;
}

int Open(const std::string& path, const OpenRequest& request, int& descriptor) noexcept
{
    // A temporary file takes its own way: access, sharing and permissions of the request play no
    // part, as the file is always open for both directions and has no name for others to open.
    if (request.disposition == Disposition::CREATE_TEMPORARY) {
        int opened = -1;
        if (const int error = OpenTemporary(path, request.writeThrough, opened))
            return error;
        if (request.advice == Advice::SEQUENTIAL)
            ::posix_fadvise(opened, 0, 0, POSIX_FADV_SEQUENTIAL);
        else if (request.advice == Advice::RANDOM)
            ::posix_fadvise(opened, 0, 0, POSIX_FADV_RANDOM);
        descriptor = opened;
        return 0;
    }
    // Any access other than READ opens for both directions.
    int flags = O_CLOEXEC | (request.access == Access::READ ? O_RDONLY : O_RDWR);
    switch (request.disposition) {
    case Disposition::OPEN_EXISTING: break;
    // OPEN_ALWAYS and CREATE_ALWAYS open alike, without O_TRUNC; they differ only in the emptying
    // further down.
    case Disposition::OPEN_ALWAYS:
    case Disposition::CREATE_ALWAYS: flags |= O_CREAT; break;
    case Disposition::CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case Disposition::CREATE_TEMPORARY: break;
    }
    if (request.writeThrough)
        flags |= O_DSYNC;

    int opened;
    do
        opened = ::open(path.c_str(), flags, request.permissions);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return errno;

    // A directory opens for reading on POSIX; as a file it is refused.
    struct stat status;
    if (::fstat(opened, &status) != 0)
        return Abandon(opened, errno);
    if (S_ISDIR(status.st_mode))
        return Abandon(opened, EISDIR);

    // READ_WRITE sharing takes no lock at all. The locks are advisory: they hold off only those
    // who lock the file as well.
    if (request.sharing != Sharing::READ_WRITE) {
        if (const int error = Lock(opened, request.sharing))
            return Abandon(opened, error);
    }
    // Emptied only once locked, so that a file another holder has open is
    // never cut under it.
    if (request.disposition == Disposition::CREATE_ALWAYS && status.st_size != 0 && ::ftruncate(opened, 0) != 0)
        return Abandon(opened, errno);

    if (request.advice == Advice::SEQUENTIAL)
        ::posix_fadvise(opened, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (request.advice == Advice::RANDOM)
        ::posix_fadvise(opened, 0, 0, POSIX_FADV_RANDOM);

    // The name goes now, but the file lives on until the descriptor is closed. It comes after the
    // lock, so a file in use by another holder keeps its name.
    if (request.deleteOnClose && ::unlink(path.c_str()) != 0)
        return Abandon(opened, errno);

    // Set only on full success; each failure above leaves the caller's variable untouched and
    // closes what was opened.
    descriptor = opened;
    return 0;
}

// Maps sharing to flock: NONE asks for an exclusive lock, READ_WRITE drops the lock, and the
// remaining mode takes a shared one. LOCK_NB makes a held lock fail at once instead of waiting.
int Lock(int descriptor, Sharing sharing) noexcept
{
    if (sharing == Sharing::READ_WRITE)
        return Unlock(descriptor);
    const int operation = (sharing == Sharing::NONE ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int error = 0;
    {
        // Not while a child forked by this process may still hold a copy
        // of an earlier descriptor of this file (ForkScope).
        const std::shared_lock<std::shared_mutex> window(ForkWindow());
        while (::flock(descriptor, operation) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    // One code for a held lock, whichever of the two names the system reports; IsSharingViolation
    // recognizes it.
    return error == EAGAIN ? EWOULDBLOCK : error;
}

int Unlock(int descriptor) noexcept
{
    while (::flock(descriptor, LOCK_UN) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Reads at an explicit offset and leaves the descriptor's own position alone. Fewer bytes than
// asked with error 0 mean the end of the file; with an error, `bytes` still tells how much arrived
// before it.
Transfer ReadAt(int descriptor, void* destination, std::size_t count, std::uint64_t offset) noexcept
{
    Transfer transfer;
    auto* bytes = static_cast<std::uint8_t*>(destination);
    while (transfer.bytes < count) {
        const std::uint64_t at = offset + transfer.bytes;
        if (at > MAX_OFFSET) {
            transfer.error = EOVERFLOW;
            break;
        }
        // A request for 2.5 GiB becomes pieces of 1, 1 and 0.5 GiB; a piece that comes back short
        // is simply continued from where it ended.
        const std::size_t piece = std::min(count - transfer.bytes, MAX_CHUNK);
        const ssize_t read = ::pread(descriptor, bytes + transfer.bytes, piece, static_cast<off_t>(at));
        if (read < 0) {
            if (errno == EINTR)
                continue;
            transfer.error = errno;
            break;
        }
        if (read == 0)
            break;
        transfer.bytes += static_cast<std::size_t>(read);
    }
    return transfer;
}

Transfer WriteAt(int descriptor, const void* source, std::size_t count, std::uint64_t offset) noexcept
{
    Transfer transfer;
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    while (transfer.bytes < count) {
        const std::uint64_t at = offset + transfer.bytes;
        if (at > MAX_OFFSET) {
            transfer.error = EFBIG;
            break;
        }
        const std::size_t piece = std::min(count - transfer.bytes, MAX_CHUNK);
        const ssize_t written = ::pwrite(descriptor, bytes + transfer.bytes, piece, static_cast<off_t>(at));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            transfer.error = errno;
            break;
        }
        // Without progress the loop would never end, so a write of nothing is reported as a full
        // disk.
        if (written == 0) {
            transfer.error = ENOSPC;
            break;
        }
        transfer.bytes += static_cast<std::size_t>(written);
    }
    return transfer;
}

// Works in both directions: a smaller size cuts the file, a larger one extends it with zeros that
// need not occupy space.
int Truncate(int descriptor, std::uint64_t size) noexcept
{
    if (size > MAX_OFFSET)
        return EFBIG;
    int result;
    do
        result = ::ftruncate(descriptor, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int Sync(int descriptor) noexcept
{
    if (::fsync(descriptor) == 0)
        return 0;
    // EINVAL and EROFS count as success: such a descriptor cannot be synced, so there is nothing
    // to wait for.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

int SyncData(int descriptor) noexcept
{
    if (::fdatasync(descriptor) == 0)
        return 0;
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

int FileSize(int descriptor, std::uint64_t& size) noexcept
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return errno;
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

// Gives the range real disk space and lengthens the file if the range ends past its end, unlike
// Reserve, which keeps the size.
int Allocate(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept
{
    if (length == 0)
        return 0;
    if (offset > MAX_OFFSET || length > MAX_OFFSET - offset)
        return EFBIG;
    int result;
    // posix_fallocate returns the error itself and does not set errno.
    do
        result = ::posix_fallocate(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length));
    while (result == EINTR);
    return result;
}

// Grows the file without allocating blocks, but only if the volume has room for the added length
// at this moment. The space is not reserved, so a later write can still fail. A size at or below
// the current one changes nothing.
int Lengthen(int descriptor, std::uint64_t size) noexcept
{
    std::uint64_t current = 0;
    if (const int error = FileSize(descriptor, current))
        return error;
    if (size <= current)
        return 0;
    if (size > MAX_OFFSET)
        return EFBIG;
    struct statvfs volume {};
    int result;
    do
        result = ::fstatvfs(descriptor, &volume);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return errno;
    // f_bavail counts in units of f_frsize; the block size stands in when that is 0.
    const std::uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    const std::uint64_t needed = size - current;
    // Rounds up to whole units: growing from 1000 to 10000 bytes needs 9000, which is 3 units of
    // 4096. Adding unit - 1 before dividing could wrap.
    if (unit != 0 && volume.f_bavail < needed / unit + (needed % unit != 0))
        return ENOSPC;
    return Truncate(descriptor, size);
}

// Gives the range's blocks back to the volume; it reads as zeros afterwards and the file keeps its
// size.
int PunchHole(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept
{
    if (length == 0)
        return 0;
    if (offset > MAX_OFFSET || length > MAX_OFFSET - offset)
        return EFBIG;
    int result;
    do
        result = ::fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                             static_cast<off_t>(length));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    // A kernel without the call and a file system without the feature look the same to callers.
    return errno == ENOSYS ? EOPNOTSUPP : errno;
}

// Sets blocks aside, also past the end, without changing the size that FileSize reports.
int Reserve(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept
{
    if (length == 0)
        return 0;
    if (offset > MAX_OFFSET || length > MAX_OFFSET - offset)
        return EFBIG;
    int result;
    do
        result = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    return errno == ENOSYS ? EOPNOTSUPP : errno;
}

// A new or changed name is an entry in its folder, so syncing the file alone does not make it
// last; the folder is opened and synced itself.
int SyncParentDirectory(const std::string& path) noexcept
{
    const std::size_t slash = path.find_last_of('/');
    std::string folder;
    if (slash == std::string::npos)
        folder = ".";
    else if (slash == 0)
        folder = "/";
    else
        folder = path.substr(0, slash);
    int opened;
    do
        opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return errno;
    // Worked out before the close, which may overwrite errno. EINVAL, from file systems that
    // cannot sync a folder, counts as success.
    const int result = ::fsync(opened) == 0 || errno == EINVAL ? 0 : errno;
    ::close(opened);
    return result;
}

// An existing `to` is replaced in one step, so others see either the old file or the new one.
// Across file systems it fails with EXDEV.
int Rename(const std::string& from, const std::string& to) noexcept
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Remove(const std::string& path) noexcept
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

// Follows symbolic links, so a link to a regular file counts. A path that cannot be examined gives
// false.
bool IsFile(const std::string& path) noexcept
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Puts the current directory before a relative name and drops one leading "./", but resolves
// nothing else: "a/../b" in "/home" gives "/home/a/../b". If the directory cannot be found out,
// the name comes back unchanged.
std::string AbsolutePath(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return name;
    // With a null buffer getcwd allocates the text with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&::free)> current(::getcwd(nullptr, 0), &::free);
    if (current == nullptr)
        return name;
    std::string path(current.get());
    if (name.empty())
        return path;
    if (path.back() != '/')
        path.push_back('/');
    return path + (name.starts_with("./") ? name.substr(2) : name);
}

// Derives the attribute bits from the file's status. A link is described by its target plus the
// reparse bit; if the target is missing, the call fails.
int Attributes(const std::string& path, std::uint32_t& attributes) noexcept
{
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0)
        return errno;
    struct stat status = link;
    if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &status) != 0)
        return errno;

    std::uint32_t bits = 0;
    if (S_ISDIR(status.st_mode))
        bits |= ATTRIBUTE_DIRECTORY;
    // Set when nobody has a write bit; it does not tell whether this process may write.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        bits |= ATTRIBUTE_READONLY;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot hides a name, except for "." and "..". A path ending in a slash has no name
    // left and is not hidden.
    if (nameStart < path.size() && path[nameStart] == '.' && path.compare(nameStart, std::string::npos, ".") != 0 &&
        path.compare(nameStart, std::string::npos, "..") != 0)
        bits |= ATTRIBUTE_HIDDEN;
    // st_blocks counts 512-byte units: a file of 1048576 bytes with 8 blocks occupies 4096 and is
    // therefore sparse.
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_blocks) * 512 <
                                       static_cast<std::uint64_t>(status.st_size))
        bits |= ATTRIBUTE_SPARSE_FILE;
    if (S_ISLNK(link.st_mode))
        bits |= ATTRIBUTE_REPARSE_POINT;
    // NORMAL stands alone: it is given only when no other bit applies.
    attributes = bits == 0 ? ATTRIBUTE_NORMAL : bits;
    return 0;
}

bool IsSharingViolation(int error) noexcept
{
    // ETXTBSY comes from opening a program for writing while it runs.
    return error == EWOULDBLOCK || error == EAGAIN || error == ETXTBSY;
}

bool IsAccessDenied(int error) noexcept
{
    return error == EACCES || error == EPERM;
}

bool IsDiskFull(int error) noexcept
{
    // A used-up quota counts as a full disk.
    return error == ENOSPC || error == EDQUOT;
}

// The subject becomes the first parameter of the message. Error 0 means that no system error is
// involved, and none is recorded.
Vorsk::SmartPtr<Vorsk::MessageInfo> Message(std::int32_t messageId, int error, const char* sourceFile,
                                            std::int32_t sourceLine, const std::string& subject)
{
    Vorsk::SmartPtr<Vorsk::MessageInfo> info(
        new Vorsk::MessageInfo(FileMessages::MODULE, messageId, sourceFile, sourceLine));
    info->AddParameter(subject);
    if (error != 0)
        info->SetLastError(static_cast<std::uint32_t>(error));
    return info;
}

Vorsk::SmartPtr<Vorsk::MessageInfo> Message(std::int32_t messageId, int error, const char* sourceFile,
                                            std::int32_t sourceLine, const std::string& subject,
                                            const std::string& second)
{
    Vorsk::SmartPtr<Vorsk::MessageInfo> info = Message(messageId, error, sourceFile, sourceLine, subject);
    info->AddParameter(second);
    return info;
}

// Does not return: the code picks the exception type, and whatever is neither a sharing nor an
// access failure becomes FileCannotOpenException.
void ThrowOpenError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info, int error)
{
    if (IsSharingViolation(error))
        throw SharingViolationException(info);
    if (IsAccessDenied(error))
        throw FileAccessDeniedException(info);
    throw FileCannotOpenException(info);
}

void ThrowWriteError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info, int error)
{
    if (IsDiskFull(error))
        throw FileNotEnoughFreeSpace(info);
    throw WriteErrorException(info);
}

} // namespace VorskFile::FileIO
