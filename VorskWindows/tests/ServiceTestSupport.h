/*
 * Collects log lines from whichever thread closes an entry and lets a test read them or wait for
 * one. EntryClosed fills two lists under one mutex and wakes WaitFor; the getters return copies
 * taken under the same mutex, so a test can compare them while the service still logs.
 */
#pragma once
// A log sink for the service tests: it keeps the comment of every closed
// entry, with its severity, and can echo them to standard error.

#include <VorskCore/VorskLogCallInterface.h>

#include <Platform/Utf8.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace VorskWindows::ServiceTesting {

class RecordingLog : public Vorsk::LogCallInterface {
public:
    explicit RecordingLog(bool echo = false) : m_Echo(echo) {}

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::string line = Platform::NarrowToUtf8(entry->GetComment());
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(line);
        // Added under the same lock as the line, so an index means the same entry in both lists.
        m_Severities.push_back(entry->GetSeverity());
        if (m_Echo)
            std::fprintf(stderr, "%s\n", line.c_str());
        m_Changed.notify_all();
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    std::vector<Vorsk::LogEntryCallInterface::EntrySeverities> Severities() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Severities;
    }
    // Waits (at most 10 s) for a line equal to `line`.
    bool WaitFor(const std::string& line)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The condition is tested before the first wait, so a line logged earlier is found at
        // once; after a timeout the result is false.
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const std::string& seen : m_Lines)
                if (seen == line)
                    return true;
            return false;
        });
    }

private:
    bool m_Echo;
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;
    std::vector<Vorsk::LogEntryCallInterface::EntrySeverities> m_Severities;
};

} // namespace VorskWindows::ServiceTesting
