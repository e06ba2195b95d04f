/*
 * Wraps one inotify descriptor: watches are added and removed by number, and Read turns the
 * kernel's packed records into NotifyEvent values. Open has to succeed before the other calls,
 * since they pass m_Descriptor straight to the kernel. Failures come back as errno values, 0
 * meaning success.
 */
#include <Platform/DirectoryNotifier.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace Platform {

// IN_ONLYDIR makes a watch on anything but a directory fail, and IN_EXCL_UNLINK ends events for
// entries already unlinked from it.
const std::uint32_t DirectoryNotifier::WATCH_MASK = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_MODIFY |
                                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                                    IN_DONT_FOLLOW | IN_EXCL_UNLINK;

DirectoryNotifier::~DirectoryNotifier()
{
    if (m_Descriptor >= 0)
        ::close(m_Descriptor);
}

int DirectoryNotifier::Open()
{
    if (m_Descriptor >= 0)
        return 0;
    m_Descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return m_Descriptor >= 0 ? 0 : errno;
}

int DirectoryNotifier::AddWatch(const std::string& path, int& watch)
{
    watch = ::inotify_add_watch(m_Descriptor, path.c_str(), WATCH_MASK);
    return watch >= 0 ? 0 : errno;
}

int DirectoryNotifier::AddAttributeWatch(const std::string& path, int& watch)
{
    // IN_MASK_ADD extends a watch the same directory may already have; without it the new mask
    // would replace the one set by AddWatch.
    watch = ::inotify_add_watch(m_Descriptor, path.c_str(), IN_ATTRIB | IN_MASK_ADD | IN_ONLYDIR);
    return watch >= 0 ? 0 : errno;
}

void DirectoryNotifier::RemoveWatch(int watch) noexcept
{
    ::inotify_rm_watch(m_Descriptor, watch);
}

int DirectoryNotifier::Read(std::vector<NotifyEvent>& events)
{
    // Aligned for the records the kernel writes.
    alignas(inotify_event) static thread_local char buffer[READ_SIZE];
    ssize_t size;
    do
        size = ::read(m_Descriptor, buffer, sizeof buffer);
    while (size < 0 && errno == EINTR);
    // The descriptor is non-blocking, so an empty queue arrives here as EAGAIN.
    if (size < 0)
        return errno;
    // Records vary in length: a 16-byte header with len 16 moves the offset by 32. Events are
    // appended, and what the caller already held stays.
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= size;) {
        inotify_event record;
        std::memcpy(&record, buffer + offset, sizeof record);
        NotifyEvent event;
        event.watch = record.wd;
        event.mask = record.mask;
        event.cookie = record.cookie;
        // The kernel pads names with NULs, and len counts the padding, hence strnlen.
        if (record.len > 0)
            event.name.assign(buffer + offset + sizeof record, ::strnlen(buffer + offset + sizeof record, record.len));
        events.push_back(std::move(event));
        offset += static_cast<ssize_t>(sizeof record + record.len);
    }
    return 0;
}

} // namespace Platform
