#pragma once
// What the scheduler runs: schedules that say when, tasks that do the work
// in order, and the account they run as.
//
// A job is made by its scheduler, disabled, and can be enabled only while
// it belongs to one. Its next date is the earliest next date of its enabled
// schedules (the never date while disabled or without one). A run executes
// the enabled tasks of a copy of the list, one after the other, as the
// job's account when that is enabled, and stops at the first task that
// does not succeed. Every change of the lists or flags signals event 0 of
// the scheduler's change events.

#include <VorskScheduler/VorskSchedulerExport.h>
#include <VorskScheduler/VorskBasicObject.h>
#include <VorskScheduler/VorskRunnableObject.h>
#include <VorskScheduler/VorskSchedule.h>
#include <VorskScheduler/VorskTask.h>
#include <VorskScheduler/VorskUserInfo.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <cstdint>

namespace VorskWindows {
class Impersonation;
}

namespace VorskSchedulerNS {

class Scheduler;

class VORSKSCHEDULER_EXPORT Job : public BasicObject, public RunnableObject, public Vorsk::RefCounted {
public:
    VORSK_DECLARE_EXCEPTION(Exception, Vorsk::Exception);
    // Enabling a job that belongs to no scheduler.
    VORSK_DECLARE_EXCEPTION(JobHasNoParentException, Exception);

    enum ErrorCode : std::int32_t {
        NO_ERROR = 0,
        RUN_FAILED = 1,       // set only while the code is still 0
        LOGON_FAILED = 2,     // the account could not be impersonated
        TASK_EXCEPTION = 3,   // a task raised a library exception
    };

    // 2038-01-18 03:14:07 UTC: a day below the largest 32-bit date.
    static constexpr std::int32_t NEVER_DATE = 2147397247;

    ~Job() override;

    void Save(VorskConfig::XMLConfig::Section& section) const override;
    // Appends to the lists the job has; tasks are built by the owning
    // scheduler (Scheduler::CreateTaskFromConfig).
    void Load(VorskConfig::XMLConfig::Section& section) override;
    void PutEnabled(bool enabled) override;

    void GetSchedules(Vorsk::RefCountVector<Schedule>& schedules) const;
    void GetTasks(Vorsk::RefCountVector<Task>& tasks) const;
    Vorsk::SmartPtr<Schedule> CreateSchedule();
    void AddTask(const Vorsk::SmartPtr<Task>& task);
    bool RemoveSchedule(const Vorsk::SmartPtr<Schedule>& schedule);
    bool RemoveTask(const Vorsk::SmartPtr<Task>& task);
    Vorsk::SmartPtr<UserInfo> GetUserInfo() const;

    void GetCreator(std::u16string& creator) const;
    void PutCreator(const std::u16string& creator);
    bool GetAutoRemove() const;
    void PutAutoRemove(bool autoRemove);
    ErrorCode GetErrorCode() const;

    // Asks the owning scheduler to remove this job.
    void Delete();
    // The earliest next date of the enabled schedules at or after now.
    const Vorsk::DateTime GetNextDate() const;

private:
    friend class Scheduler;
    friend class Schedule;
    friend class Task;
    friend class JobRunAccess; // the tests' way to run a job without a scheduler

    Job(Scheduler* owner, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const ChangeEvents& events);

    void ClearOwner();
    void PutErrorCode(ErrorCode code);
    void SignalChange();
    // Runs the job once: `timeLimit` seconds for all its tasks, 0 or less
    // for none. An error leaves it with the run state ended.
    long Execute(const long& timeLimit);
    long ExecuteAllTasks(long timeLimit);
    long ExecuteTask(const Vorsk::SmartPtr<Task>& task, long timeLimit);
    Vorsk::SmartPtr<VorskWindows::Impersonation> ImpersonateUser();

    Scheduler* m_Owner;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    mutable VorskThread::CriticalSection m_JobLock{4000};
    VorskThread::CriticalSection m_EnableLock{4000};
    VorskThread::CriticalSection m_OwnerLock{4000};
    ChangeEvents m_Events;
    std::u16string m_Creator;
    bool m_AutoRemove = false;
    Vorsk::RefCountVector<Schedule> m_Schedules;
    Vorsk::RefCountVector<Task> m_Tasks;
    Vorsk::SmartPtr<UserInfo> m_UserInfo;
    ErrorCode m_ErrorCode = NO_ERROR;
};

} // namespace VorskSchedulerNS
