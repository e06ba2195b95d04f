#pragma once
// The files library's one door to the operating system.
//
// Every class of the library that opens, reads, writes, sizes or removes a
// file goes through these calls, so that the file semantics the library
// promises are carried out in one place:
//   - sharing modes are whole-file flock locks taken without waiting:
//     openers that let others read take a shared lock, openers that let
//     nobody in take an exclusive one; a conflict fails the open with
//     EWOULDBLOCK. The locks are advisory: they keep out the system's own
//     openers (also other objects of the same process), not programs that
//     do not lock. A lock is taken outside every fork window of this
//     process (ForkScope), so that a child that has not exec'd yet does
//     not hold it against its parent;
//   - write-through is O_DSYNC; cache hints are posix_fadvise advice;
//   - delete-on-close unlinks the name as soon as the file is open, so the
//     file goes with its last descriptor, also when the process dies;
//   - transfers are positioned (pread, pwrite) and retried when interrupted
//     or partial, so a file object keeps its own position;
// and so that a failed call becomes the same exception class everywhere
// (ThrowOpenError, ThrowWriteError, ThrowAs), with the library's catalogue
// text naming the file and the system's text for the error.
//
// The system calls below return 0 or an errno value and never throw; the
// Throw functions at the end turn such a value into the exception.

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace VorskFile::FileIO {

enum class Access : std::uint8_t { READ, READ_WRITE };

enum class Disposition : std::uint8_t {
    OPEN_EXISTING, // fails with ENOENT when missing
    OPEN_ALWAYS,   // creates the file when missing
    CREATE_ALWAYS, // creates, or empties an existing file once it is locked
    CREATE_NEW,    // creates; fails with EEXIST when the name exists (also
                   // as a link)
    CREATE_TEMPORARY, // the path is a template "<folder>/<name>XXXXXX<suffix>":
                      // creates a file nobody can reach by a name in the
                      // folder (see OpenTemporary), the form for temporary
                      // files
};

// What other openers may do while the file is open.
enum class Sharing : std::uint8_t {
    NONE,       // exclusive lock
    READ,       // shared lock: other readers only
    READ_WRITE, // no lock
};

enum class Advice : std::uint8_t { NORMAL, SEQUENTIAL, RANDOM };

struct OpenRequest {
    Access access = Access::READ;
    Disposition disposition = Disposition::OPEN_EXISTING;
    Sharing sharing = Sharing::READ;
    Advice advice = Advice::NORMAL;
    bool writeThrough = false;
    bool deleteOnClose = false;
    // Mode bits of a created file, less the umask.
    mode_t permissions = 0666;
};

// Opens `path` (UTF-8) close-on-exec. Returns 0 and sets `descriptor`, or
// an errno value: EWOULDBLOCK when another holder's lock conflicts with the
// sharing asked, EISDIR for a directory. Nothing stays open on failure.
int Open(const std::string& path, const OpenRequest& request, int& descriptor) noexcept;
// Creates a temporary file for reading and writing (mode 0600, close-on-
// exec, O_DSYNC with `writeThrough`) in the folder of the template
// "<folder>/<name>XXXXXX<suffix>" (the last six X before the suffix, which
// holds no "/"): a file without a name (O_TMPFILE) where the file system
// has them; elsewhere a new file of the template's name with the six X made
// unpredictable (mkostemps, which never takes a name that exists, links
// included), tried again while such names are taken, and its name removed
// at once. Either way no name in the folder leads to the file, and it goes
// with its last descriptor. Returns 0 and sets `descriptor`, or an errno
// value (EINVAL for a template without its six X); the folder's own
// failures (ENOENT, ENOTDIR, EACCES...) are its open's.
int OpenTemporary(const std::string& pattern, bool writeThrough, int& descriptor) noexcept;

// Takes the lock of `sharing` on the open file of `descriptor` without
// waiting, as Open does (outside every fork window; READ_WRITE lets the
// lock go). A lock the file held already is converted; from exclusive to
// shared that cannot fail. Returns 0 or an errno value, EWOULDBLOCK for a
// conflict, in which case the file holds no lock any more.
int Lock(int descriptor, Sharing sharing) noexcept;
// Lets go of the lock of the open file of `descriptor` for every copy of
// the descriptor: a child forked meanwhile that still holds a copy keeps
// it no longer, so that this process can take the file's lock again from
// a new descriptor. Closing alone leaves the lock with the copies.
int Unlock(int descriptor) noexcept;

// What a transfer moved, and why it stopped short (0: end of file).
struct Transfer {
    std::size_t bytes = 0;
    int error = 0;
};

// Reads until `count` bytes are read, the file ends or a call fails.
Transfer ReadAt(int descriptor, void* destination, std::size_t count, std::uint64_t offset) noexcept;
// Writes all `count` bytes or says why not; a call that stores nothing
// counts as ENOSPC.
Transfer WriteAt(int descriptor, const void* source, std::size_t count, std::uint64_t offset) noexcept;

// Sets the file's length; a longer file reads zeros in the new part.
int Truncate(int descriptor, std::uint64_t size) noexcept;
// Writes the file's data and metadata to the device. Descriptors that
// cannot be synchronised (pipes, special files) count as done.
int Sync(int descriptor) noexcept;
// The same for the data and the metadata needed to read it back (the
// length, the blocks), without the times: one journal commit fewer when
// only data changed.
int SyncData(int descriptor) noexcept;
int FileSize(int descriptor, std::uint64_t& size) noexcept;

// Gives the file disk blocks for [offset, offset + length), lengthening it
// when the range ends past its end; the range reads as before (zeros where
// nothing was written). Afterwards writes into the range cannot fail for
// want of space, which is what makes a shared mapping of it safe: a full
// disk is reported here (ENOSPC) instead of as a fault on first touch.
int Allocate(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept;
// Lengthens the file to `size` without disk blocks for the new bytes (a
// hole), once the volume shows at least `size` less the file's length
// available to this process; ENOSPC when it does not. A shorter `size`
// changes nothing.
int Lengthen(int descriptor, std::uint64_t size) noexcept;
// Gives the disk blocks of [offset, offset + length) back to the volume
// without changing the file's length: the range reads as zeros. EOPNOTSUPP
// where the file system cannot.
int PunchHole(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept;
// Sets disk blocks aside for [offset, offset + length) without changing
// the file's length; EOPNOTSUPP where the file system cannot.
int Reserve(int descriptor, std::uint64_t offset, std::uint64_t length) noexcept;
// Makes the directory entries of the folder holding `path` durable: after
// a file is created or renamed, the name survives a power cut only once its
// directory is synchronised.
int SyncParentDirectory(const std::string& path) noexcept;
// Renames `from` to `to`, replacing `to` atomically when it exists.
int Rename(const std::string& from, const std::string& to) noexcept;

// Removes the name.
int Remove(const std::string& path) noexcept;
// Whether `path` names a regular file (links followed); false when it
// cannot be looked at.
bool IsFile(const std::string& path) noexcept;
// `name` made absolute against the current directory; an absolute name is
// kept as it is.
std::string AbsolutePath(const std::string& name);

// File attribute bits as the library's users know them.
inline constexpr std::uint32_t ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t ATTRIBUTE_SPARSE_FILE = 0x200;
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;

// The attributes of `path`: directory; read-only when nobody may write it;
// hidden for a name that starts with '.'; sparse when fewer blocks are
// allocated than the length needs; reparse point for a symbolic link; the
// normal bit alone when none of these applies.
int Attributes(const std::string& path, std::uint32_t& attributes) noexcept;

// How errno values sort into the exception classes.
bool IsSharingViolation(int error) noexcept; // EWOULDBLOCK, ETXTBSY
bool IsAccessDenied(int error) noexcept;     // EACCES, EPERM
bool IsDiskFull(int error) noexcept;         // ENOSPC, EDQUOT

// A message of the library's catalogue naming `subject` as %1 (and
// `second` as %2), with the system's text for `error` attached unless it
// is 0. VORSK_FILE_MESSAGE fills in the source position.
Vorsk::SmartPtr<Vorsk::MessageInfo> Message(std::int32_t messageId, int error, const char* sourceFile,
                                            std::int32_t sourceLine, const std::string& subject);
Vorsk::SmartPtr<Vorsk::MessageInfo> Message(std::int32_t messageId, int error, const char* sourceFile,
                                            std::int32_t sourceLine, const std::string& subject,
                                            const std::string& second);

// A failed open: SharingViolationException, FileAccessDeniedException or
// FileCannotOpenException, by the error.
[[noreturn]] void ThrowOpenError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info, int error);
// A failed or short write: FileNotEnoughFreeSpace for a full disk,
// WriteErrorException otherwise.
[[noreturn]] void ThrowWriteError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info, int error);
// Any other failure, as the class the caller names.
template <class ExceptionClass>
[[noreturn]] void ThrowAs(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info)
{
    throw ExceptionClass(info);
}

} // namespace VorskFile::FileIO

#define VORSK_FILE_MESSAGE(messageId, error, ...) \
    ::VorskFile::FileIO::Message((messageId), (error), __FILE__, __LINE__, __VA_ARGS__)
