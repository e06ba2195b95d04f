// The instance's scheduler in step with the configuration: a job per
// schedule section, named by its identifier, holding the one schedule its
// frequency makes, and the tasks of the detailed task sections that name
// it.
//
// Frequencies (dates are local calendar times of the day the schedule is
// set, from the scheduler's clock):
//   hour           every IntervalMultiplier x 3600 s from today 00:Minute
//   day            every IntervalMultiplier days at Hour:Minute
//   week           every IntervalMultiplier weeks on the WeekDays, at Hour:Minute
//   month          every IntervalMultiplier months on day MonthDay of the
//                  month (its last day when the month is shorter)
//   fixedinterval  every FixedIntervalLength s from now
//   any other text the schedule a new job has (once, at its creation)

#include "InstanceScheduler.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/Instance.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskSchedule.h>
#include <VorskScheduler/VorskSchedulerClock.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogDispatcher.h>

#include <VorskBase/VorskMessageInfo.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan {

namespace {

using CH = ConfigHelpers;

// A period of the configuration as the schedule holds it.
std::int32_t FrameInterval(std::uint64_t value)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Today (of `now`) at the local time of day given, or on another day of
// its month.
Vorsk::DateTime LocalDay(const Vorsk::DateTime& now, int day, int hour, int minute)
{
    return Vorsk::DateTime(now.LocalYear(), now.LocalMonth(), day, hour, minute, 0, false);
}

// Sets the type, the frame interval and the start date of the frequency,
// in this order; any other frequency leaves the schedule as it is.
void SetFrequency(VorskSchedulerNS::Schedule& schedule, const CH::ScheduleSettings& settings)
{
    using VorskSchedulerNS::ScheduleType;
    const Vorsk::DateTime now = VorskSchedulerNS::Clock::Current()->Now();
    switch (settings.Type) {
    case CH::SCHEDULE_HOURLY:
        // The hour of the day is not read: the runs come every period
        // from midnight past the minute.
        schedule.PutType(VorskSchedulerNS::SCHEDULE_SECONDS);
        schedule.PutFrameInterval(FrameInterval(settings.PeriodSeconds()));
        schedule.PutStartDate(LocalDay(now, now.LocalMonthDay(), 0, settings.Minute));
        break;
    case CH::SCHEDULE_DAILY:
        schedule.PutType(VorskSchedulerNS::SCHEDULE_DAILY);
        schedule.PutFrameInterval(FrameInterval(settings.IntervalMultiplier));
        schedule.PutStartDate(LocalDay(now, now.LocalMonthDay(), settings.Hour, settings.Minute));
        break;
    case CH::SCHEDULE_WEEKLY:
        schedule.PutType(VorskSchedulerNS::SCHEDULE_WEEKLY);
        schedule.PutFrameInterval(FrameInterval(settings.IntervalMultiplier));
        schedule.PutStartDate(LocalDay(now, now.LocalMonthDay(), settings.Hour, settings.Minute));
        for (const VorskSchedulerNS::ScheduleWeekDay day : settings.WeekDays)
            schedule.PutWeekDay(day, true);
        break;
    case CH::SCHEDULE_MONTHLY: {
        const int last = Vorsk::DateTime::GetLastMonthDay(now).LocalMonthDay();
        schedule.PutType(VorskSchedulerNS::SCHEDULE_MONTHLY);
        schedule.PutFrameInterval(FrameInterval(settings.IntervalMultiplier));
        schedule.PutStartDate(LocalDay(now, std::min(settings.MonthDay, last), settings.Hour, settings.Minute));
        break;
    }
    case CH::SCHEDULE_FIXED_INTERVAL:
        schedule.PutType(VorskSchedulerNS::SCHEDULE_SECONDS);
        schedule.PutFrameInterval(FrameInterval(settings.PeriodSeconds()));
        schedule.PutStartDate(now);
        break;
    default:
        break;
    }
}

// The non-empty runs of `text` between semicolons.
std::size_t CountParameters(const std::u16string& text)
{
    std::size_t count = 0;
    bool inRun = false;
    for (const char16_t c : text) {
        const bool separator = c == CH::SEPARATOR[0];
        if (!separator && !inRun)
            ++count;
        inRun = !separator;
    }
    return count;
}

} // namespace

