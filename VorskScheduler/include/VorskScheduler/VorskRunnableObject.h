#pragma once
// The run state of what the scheduler executes (jobs, tasks): whether it
// runs and when its last run started and ended (dates of the installed
// Clock). It has a lock of its own, so reading the run state never waits
// for the object's lock.

#include <VorskScheduler/VorskSchedulerExport.h>

#include <VorskCore/VorskDateTime.h>
#include <VorskMem/VorskCriticalSection.h>

namespace VorskSchedulerNS {

class VORSKSCHEDULER_EXPORT RunnableObject {
public:
    RunnableObject() = default;
    virtual ~RunnableObject();
    RunnableObject(const RunnableObject&) = delete;
    RunnableObject& operator=(const RunnableObject&) = delete;

    bool IsRunning() const;
    Vorsk::DateTime GetExecutionStartDate() const;
    Vorsk::DateTime GetExecutionEndDate() const;
    // Seconds from the start to now while running, else to the end date.
    long GetExecutionDuration() const;

protected:
    // A change to true starts a run (start date now, end date 0), a change
    // to false ends it (end date now); the current value changes nothing.
    void PutRunning(bool running);

private:
    mutable VorskThread::CriticalSection m_RunLock{4000};
    bool m_Running = false;
    Vorsk::DateTime m_StartDate;
    Vorsk::DateTime m_EndDate;
};

} // namespace VorskSchedulerNS
