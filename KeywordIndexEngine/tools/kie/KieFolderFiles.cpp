/*
 * Writes, removes and reads small files through POSIX descriptors so that a finished change
 * survives a crash. New content goes to a temporary file that is synced and then renamed over the
 * target. All failures of the system calls go through one helper that turns errno into an
 * exception naming the file.
 */
#include "KieFolderFiles.h"

#include <VorskFile/VorskDurableRename.h>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Kie {

namespace {

// Takes the reason from errno, so nothing that may change errno can run between the failed call
// and this one.
[[noreturn]] void FileFailure(const std::filesystem::path& path, const char* what)
{
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.string());
}

} // namespace

void WriteFileDurably(const std::filesystem::path& path, const std::string& content)
{
    // In the target's own folder, so the rename stays within one file system.
    const std::filesystem::path temporary = path.string() + ".tmp";
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        FileFailure(temporary, "cannot create");
    std::size_t done = 0;
    // write may take only a part: if 4096 of 10000 bytes went, the next turn asks for the
    // remaining 5904.
    while (done < content.size()) {
        const ::ssize_t wrote = ::write(descriptor, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0) {
            // Saved because close may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            errno = error;
            FileFailure(temporary, "cannot write");
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Synced before the rename, or a crash could leave the new name on incomplete content.
    if (::fsync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        FileFailure(temporary, "cannot write");
    }
    ::close(descriptor);
    VorskFile::DurableRename(temporary.string(), path.string());
}

void RemoveFileDurably(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            return;
        FileFailure(path, "cannot remove");
    }
    // The removal is a change to the folder, so the folder is synced.
    VorskFile::SyncFolderOf(path.string());
}

std::string ReadSmallFile(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        FileFailure(path, "cannot open");
    std::string content;
    char buffer[4096];
    for (;;) {
        const ::ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(descriptor);
            errno = error;
            FileFailure(path, "cannot read");
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return content;
}

} // namespace Kie