void Instance::StartScheduler()
{
    StopScheduler();
    m_Scheduler = new InstanceScheduler(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_SystemLog.Get()));
    m_Scheduler->Start();
    const ConstSectionPtr global = GlobalSection();
    if (!global->SectionExists(CH::SECTION_TYPE_SCHEDULES))
        return;
    const ConstSectionPtr schedules = global->GetConstSection(CH::SECTION_TYPE_SCHEDULES);
    std::vector<std::u16string> ids;
    schedules->EnumSections(ids, CH::SECTION_TYPE_SCHEDULE);
    for (const std::u16string& id : ids)
        GetScheduleConfig(schedules->GetConstSection(id));
}

void Instance::StopScheduler()
{
    if (!m_Scheduler)
        return;
    if (!m_RetiredSchedulers)
        m_RetiredSchedulers = std::make_unique<RetiredSchedulers>();
    const InstanceSchedulerPtr scheduler = m_Scheduler;
    m_Scheduler.Reset();
    m_RetiredSchedulers->Retire(scheduler);
}

void Instance::GetScheduleConfig(const ConstSectionPtr& schedule)
{
    AddSchedule(schedule);
    for (const CH::TaskLocation& task : CH::GetScheduleTasks(*GlobalSection(), *schedule))
        AddTask(task.Task);
}

Instance::JobPtr Instance::FindJob(const std::u16string& name) const
{
    if (!m_Scheduler)
        return JobPtr();
    Vorsk::RefCountVector<VorskSchedulerNS::Job> jobs;
    m_Scheduler->GetJobs(jobs);
    std::u16string jobName;
    for (const JobPtr& job : jobs) {
        job->GetName(jobName);
        if (jobName == name)
            return job;
    }
    return JobPtr();
}

void Instance::AddSchedule(const ConstSectionPtr& schedule)
{
    if (!m_Scheduler)
        return;
    // A second job for the same schedule would run its tasks twice.
    if (FindJob(schedule->UniqueID())) {
        UpdateSchedule(schedule);
        return;
    }
    const JobPtr job = m_Scheduler->CreateJob();
    job->PutName(schedule->UniqueID());
    const Vorsk::SmartPtr<VorskSchedulerNS::Schedule> timing = job->CreateSchedule();
    const CH::ScheduleSettings settings = CH::ReadSchedule(*schedule);
    SetFrequency(*timing, settings);
    timing->PutEnabled(settings.Enable);
    job->PutEnabled(settings.Enable);
}

void Instance::UpdateSchedule(const ConstSectionPtr& schedule)
{
    if (!m_Scheduler)
        return;
    const JobPtr job = FindJob(schedule->UniqueID());
    if (!job) {
        AddToSystemLog(Message(InstanceMsg::SCHEDULE_WITHOUT_JOB, __LINE__, CH::FullPath(*schedule)),
                       Severity::WARNING);
        return;
    }
    job->PutEnabled(false);
    Vorsk::RefCountVector<VorskSchedulerNS::Schedule> schedules;
    job->GetSchedules(schedules);
    if (!schedules.empty())
        job->RemoveSchedule(schedules.front());
    const Vorsk::SmartPtr<VorskSchedulerNS::Schedule> timing = job->CreateSchedule();
    const CH::ScheduleSettings settings = CH::ReadSchedule(*schedule);
    SetFrequency(*timing, settings);
    // The job runs again; whether it is due is its schedule's affair.
    timing->PutEnabled(settings.Enable);
    job->PutEnabled(true);
}

void Instance::RemoveSchedule(const std::u16string& scheduleId)
{
    if (const JobPtr job = FindJob(scheduleId))
        m_Scheduler->RemoveJob(job);
}

void Instance::AddTask(const ConstSectionPtr& task)
{
    if (!m_Scheduler)
        return;
    const std::u16string scheduleId = task->GetConstValue(CH::SCHEDULE_ID_NAME)->AsWString();
    if (CH::StringToTaskType(task->GetConstValue(CH::TYPE_NAME)->AsWString()) == CH::TASK_NONE)
        return;
    const JobPtr job = FindJob(scheduleId);
    if (!job) {
        AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::TASK_WITHOUT_JOB, MESSAGE_CONTEXT,
                                          __LINE__, CH::FullPath(*task), scheduleId),
                       Severity::WARNING);
        return;
    }
    const bool enabled = task->GetConstValue(CH::ENABLE_NAME)->AsBool();
    const TaskPtr built = CreateTask(*task);
    if (!built)
        return;
    built->PutName(task->UniqueID());
    built->PutEnabled(enabled);
    job->AddTask(built);
}

