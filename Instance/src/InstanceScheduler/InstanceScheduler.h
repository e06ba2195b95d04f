#pragma once
// The instance's scheduler and the seven kinds of scheduled task.
//
// Jobs, schedules and tasks live in memory only: the scheduler has no
// configuration of its own, and the instance builds them again from its
// Global "Schedules" and "DetailedTasks" at every start.
//
// A task does its work as a client of the instance's own pipe: it connects
// as the service's account, invisibly (neither the connection nor its end
// is logged), sends its request (the state tasks: a read of the Global
// section, then a change when the state must change) and reads each answer.
// An answer that carries an error is logged at WARNING with the task's name
// and the error's text, and its code becomes the task's exit code (1 when
// every answer succeeded); the task still succeeds, so the job's later
// tasks run. What breaks the exchange itself (the pipe cannot be opened, a
// record cannot be read) leaves Execute, and the scheduler logs it.
//
// A task knows only the instance's name and a log, never the instance: the
// requests pass the same checks and locks as an administrator's.
//
// The classes are exported for the library's tests only.

#include <KytoInstance/KytoInstanceExport.h>

#include <VorskScheduler/VorskScheduler.h>
#include <VorskScheduler/VorskTask.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace VorskThread {
class Thread;
}

namespace Tolvan {

class ResultDefaultCommand;
class InstanceTaskConnection;

class KYTOINSTANCE_EXPORT InstanceScheduler : public VorskSchedulerNS::Scheduler {
public:
    // Jobs log to `log` (the instance's System log).
    explicit InstanceScheduler(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
    ~InstanceScheduler() override;

protected:
    // The scheduler keeps no tasks in a configuration: never a task.
    Vorsk::SmartPtr<VorskSchedulerNS::Task> CreateTaskFromConfig(
        VorskConfig::XMLConfig::Section& section) const override;
};

using InstanceSchedulerPtr = Vorsk::SmartPtr<InstanceScheduler>;

// What the seven tasks share: the exchange with the instance and what is
// done with its answers.
class KYTOINSTANCE_EXPORT InstanceTask : public VorskSchedulerNS::Task {
public:
    ~InstanceTask() override;

    // Connects, converses, and returns SUCCESS with the exit code 1, or the
    // code of an answer that carried an error. The time left is not used.
    ExecutionResult Execute(std::int32_t timeLimit, std::int32_t& exitCode) override;
    // A request sent cannot be taken back: both return at once.
    void Stop() override;
    void Kill() override;
    bool Join(unsigned int milliseconds) override;

    const std::string& GetInstanceName() const noexcept { return m_InstanceName; }

protected:
    // `log` receives the warnings of refused requests.
    InstanceTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);

    // Sends the task's requests and reads their answers; `answer` is left
    // with the head of the answer that decides (the first with an error,
    // else the last).
    virtual void Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const = 0;

private:
    const std::string m_InstanceName;
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
};

// Code 6: refreshes a source.
class KYTOINSTANCE_EXPORT PeriodicRefreshTask : public InstanceTask {
public:
    // `sourceId` is the source section's path followed by its identifier.
    PeriodicRefreshTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                        const std::u16string& sourceId, bool forceRefresh);

    const std::u16string& GetSourceID() const noexcept { return m_SourceID; }
    bool GetForceRefresh() const noexcept { return m_ForceRefresh; }

protected:
    void Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const override;

private:
    const std::u16string m_SourceID;
    const bool m_ForceRefresh;
};

// Code 10: refreshes one address of a source, committed at once.
class KYTOINSTANCE_EXPORT RefreshURITask : public InstanceTask {
public:
    RefreshURITask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                   const std::u16string& sourceId, bool recursive, bool forceRefresh, const std::u16string& uri);

    const std::u16string& GetSourceID() const noexcept { return m_SourceID; }
    bool GetRecursive() const noexcept { return m_Recursive; }
    bool GetForceRefresh() const noexcept { return m_ForceRefresh; }
    const std::u16string& GetURI() const noexcept { return m_URI; }

protected:
    void Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const override;

private:
    const std::u16string m_SourceID;
    const bool m_Recursive;
    const bool m_ForceRefresh;
    const std::u16string m_URI;
};

// A request without a record: compaction (19), the local groups (23), the
// links ranking (18, whose answer comes when the ranking is done).
class KYTOINSTANCE_EXPORT InstanceRequestTask : public InstanceTask {
public:
    std::uint32_t GetCode() const noexcept { return m_Code; }

protected:
    InstanceRequestTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                        std::uint32_t code);
    void Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const override;

private:
    const std::uint32_t m_Code;
};

class KYTOINSTANCE_EXPORT CompactIndexTask : public InstanceRequestTask {
public:
    CompactIndexTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
};

class KYTOINSTANCE_EXPORT RefreshLocalGroupsTask : public InstanceRequestTask {
public:
    RefreshLocalGroupsTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
};

class KYTOINSTANCE_EXPORT RefreshLinksRankingEngineTask : public InstanceRequestTask {
public:
    RefreshLinksRankingEngineTask(const std::string& instanceName,
                                  const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
};

// Reads a Global boolean (code 3) and, when it is not what the task wants,
// changes it (code 5), as an administrator would.
class KYTOINSTANCE_EXPORT InstanceStateTask : public InstanceTask {
public:
    // The text the value must have.
    const std::u16string& GetWantedText() const noexcept { return m_WantedText; }

protected:
    // The value `valueName` must read `wanted`.
    InstanceStateTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                      const std::u16string& valueName, bool wanted);
    void Converse(InstanceTaskConnection& connection, ResultDefaultCommand& answer) const override;

private:
    const std::u16string m_ValueName;
    const bool m_Wanted;
    const std::u16string m_WantedText;
};

// Crawling runs (true) or is paused: "CrawlingPaused" is the opposite.
class KYTOINSTANCE_EXPORT CrawlerStateTask : public InstanceStateTask {
public:
    CrawlerStateTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                     bool crawling);

    bool GetCrawling() const noexcept { return m_Crawling; }

private:
    const bool m_Crawling;
};

// "ReadOnly" as wanted.
class KYTOINSTANCE_EXPORT ReadOnlyStateTask : public InstanceStateTask {
public:
    ReadOnlyStateTask(const std::string& instanceName, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                      bool readOnly);

    bool GetReadOnly() const noexcept { return m_ReadOnly; }

private:
    const bool m_ReadOnly;
};

// Schedulers taken out of service. Each is stopped on a thread of its own:
// a stop waits for the runs in progress, whose tasks may wait for the state
// lock that the one who retires the scheduler holds. The destructor waits
// for every stop; by then the instance's pipe is closed, so no run waits
// for an answer any more.
class RetiredSchedulers {
public:
    RetiredSchedulers();
    ~RetiredSchedulers();
    RetiredSchedulers(const RetiredSchedulers&) = delete;
    RetiredSchedulers& operator=(const RetiredSchedulers&) = delete;

    void Retire(const InstanceSchedulerPtr& scheduler);

private:
    std::mutex m_Lock;
    std::list<std::unique_ptr<VorskThread::Thread>> m_Stopping;
};

} // namespace Tolvan
