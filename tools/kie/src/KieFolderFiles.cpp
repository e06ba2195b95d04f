/*
 * Writes, removes and reads whole files through bare system calls, retrying reads and writes that
 * a signal interrupts. New content reaches its final name only by a rename, after it has been
 * flushed under a temporary one. Failed calls here end in FileFailure, which reads errno, so no
 * other call may come between.
 */
#include "KieFolderFiles.h"

#include <VorskFile/VorskDurableRename.h>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Kie {

namespace {

// Raises the failure of the last system call (errno) on `path`.
[[noreturn]] void FileFailure(const std::filesystem::path& path, const char* what)
{
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.string());
}

// An open file, closed when it goes.
class Descriptor {
public:
    Descriptor(const std::filesystem::path& path, int flags, const char* failure)
        : m_Descriptor(::open(path.c_str(), flags | O_CLOEXEC, 0644))
    {
        // A throw here skips the destructor, so close never sees a negative descriptor.
        if (m_Descriptor < 0)
            FileFailure(path, failure);
    }
    ~Descriptor() { ::close(m_Descriptor); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_Descriptor; }

private:
    const int m_Descriptor;
};

} // namespace

void WriteFileDurably(const std::filesystem::path& path, const std::string& content)
{
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        const Descriptor file(temporary, O_WRONLY | O_CREAT | O_TRUNC, "cannot create");
        // One write may take only part: if 4 of 10 bytes go, the next starts at offset 4 with 6
        // left. Empty content skips the loop and still yields an empty file.
        for (std::size_t done = 0; done < content.size();) {
            const ::ssize_t wrote = ::write(file.Get(), content.data() + done, content.size() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0)
                FileFailure(temporary, "cannot write");
            done += static_cast<std::size_t>(wrote);
        }
        // Flushed before the rename, or a crash could leave the final name on content that never
        // reached the disk.
        if (::fsync(file.Get()) != 0)
            FileFailure(temporary, "cannot write");
    }
    VorskFile::DurableRename(temporary.string(), path.string());
}

void RemoveFileDurably(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            return;
        FileFailure(path, "cannot remove");
    }
    VorskFile::SyncFolderOf(path.string());
}

void ReadFileInPieces(const std::filesystem::path& path, const std::function<void(const char*, std::size_t)>& piece)
{
    const Descriptor file(path, O_RDONLY, "cannot open");
    char buffer[1 << 16];
    for (;;) {
        const ::ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FileFailure(path, "cannot read");
        if (got == 0)
            return;
        // The buffer is reused by the next read, so `piece` must copy what it keeps. An empty file
        // never gets here.
        piece(buffer, static_cast<std::size_t>(got));
    }
}

std::string ReadSmallFile(const std::filesystem::path& path)
{
    std::string content;
    ReadFileInPieces(path, [&](const char* bytes, std::size_t size) { content.append(bytes, size); });
    return content;
}

} // namespace Kie
