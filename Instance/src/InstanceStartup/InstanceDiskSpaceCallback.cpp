// The disk-space watcher's function: a working folder that runs low on
// space becomes the process's notification, whose owner (the service host)
// stops the service in order before a write fails. It takes no instance
// lock: it runs on the watcher's thread while a stop may hold the state
// lock and wait for that thread.

#include <KytoInstance/Instance.h>

#include <VorskFile/VorskDiskSpaceWatcher.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>

namespace Tolvan {

// Only the first low folder of the pass, the first registered, is named;
// the next pass reports again while the space stays low.
void* Instance::DiskSpaceWatcherCallback(void* notifications)
{
    const auto& low = *static_cast<const VorskFile::DiskSpaceWatcher::Notifications*>(notifications);
    if (low.empty())
        return nullptr;
    Vorsk::NotificationContext context;
    // The folder's UTF-8 name, widened to UTF-16.
    context.Path(low.front().Path());
    Vorsk::GlobalNotifications::GetNotificationInterface()->AvailableDiskSpaceIsGettingLow(context);
    return nullptr;
}

} // namespace Tolvan
