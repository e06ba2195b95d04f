#pragma once
// One crawled file opened for reading, the way the file crawler may touch a
// user's file: by its name in a folder walked by descriptors, never through
// a link (O_NOFOLLOW), read-only, never blocking on the open, regular files
// only, shared with other readers (a whole-file shared flock, taken by
// Lock, so a file another program holds exclusively is a sharing
// violation), with O_NOATIME where the kernel allows it (the file's owner,
// or a process with CAP_FOWNER). Its status, its readers and its content
// all come from the one descriptor opened.
//
// Without O_NOATIME, KeepAccessTime notes the access time before the copy
// and RestoreAccessTime puts it back, with futimens on the open file and
// the modification time left alone, only when reading changed it.

#include <Platform/KernelReaders.h>
#include <Platform/WalkedFolder.h>
#include <VorskBase/VorskHandle.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace Tolvan::FileCrawling {

class CrawledFile {
public:
    // What Open found.
    enum class Kind { REGULAR, NOT_REGULAR, LINK };

    // The file `name` of `folder`. Nothing is opened yet.
    CrawledFile(Platform::WalkedFolder::Ptr folder, std::string name);
    CrawledFile(const CrawledFile&) = delete;
    CrawledFile& operator=(const CrawledFile&) = delete;

    // Opens the file, with O_NOATIME when `keepAccessTime` and the kernel
    // allows it. A FIFO, socket, device or folder gives NOT_REGULAR and
    // a symbolic link LINK, and nothing stays open. Failures raise the file
    // layer's exceptions with its "cannot open" text:
    // FileAccessDeniedException for a refusal, FileNotFoundException for a
    // missing file, FileCannotOpenException otherwise.
    Kind Open(bool keepAccessTime);
    // Takes the shared lock of the open file: SharingViolationException
    // for a lock held elsewhere. Reads block as usual from here on.
    void Lock();
    // Who the kernel lets read the open file, its folders above included.
    // FileException with the "cannot open" text when its access list
    // cannot be read.
    Platform::KernelReaders Readers(Platform::AccountGroups& groups) const;
    const std::string& Path() const { return m_Path; }
    // Reads at most `size` bytes at the position; 0 at the end. A failed
    // read raises FileException with the file layer's "cannot read" text.
    std::uint32_t Read(void* buffer, std::uint32_t size);
    // The size and times as the open file reports them.
    const struct stat& Status() const { return m_Status; }
    bool NoAccessTime() const { return m_NoAccessTime; }
    // The descriptor, for a second opener of the same file
    // ("/proc/self/fd/N" names it).
    int Descriptor() const { return m_Handle.Ref(); }
    std::string DescriptorPath() const;

    // Puts back the access time seen at Open when reading moved it (never
    // needed with O_NOATIME). False when the file refused (the caller
    // reports it); the modification time is never touched.
    bool RestoreAccessTime();

private:
    [[noreturn]] void Fail(std::int32_t messageId, int error) const;

    Platform::WalkedFolder::Ptr m_Folder;
    std::string m_Name;
    std::string m_Path;
    Vorsk::Handle m_Handle;
    struct stat m_Status {};
    bool m_NoAccessTime = false;
};

} // namespace Tolvan::FileCrawling