Instance::TaskPtr Instance::CreateTask(const XMLConfig::Section& task)
{
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(m_SystemLog.Get());
    const auto parameters = [&task] { return task.GetConstValue(CH::PARAMETERS_NAME)->AsWString(); };
    // The SourceID of a source task, as every client addresses a source:
    // its section's path and identifier. Empty, logged, when the group
    // name is not three identifiers; a source that does not exist fails.
    const auto sourceId = [&]() -> std::u16string {
        const std::u16string groupName = task.GetConstValue(CH::GROUP_NAME_NAME)->AsWString();
        SourceKey key;
        if (!CH::ReadTaskGroupName(groupName, key)) {
            AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::TASK_WITHOUT_SOURCE, MESSAGE_CONTEXT,
                                              __LINE__, CH::FullPath(task), groupName),
                           Severity::WARNING);
            return std::u16string();
        }
        const ConstSectionPtr source = CH::FindSourceSection(*m_Config, key);
        if (!source)
            throw InvalidConfigException(Message(InstanceMsg::SECTION_DOES_NOT_EXIST, __LINE__, CH::SourcePath(key)));
        return CH::FullPath(*source);
    };

    switch (CH::StringToTaskType(task.GetConstValue(CH::TYPE_NAME)->AsWString())) {
    case CH::TASK_PERIODIC_REFRESH: {
        const std::u16string source = sourceId();
        if (source.empty())
            return TaskPtr();
        return TaskPtr(new PeriodicRefreshTask(m_Name, log, source, CH::ReadBoolParameter(parameters())));
    }
    case CH::TASK_REFRESH_URI: {
        const std::u16string source = sourceId();
        if (source.empty())
            return TaskPtr();
        const std::u16string text = parameters();
        if (CountParameters(text) < 3) {
            AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::TASK_INVALID_ADDRESS_PARAMETERS,
                                              MESSAGE_CONTEXT, __LINE__, CH::FullPath(task), text),
                           Severity::WARNING);
            return TaskPtr();
        }
        const CH::RefreshURIParameters read = CH::ReadRefreshURIParameters(text);
        return TaskPtr(new RefreshURITask(m_Name, log, source, read.Recursive, read.Forced, read.Address));
    }
    case CH::TASK_CRAWLER_STATE:
        return TaskPtr(new CrawlerStateTask(m_Name, log, CH::ReadBoolParameter(parameters())));
    case CH::TASK_READ_ONLY_STATE:
        return TaskPtr(new ReadOnlyStateTask(m_Name, log, CH::ReadBoolParameter(parameters())));
    case CH::TASK_COMPACT_INDEX:
        return TaskPtr(new CompactIndexTask(m_Name, log));
    case CH::TASK_REFRESH_LOCAL_GROUPS:
        return TaskPtr(new RefreshLocalGroupsTask(m_Name, log));
    case CH::TASK_REFRESH_LINKSRANKINGENGINE:
        return TaskPtr(new RefreshLinksRankingEngineTask(m_Name, log));
    default:
        return TaskPtr();
    }
}

void Instance::RemoveTask(const std::u16string& scheduleId, const std::u16string& taskId)
{
    if (!m_Scheduler)
        return;
    TaskPtr found;
    const JobPtr job = FindJob(scheduleId);
    if (job) {
        Vorsk::RefCountVector<VorskSchedulerNS::Task> tasks;
        job->GetTasks(tasks);
        std::u16string name;
        for (const TaskPtr& task : tasks) {
            task->GetName(name);
            if (name == taskId) {
                found = task;
                break;
            }
        }
    }
    if (!found) {
        AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::TASK_NOT_IN_SCHEDULER, MESSAGE_CONTEXT,
                                          __LINE__, scheduleId, taskId),
                       Severity::WARNING);
        return;
    }
    job->RemoveTask(found);
}

void Instance::RemoveTasksForSource(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection,
                                    const ConstSectionPtr& source)
{
    const std::u16string groupName =
        CH::MakeTaskGroupName(physicalIndex->UniqueID(), collection->UniqueID(), source->UniqueID());
    const SectionPtr global = m_Config->GetSection(CH::SECTION_GLOBAL);
    if (!global->SectionExists(CH::SECTION_TYPE_DETAILED_TASKS))
        return;
    for (const CH::RemovedTask& removed : CH::RemoveSourceTasks(*global, groupName))
        RemoveTask(removed.ScheduleID, removed.TaskID);
}

} // namespace Tolvan
