#pragma once
// The instance scheduler's jobs as the tests look at them: by name, with
// their one schedule and their tasks by name.

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskSchedule.h>
#include <VorskScheduler/VorskScheduler.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Tolvan::Testing {

using JobPtr = Vorsk::SmartPtr<VorskSchedulerNS::Job>;
using SchedulePtr = Vorsk::SmartPtr<VorskSchedulerNS::Schedule>;
using TaskPtr = Vorsk::SmartPtr<VorskSchedulerNS::Task>;

// The jobs by name; a name borne twice fails the test.
template <class Scheduler>
std::map<std::u16string, JobPtr> JobsByName(Scheduler& scheduler)
{
    Vorsk::RefCountVector<VorskSchedulerNS::Job> jobs;
    scheduler.GetJobs(jobs);
    std::map<std::u16string, JobPtr> named;
    std::u16string name;
    for (const JobPtr& job : jobs) {
        job->GetName(name);
        EXPECT_EQ(named.count(name), 0u) << "two jobs named " << ::testing::PrintToString(name);
        named[name] = job;
    }
    return named;
}

// The job's only schedule (a test failure when it has another number).
inline SchedulePtr OnlySchedule(const JobPtr& job)
{
    Vorsk::RefCountVector<VorskSchedulerNS::Schedule> schedules;
    job->GetSchedules(schedules);
    EXPECT_EQ(schedules.size(), 1u);
    return schedules.empty() ? SchedulePtr() : schedules.front();
}

// The job's tasks by name.
inline std::map<std::u16string, TaskPtr> JobTasks(const JobPtr& job)
{
    Vorsk::RefCountVector<VorskSchedulerNS::Task> tasks;
    job->GetTasks(tasks);
    std::map<std::u16string, TaskPtr> named;
    std::u16string name;
    for (const TaskPtr& task : tasks) {
        task->GetName(name);
        named[name] = task;
    }
    return named;
}

} // namespace Tolvan::Testing
