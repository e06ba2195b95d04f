#include <VorskFile/VorskSafeReplace.h>

#include "VorskFileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

namespace VorskFile::SafeReplace {

namespace {

const char TEMPORARY_SUFFIX[] = ".tmp";
const char NEW_SUFFIX[] = ".new";

// Attempts at taking the temporary file while other writers rename it away.
constexpr int OPEN_ATTEMPTS = 3;

// Closes a descriptor at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) noexcept : m_Descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_Descriptor >= 0)
            ::close(m_Descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const noexcept { return m_Descriptor; }
    void Reset(int descriptor = -1) noexcept
    {
        if (m_Descriptor >= 0)
            ::close(m_Descriptor);
        m_Descriptor = descriptor;
    }

private:
    int m_Descriptor;
};

int OpenNoInterrupt(const char* name, int flags, mode_t mode = 0) noexcept
{
    int descriptor;
    do
        descriptor = ::open(name, flags, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int LockExclusive(int descriptor) noexcept
{
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    return errno == EAGAIN ? EWOULDBLOCK : errno;
}

// Whether the open `descriptor` is the file that `name` names now (not
// following a final link).
bool IsNamedBy(int descriptor, const std::string& name) noexcept
{
    struct stat open;
    struct stat named;
    return ::fstat(descriptor, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The file that replacing `name` must replace: the target of a symbolic
// link (so that the link stays), else the name itself.
std::string ReplacedFile(const std::string& name)
{
    struct stat status;
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return name;
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(name.c_str(), nullptr), &::free);
    // A dangling link is replaced by the file itself.
    return resolved != nullptr ? std::string(resolved.get()) : name;
}

} // namespace

int SyncDirectoryOf(const std::string& name) noexcept
{
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash == 0 ? 1 : slash);
    const Descriptor descriptor(OpenNoInterrupt(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.Get() < 0)
        return errno;
    return FileIO::Sync(descriptor.Get());
}

int Promote(const std::string& name) noexcept
{
    if (name.empty())
        return ENOENT;
    try {
        const std::string target = ReplacedFile(name);
        const std::string fresh = target + NEW_SUFFIX;
        const Descriptor descriptor(OpenNoInterrupt(fresh.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (descriptor.Get() < 0)
            return errno == ENOENT ? 0 : errno;
        // A writer holds the lock until its own last rename: the old file
        // is still whole, and the writer finishes the replacement.
        const int locked = LockExclusive(descriptor.Get());
        if (locked == EWOULDBLOCK)
            return 0;
        if (locked != 0)
            return locked;
        struct stat status;
        if (::fstat(descriptor.Get(), &status) != 0)
            return errno;
        if (!S_ISREG(status.st_mode))
            return EINVAL;
        // Finished and renamed by someone else meanwhile.
        if (!IsNamedBy(descriptor.Get(), fresh))
            return 0;
        if (::rename(fresh.c_str(), target.c_str()) != 0)
            return errno;
        return SyncDirectoryOf(target);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

Result Replace(const std::string& name, std::string_view content) noexcept
{
    if (name.empty())
        return {Step::OPEN, ENOENT};
    try {
        const std::string target = ReplacedFile(name);
        const std::string temporary = target + TEMPORARY_SUFFIX;
        const std::string fresh = target + NEW_SUFFIX;

        struct stat old;
        const bool keepMode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

        // Take the temporary file and lock it; a writer that renamed it
        // between our open and our lock leaves us holding its file, which
        // we must not touch: start again on the name.
        Descriptor descriptor;
        for (int attempt = 0;; ++attempt) {
            if (attempt == OPEN_ATTEMPTS)
                return {Step::OPEN, EWOULDBLOCK};
            descriptor.Reset(OpenNoInterrupt(temporary.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (descriptor.Get() < 0)
                return {Step::OPEN, errno};
            if (const int locked = LockExclusive(descriptor.Get()); locked != 0)
                return {Step::OPEN, locked};
            struct stat status;
            if (::fstat(descriptor.Get(), &status) != 0)
                return {Step::OPEN, errno};
            if (!S_ISREG(status.st_mode))
                return {Step::OPEN, EINVAL};
            if (IsNamedBy(descriptor.Get(), temporary))
                break;
        }

        if (const int error = FileIO::Truncate(descriptor.Get(), 0); error != 0)
            return {Step::WRITE, error};
        // Keeping the old permissions is best effort: a file of another
        // owner cannot be given them.
        if (keepMode)
            ::fchmod(descriptor.Get(), old.st_mode & 07777);
        const FileIO::Transfer written = FileIO::WriteAt(descriptor.Get(), content.data(), content.size(), 0);
        if (written.error != 0)
            return {Step::WRITE, written.error};
        if (const int error = FileIO::Sync(descriptor.Get()); error != 0)
            return {Step::WRITE, error};

        if (::rename(temporary.c_str(), fresh.c_str()) != 0)
            return {Step::RENAME, errno};
        if (const int error = SyncDirectoryOf(target); error != 0) {
            ::unlink(fresh.c_str());
            return {Step::WRITE, error};
        }
        if (::rename(fresh.c_str(), target.c_str()) != 0) {
            const int error = errno;
            // Someone promoted our finished ".new" file meanwhile: it is in
            // place all the same.
            if (error == ENOENT && IsNamedBy(descriptor.Get(), target))
                return {};
            ::unlink(fresh.c_str());
            return {Step::RENAME, error};
        }
        if (const int error = SyncDirectoryOf(target); error != 0)
            return {Step::WRITE, error};
        return {};
    } catch (const std::bad_alloc&) {
        return {Step::OPEN, ENOMEM};
    }
}

} // namespace VorskFile::SafeReplace
