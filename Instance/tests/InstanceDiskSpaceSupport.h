#pragma once
// The disk-space side of the instance's tests: the process's low-space
// reports recorded, and a small volume filled up.

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>
#include <VorskBase/VorskSmartPtr.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::Testing {

// Records the disk-space reports of the process while it is installed.
class DiskSpaceReports : public Vorsk::GlobalNotifications {
public:
    void AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext& context) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Paths.push_back(context.Path());
    }
    std::vector<std::u16string> Paths() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Paths;
    }
    // Waits, generously, until `count` reports have come.
    bool WaitFor(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Paths().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Paths().size() >= count;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<std::u16string> m_Paths;
};

// Installs `reports` as the process's notifications for its life.
class NotificationsScope {
public:
    explicit NotificationsScope(const Vorsk::SmartPtr<DiskSpaceReports>& reports)
        : m_Previous(Vorsk::GlobalNotifications::SetNotificationInterface(
              Vorsk::SmartPtr<Vorsk::GlobalNotifications>(reports.Get())))
    {
    }
    ~NotificationsScope() { Vorsk::GlobalNotifications::SetNotificationInterface(m_Previous); }
    NotificationsScope(const NotificationsScope&) = delete;
    NotificationsScope& operator=(const NotificationsScope&) = delete;

private:
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_Previous;
};

// Writes `file` until its volume has no room left.
inline void FillVolume(const std::string& file)
{
    const std::string block(4096, 'x');
    FILE* stream = std::fopen(file.c_str(), "wb");
    if (stream == nullptr)
        return;
    while (std::fwrite(block.data(), 1, block.size(), stream) == block.size() && std::fflush(stream) == 0) {
    }
    std::fclose(stream);
}

} // namespace Tolvan::Testing
