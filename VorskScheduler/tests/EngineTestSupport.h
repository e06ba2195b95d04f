#pragma once
// The engine tests' pieces: tasks that record their runs, a scheduler that
// makes them from saved sections, a log that keeps its entries, and a
// clock whose time moves only as far as the test lets it.

#include "SchedulerTestSupport.h"

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskScheduler.h>
#include <VorskScheduler/VorskTask.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <Platform/Utf8.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VorskSchedulerNS {

// Runs a job the way the scheduler's run thread does.
class JobRunAccess {
public:
    static long Run(Job& job, long timeLimit) { return job.Execute(timeLimit); }
};

namespace Testing {

// A fresh state directory (for the password key) for the length of a test.
class StateDirectoryScope {
public:
    StateDirectoryScope()
    {
        char pattern[] = "/tmp/kyto-scheduler-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            m_Path = pattern;
        m_Previous = UserInfo::GetStateDirectory();
        UserInfo::PutStateDirectory(m_Path);
    }
    ~StateDirectoryScope()
    {
        UserInfo::PutStateDirectory(m_Previous);
        if (!m_Path.empty()) {
            ::unlink((m_Path + "/scheduler.key").c_str());
            ::rmdir(m_Path.c_str());
        }
    }
    StateDirectoryScope(const StateDirectoryScope&) = delete;
    StateDirectoryScope& operator=(const StateDirectoryScope&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
    std::string m_Previous;
};

// Keeps the comment and severity of every closed entry.
class RecordingLog : public Vorsk::LogCallInterface {
public:
    struct Entry {
        std::string Text;
        Vorsk::LogEntryCallInterface::EntrySeverities Severity;
    };

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(Entry{Platform::NarrowToUtf8(entry->GetComment()), entry->GetSeverity()});
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const Entry& entry : Entries())
            if (entry.Severity == Vorsk::LogEntryCallInterface::ERROR)
                errors.push_back(entry.Text);
        return errors;
    }
    bool Contains(const std::string& part) const
    {
        for (const Entry& entry : Entries())
            if (entry.Text.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};

// A task whose runs are recorded; its result, and what it does while it
// runs, are the test's.
class RecordingTask : public Task {
public:
    explicit RecordingTask(ExecutionResult result = SUCCESS, std::int32_t exitCode = 0)
        : m_Result(result), m_ExitCode(exitCode)
    {
    }

    ExecutionResult Execute(std::int32_t timeLimit, std::int32_t& exitCode) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Limits.push_back(timeLimit);
            m_Uids.push_back(::geteuid());
            m_Dates.push_back(Clock::Current()->Now());
        }
        if (m_Work)
            m_Work();
        exitCode = m_ExitCode;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ++m_Finished;
        }
        m_Changed.notify_all();
        return m_Result;
    }
    void Stop() override {}
    void Kill() override {}
    bool Join(unsigned int) override { return true; }

    void PutWork(std::function<void()> work) { m_Work = std::move(work); }
    std::size_t Runs() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Limits.size();
    }
    std::vector<std::int32_t> Limits() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Limits;
    }
    std::vector<uid_t> Uids() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Uids;
    }
    std::vector<Vorsk::DateTime> Dates() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Dates;
    }
    // Waits (at most 10 real seconds) for `count` finished runs.
    bool WaitForRuns(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Finished >= count; });
    }

private:
    ExecutionResult m_Result;
    std::int32_t m_ExitCode;
    std::function<void()> m_Work;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::int32_t> m_Limits;
    std::vector<uid_t> m_Uids;
    std::vector<Vorsk::DateTime> m_Dates;
    std::size_t m_Finished = 0;
};

// Makes RecordingTasks from saved sections; the task's tag chooses its result.
class TestScheduler : public Scheduler {
public:
    using Scheduler::Scheduler;

    std::vector<std::u16string> CustomKeys;

protected:
    Vorsk::SmartPtr<Task> CreateTaskFromConfig(VorskConfig::XMLConfig::Section& section) const override
    {
        return Vorsk::SmartPtr<Task>(new RecordingTask(
            static_cast<Task::ExecutionResult>(section.GetValue(u"Tag")->AsInt())));
    }
    void CustomSave(VorskConfig::XMLConfig::Section& section) const override
    {
        section.CreateValue(u"Custom", std::u16string(u"kept"));
    }
};

// Time that moves only up to a limit the test sets: a wait whose end is
// within the limit returns at once, with the clock at its end; one that
// would pass the limit blocks, in real time, until the limit moves or an
// event comes. Every wait asked for is recorded.
class SimulatedClock : public Clock {
public:
    explicit SimulatedClock(Vorsk::DateTime now) : m_Now(now), m_Limit(now) {}

    Vorsk::DateTime Now() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Now;
    }

    VorskThread::WaitResults Wait(VorskThread::MultiEventSemaphore& events, std::vector<std::uint32_t>& indexes,
                                  std::uint32_t milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Waits.push_back(milliseconds);
        const Vorsk::DateTime end = m_Now + static_cast<std::int32_t>(milliseconds / 1000);
        m_Changed.notify_all();
        for (;;) {
            lock.unlock();
            const VorskThread::WaitResults result = events.Wait(indexes, 2);
            lock.lock();
            if (result == VorskThread::SIGNALED)
                return result;
            if (end <= m_Limit) {
                if (m_Now < end)
                    m_Now = end;
                return VorskThread::TIMED_OUT;
            }
        }
    }

    // Lets time run up to `limit`.
    void RunTo(Vorsk::DateTime limit)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Limit = limit;
    }
    std::vector<std::uint32_t> Waits() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Waits;
    }
    // Waits (at most 10 real seconds) until `count` waits were asked for.
    bool WaitForWaits(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Waits.size() >= count; });
    }

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    Vorsk::DateTime m_Now;
    Vorsk::DateTime m_Limit;
    std::vector<std::uint32_t> m_Waits;
};

} // namespace Testing
} // namespace VorskSchedulerNS
