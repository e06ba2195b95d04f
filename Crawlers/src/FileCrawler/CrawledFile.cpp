#include "CrawledFile.h"

#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Tolvan::FileCrawling {

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

CrawledFile::CrawledFile(Platform::WalkedFolder::Ptr folder, std::string name)
    : m_Folder(std::move(folder)), m_Name(std::move(name)), m_Path(m_Folder->PathOf(m_Name))
{
}

void CrawledFile::Fail(std::int32_t messageId, int error) const
{
    Vorsk::SmartPtr<Vorsk::MessageInfo> info(
        new Vorsk::MessageInfo(VorskFile::FileMessages::MODULE, messageId, __FILE__, __LINE__));
    info->AddParameter(m_Path);
    if (error != 0)
        info->SetLastError(static_cast<std::uint32_t>(error));
    if (messageId != VorskFile::FileMessages::CANNOT_OPEN_READ)
        throw VorskFile::FileException(info);
    switch (error) {
    case EWOULDBLOCK: throw VorskFile::SharingViolationException(info);
    case EACCES:
    case EPERM: throw VorskFile::FileAccessDeniedException(info);
    case ENOENT:
    case ENOTDIR: throw VorskFile::FileNotFoundException(info);
    default: throw VorskFile::FileCannotOpenException(info);
    }
}

CrawledFile::Kind CrawledFile::Open(bool keepAccessTime)
{
    m_Handle.Close();
    // What the name is, looked at before anything is opened: a device is
    // never opened (opening some does something), a link never followed.
    Platform::WalkedFolder::Kind named;
    if (const int error = m_Folder->KindOf(m_Name, named))
        Fail(VorskFile::FileMessages::CANNOT_OPEN_READ, error);
    if (named == Platform::WalkedFolder::Kind::LINK)
        return Kind::LINK;
    if (named != Platform::WalkedFolder::Kind::FILE)
        return Kind::NOT_REGULAR;
    // O_NOATIME is refused (EPERM) to a process that does not own the file
    // and lacks CAP_FOWNER: the file is then opened without it.
    Platform::OwnedDescriptor opened;
    int error = m_Folder->OpenFile(m_Name, O_RDONLY | (keepAccessTime ? O_NOATIME : 0), opened);
    m_NoAccessTime = keepAccessTime && error == 0;
    if (error == EPERM && keepAccessTime)
        error = m_Folder->OpenFile(m_Name, O_RDONLY, opened);
    if (error == ELOOP) {
        Platform::WalkedFolder::Kind kind;
        if (m_Folder->KindOf(m_Name, kind) == 0 && kind == Platform::WalkedFolder::Kind::LINK)
            return Kind::LINK;
    }
    if (error != 0)
        Fail(VorskFile::FileMessages::CANNOT_OPEN_READ, error);
    m_Handle = opened.Release();
    if (::fstat(m_Handle.Ref(), &m_Status) != 0)
        Fail(VorskFile::FileMessages::CANNOT_OPEN_READ, errno);
    if (!S_ISREG(m_Status.st_mode)) {
        m_Handle.Close();
        return Kind::NOT_REGULAR;
    }
    return Kind::REGULAR;
}

void CrawledFile::Lock()
{
    const int opened = m_Handle.Ref();
    int locked;
    do
        locked = ::flock(opened, LOCK_SH | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        Fail(VorskFile::FileMessages::CANNOT_OPEN_READ, errno == EAGAIN ? EWOULDBLOCK : errno);
    // Reads block as usual from here on.
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
}

Platform::KernelReaders CrawledFile::Readers(Platform::AccountGroups& groups) const
{
    Platform::KernelReaders readers;
    if (const int error = m_Folder->ReadersOf(m_Handle.Ref(), m_Status, groups, readers))
        Fail(VorskFile::FileMessages::CANNOT_OPEN_READ, error);
    return readers;
}

std::uint32_t CrawledFile::Read(void* buffer, std::uint32_t size)
{
    for (;;) {
        const ssize_t read = ::read(m_Handle.Ref(), buffer, size);
        if (read >= 0)
            return static_cast<std::uint32_t>(read);
        if (errno != EINTR)
            Fail(VorskFile::FileMessages::CANNOT_READ, errno);
    }
}

std::string CrawledFile::DescriptorPath() const
{
    return "/proc/self/fd/" + std::to_string(m_Handle.Ref());
}

bool CrawledFile::RestoreAccessTime()
{
    if (m_NoAccessTime || !m_Handle.IsValid())
        return true;
    struct stat now {};
    if (::fstat(m_Handle.Ref(), &now) != 0)
        return false;
    if (SameTime(now.st_atim, m_Status.st_atim))
        return true;
    const struct timespec times[2] = {m_Status.st_atim, {0, UTIME_OMIT}};
    return ::futimens(m_Handle.Ref(), times) == 0;
}

} // namespace Tolvan::FileCrawling
