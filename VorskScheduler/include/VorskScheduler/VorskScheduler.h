#pragma once
// The scheduler: a list of jobs kept in the "Scheduler" section of an XML
// configuration, and the engine that runs them.
//
// While running, one thread ("Scheduler: Schedule") waits for the earliest
// next date of the enabled jobs (at most 86 400 seconds at a time) and
// starts each job due at that date on a thread of its own ("Scheduler:
// ExecuteJob"), in the order of the job list. Changes to jobs, schedules
// and tasks signal event 0 of the shared change events, which makes the
// schedule thread compute the date again; a finished run signals event 1.
// Stop returns once the schedule thread and every run have ended.
//
// The owner derives its scheduler from this class and supplies
// CreateTaskFromConfig, which makes a task of its own classes from a saved
// task section, and may keep settings of its own with CustomSave and
// CustomLoad. Dates and the timed wait come from the installed Clock.

#include <VorskScheduler/VorskSchedulerExport.h>
#include <VorskScheduler/VorskJob.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskConfig/VorskXMLConfig.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace VorskSchedulerNS {

class VORSKSCHEDULER_EXPORT Scheduler : public Vorsk::RefCounted {
public:
    VORSK_DECLARE_EXCEPTION(Exception, Vorsk::Exception);
    VORSK_DECLARE_EXCEPTION(CouldNotStartSchedulerException, Exception);
    VORSK_DECLARE_EXCEPTION(CouldNotStopSchedulerException, Exception);

    enum Status : std::int32_t { STOPPED = 0, STOPPING = 1, STARTING = 2, RUNNING = 3 };

    struct WaitResult {
        VorskThread::WaitResults Result = VorskThread::SIGNALED;
        std::vector<std::uint32_t> Indexes;
    };

    Scheduler(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
              const Vorsk::SmartPtr<VorskConfig::XMLConfig>& config);
    ~Scheduler() override;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    Status GetStatus() const;
    void GetJobs(Vorsk::RefCountVector<Job>& jobs) const;
    // A new, disabled job at the end of the list.
    Vorsk::SmartPtr<Job> CreateJob();
    bool RemoveJob(const Vorsk::SmartPtr<Job>& job);

    void Start();
    void Stop();
    void StopClear();

    // Replaces the configuration's "Scheduler" section with the jobs.
    void Save() const;
    // Replaces the jobs with those of the configuration's "Scheduler"
    // section, stopping a running scheduler for the time of the load.
    void Load();

protected:
    virtual Vorsk::SmartPtr<Task> CreateTaskFromConfig(VorskConfig::XMLConfig::Section& section) const = 0;
    virtual void CustomSave(VorskConfig::XMLConfig::Section& section) const;
    virtual void CustomLoad(VorskConfig::XMLConfig::Section& section);
    void PutLogger(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
    // Makes every job lose its owner and empties the list; neither stops
    // the scheduler nor signals.
    void Clear();
    // Stops a running scheduler; the status found.
    Status LockAndStop();
    // Starts a stopped scheduler.
    void UnlockAndStart();

private:
    friend class Job;
    using ThreadPtr = Vorsk::RefCount<VorskThread::Thread>;

    void PutStatus(Status status);
    void StartLocked();
    void StopLocked();
    void ClearLocked();
    void LogError(const std::u16string& text) const;
    Vorsk::DateTime GetNextDate(Vorsk::RefCountVector<Job>& due) const;
    bool WaitUntilDate(const Vorsk::DateTime& date, WaitResult& result);
    void StartRuns(Vorsk::RefCountVector<Job>& due);
    void ReleaseFinishedRuns();
    void* ScheduleThread(void* argument);
    void ExecuteJob(const Vorsk::SmartPtr<Job>& job);

    Vorsk::RefCountVector<Job> m_Jobs;
    Vorsk::SmartPtr<VorskConfig::XMLConfig> m_Config;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    Status m_Status = STOPPED;
    ChangeEvents m_Events;
    mutable VorskThread::CriticalSection m_SchedulerLock{4000};
    mutable VorskThread::CriticalSection m_StartStopLock{4000};
    std::atomic<bool> m_StopRequest{false};
    VorskThread::CriticalSection m_RunTableLock{4000};
    ThreadPtr m_ScheduleThread;
    std::map<std::uint32_t, ThreadPtr> m_RunningRuns;
    std::list<ThreadPtr> m_FinishedRuns;
};

} // namespace VorskSchedulerNS
