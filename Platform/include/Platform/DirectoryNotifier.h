#pragma once
// Directory change notification: one inotify instance, a watch per
// directory. A rename is reported as the old name's IN_MOVED_FROM and the
// new name's IN_MOVED_TO; a watched directory that is removed, moved or
// unmounted reports IN_DELETE_SELF / IN_MOVE_SELF / IN_UNMOUNT and then
// IN_IGNORED; a full kernel queue reports IN_Q_OVERFLOW (watch -1).

#include <Platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct PLATFORM_EXPORT NotifyEvent {
    int watch = -1;
    std::uint32_t mask = 0;  // IN_* bits
    std::uint32_t cookie = 0;
    std::string name;  // relative to the watched directory; empty for the directory itself
};

class PLATFORM_EXPORT DirectoryNotifier {
public:
    // The changes every watch reports.
    static const std::uint32_t WATCH_MASK;
    // The most one Read takes.
    static constexpr std::size_t READ_SIZE = 65536;

    DirectoryNotifier() = default;
    ~DirectoryNotifier();
    DirectoryNotifier(const DirectoryNotifier&) = delete;
    DirectoryNotifier& operator=(const DirectoryNotifier&) = delete;

    // 0 or an errno value (EMFILE when the instance limit is reached).
    int Open();
    int Descriptor() const noexcept { return m_Descriptor; }

    // Watches the directory `path` (not following a last link): 0 and the
    // watch (the same watch for the same directory), ENOTDIR, ENOENT,
    // ENOSPC when the watch limit is reached, or another errno value.
    int AddWatch(const std::string& path, int& watch);
    // Watches the directory `path` for changes of its own attributes
    // (mode, owner, access list: IN_ATTRIB), added to what a watch of it
    // reports already. AddWatch of the same directory afterwards makes it a
    // full watch.
    int AddAttributeWatch(const std::string& path, int& watch);
    void RemoveWatch(int watch) noexcept;

    // The events of one read (at most READ_SIZE bytes) appended to
    // `events`: 0, EAGAIN when none waits, or another errno value.
    int Read(std::vector<NotifyEvent>& events);

private:
    int m_Descriptor = -1;
};

} // namespace Platform
