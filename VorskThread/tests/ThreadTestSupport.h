/*
 * Lets tests observe exceptions that escape a thread and wait on conditions that other threads
 * bring about. A scope object installs a recorder as the process's notification interface and puts
 * the former one back when it ends. Reports arrive on whichever thread notifies, so a mutex guards
 * them.
 */
#pragma once
// Helpers of the thread library's tests.

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VorskThread::Testing {

// A host's notification interface that records escaped exceptions.
class RecordingNotifications : public Vorsk::GlobalNotifications {
public:
    struct Report {
        std::string threadName;
        std::string what;
        bool base = false;
        bool standard = false;
    };

    void UnhandledException(const Vorsk::NotificationContext& context) override
    {
        Report report;
        report.threadName = context.ThreadName();
        // The library's own exception takes precedence; with neither kind present, both flags stay
        // false and the text empty.
        if (context.Exception() != nullptr) {
            report.base = true;
            report.what = context.Exception()->WhatUtf8();
        } else if (context.StdException() != nullptr) {
            report.standard = true;
            report.what = context.StdException()->what();
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Reports.push_back(report);
    }

    std::vector<Report> Reports() const
    {
        // Returns a copy made under the lock, so callers can inspect it while other threads still
        // report.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Reports;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Report> m_Reports;
};

// Installs a RecordingNotifications for one scope.
class NotificationsScope {
public:
    NotificationsScope()
        : m_Recorder(new RecordingNotifications),
          m_Previous(Vorsk::GlobalNotifications::SetNotificationInterface(m_Recorder))
    {
    }
    ~NotificationsScope() { Vorsk::GlobalNotifications::SetNotificationInterface(m_Previous); }

    RecordingNotifications& Recorder() { return *m_Recorder; }

private:
    // Must stay declared before m_Previous, whose initialiser passes this pointer to
    // SetNotificationInterface.
    Vorsk::SmartPtr<RecordingNotifications> m_Recorder;
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_Previous;
};

// Polls `condition` for up to five seconds.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        // Checked only after the condition fails, so a condition already true returns without
        // sleeping, and a slow one can overrun the limit.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A pause long enough for another thread to reach a blocking call.
inline void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

inline long long ElapsedMs(std::chrono::steady_clock::time_point since)
{
    // The cast truncates: 49.9 ms elapsed gives 49.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

} // namespace VorskThread::Testing
