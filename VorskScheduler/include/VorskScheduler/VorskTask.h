#pragma once
// One piece of a job's work. The owner of the scheduler derives its task
// classes from Task and supplies Execute (and Stop, Kill and Join, which
// only the owner calls); the job runs the task through Launch, which
// records the run state and logs the run's start and outcome to the job's
// log ("VorskScheduler" messages 7, then 6 or 5).

#include <VorskScheduler/VorskSchedulerExport.h>
#include <VorskScheduler/VorskBasicObject.h>
#include <VorskScheduler/VorskRunnableObject.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <cstdint>

namespace VorskSchedulerNS {

class Job;

class VORSKSCHEDULER_EXPORT Task : public BasicObject, public RunnableObject, public Vorsk::RefCounted {
public:
    enum ExecutionResult : std::int32_t {
        SUCCESS = 0,
        FAILURE_WITH_EXIT_CODE = 1,
        // Also what a task gets, unlaunched, when its job's time budget is spent.
        FAILURE = 2,
    };

    // Enabled, with no owner and no log.
    Task();
    ~Task() override;

    // BasicObject's keys, under the task lock.
    void Save(VorskConfig::XMLConfig::Section& section) const override;
    void Load(VorskConfig::XMLConfig::Section& section) override;
    // No change event: a task's flag is read when its job runs.
    void PutEnabled(bool enabled) override;

    // Runs the work; `timeLimit` in seconds, 0 for none. Other results than
    // the three above stop the job like a failure and are not logged.
    virtual ExecutionResult Execute(std::int32_t timeLimit, std::int32_t& exitCode) = 0;
    virtual void Stop() = 0;
    virtual void Kill() = 0;
    virtual bool Join(unsigned int milliseconds) = 0;

    // Asks the owning job to remove this task.
    void Delete();
    std::int32_t GetExitCode() const;

private:
    friend class Job;
    void Initialize(Job* owner, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
    void ClearOwner();
    void PutExitCode(std::int32_t exitCode);
    ExecutionResult Launch(long timeLimit);
    void Log(std::int32_t messageId, const std::u16string& name, const long* duration) const;

    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    mutable VorskThread::CriticalSection m_TaskLock{4000};
    Job* m_Owner = nullptr;
    std::int32_t m_ExitCode = 0;
};

} // namespace VorskSchedulerNS
