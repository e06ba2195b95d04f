#include <VorskScheduler/VorskJob.h>

#include <VorskScheduler/VorskScheduler.h>
#include <VorskScheduler/VorskSchedulerClock.h>
#include <VorskScheduler/VorskSchedulerMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskWindows/VorskImpersonation.h>

#include <algorithm>
#include <string>

namespace VorskSchedulerNS {

VORSK_DEFINE_EXCEPTION(Job::Exception)
VORSK_DEFINE_EXCEPTION(Job::JobHasNoParentException)

namespace {

std::u16string Numbered(const char16_t* prefix, std::size_t index)
{
    const std::string digits = std::to_string(index);
    return prefix + std::u16string(digits.begin(), digits.end());
}

// Removes the entry holding that very object; whether there was one.
template <class T>
bool RemoveFrom(Vorsk::RefCountVector<T>& list, const Vorsk::SmartPtr<T>& object)
{
    const auto found = std::find(list.begin(), list.end(), object);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

} // namespace

Job::Job(Scheduler* owner, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const ChangeEvents& events)
    : BasicObject(false), m_Owner(owner), m_Log(log), m_Events(events), m_UserInfo(new UserInfo)
{
}

Job::~Job()
{
    try {
        Vorsk::RefCountVector<Task> tasks;
        Vorsk::RefCountVector<Schedule> schedules;
        {
            VorskThread::CriticalSectionLock lock(m_JobLock);
            tasks.swap(m_Tasks);
            schedules.swap(m_Schedules);
            m_Owner = nullptr;
        }
        for (const auto& task : tasks)
            task->ClearOwner();
        for (const auto& schedule : schedules)
            schedule->ClearOwner();
    } catch (const Vorsk::BaseException& error) {
        if (m_Log)
            m_Log->AddEntry(Vorsk::MakeMessage(SchedulerMessages::MODULE, SchedulerMessages::JOB_EXCEPTION, "VorskJob",
                                               0, error.What()),
                            Vorsk::LogEntryCallInterface::ERROR);
    } catch (...) {
        if (m_Log)
            m_Log->AddEntry(Vorsk::MakeMessage(SchedulerMessages::MODULE, SchedulerMessages::JOB_UNEXPECTED_EXCEPTION,
                                               "VorskJob", 0),
                            Vorsk::LogEntryCallInterface::ERROR);
    }
}

void Job::SignalChange()
{
    if (m_Events)
        m_Events->Post(0);
}

void Job::GetSchedules(Vorsk::RefCountVector<Schedule>& schedules) const
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    schedules = m_Schedules;
}

void Job::GetTasks(Vorsk::RefCountVector<Task>& tasks) const
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    tasks = m_Tasks;
}

Vorsk::SmartPtr<Schedule> Job::CreateSchedule()
{
    Vorsk::SmartPtr<Schedule> schedule(new Schedule(this, m_Events));
    VorskThread::CriticalSectionLock lock(m_JobLock);
    m_Schedules.push_back(schedule);
    SignalChange();
    return schedule;
}

void Job::AddTask(const Vorsk::SmartPtr<Task>& task)
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    m_Tasks.push_back(task);
    task->Initialize(this, m_Log);
    SignalChange();
}

bool Job::RemoveSchedule(const Vorsk::SmartPtr<Schedule>& schedule)
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    if (!RemoveFrom(m_Schedules, schedule))
        return false;
    schedule->ClearOwner();
    SignalChange();
    return true;
}

bool Job::RemoveTask(const Vorsk::SmartPtr<Task>& task)
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    if (!RemoveFrom(m_Tasks, task))
        return false;
    task->ClearOwner();
    SignalChange();
    return true;
}

Vorsk::SmartPtr<UserInfo> Job::GetUserInfo() const
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    return m_UserInfo;
}

void Job::GetCreator(std::u16string& creator) const
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    creator = m_Creator;
}

void Job::PutCreator(const std::u16string& creator)
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    m_Creator = creator;
}

bool Job::GetAutoRemove() const
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    return m_AutoRemove;
}

void Job::PutAutoRemove(bool autoRemove)
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    if (m_AutoRemove == autoRemove)
        return;
    m_AutoRemove = autoRemove;
    SignalChange();
}

Job::ErrorCode Job::GetErrorCode() const
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    return m_ErrorCode;
}

void Job::PutErrorCode(ErrorCode code)
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    m_ErrorCode = code;
}

void Job::ClearOwner()
{
    VorskThread::CriticalSectionLock ownerLock(m_OwnerLock);
    VorskThread::CriticalSectionLock lock(m_JobLock);
    m_Owner = nullptr;
}

void Job::PutEnabled(bool enabled)
{
    VorskThread::CriticalSectionLock enableLock(m_EnableLock);
    if (GetEnabled() == enabled)
        return;
    if (enabled) {
        VorskThread::CriticalSectionLock ownerLock(m_OwnerLock);
        VorskThread::CriticalSectionLock lock(m_JobLock);
        if (m_Owner == nullptr)
            throw JobHasNoParentException();
    }
    BasicObject::PutEnabled(enabled);
    SignalChange();
}

void Job::Delete()
{
    // The scheduler takes its own lock before a job's.
    Scheduler* owner = nullptr;
    {
        VorskThread::CriticalSectionLock ownerLock(m_OwnerLock);
        VorskThread::CriticalSectionLock lock(m_JobLock);
        owner = m_Owner;
    }
    if (owner != nullptr)
        owner->RemoveJob(Vorsk::SmartPtr<Job>(this));
}

const Vorsk::DateTime Job::GetNextDate() const
{
    if (!GetEnabled())
        return NEVER_DATE;
    const Vorsk::DateTime now = Clock::Current()->Now();
    Vorsk::RefCountVector<Schedule> schedules;
    GetSchedules(schedules);
    Vorsk::DateTime best = NEVER_DATE;
    for (const auto& schedule : schedules) {
        if (!schedule->GetEnabled())
            continue;
        const Vorsk::DateTime next = schedule->GetNextDate(now);
        if (next.UTCTime() != 0 && next >= now && next < best)
            best = next;
    }
    return best;
}

void Job::Save(VorskConfig::XMLConfig::Section& section) const
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    section.CreateValue(u"TaskCount", static_cast<std::uint32_t>(m_Tasks.size()));
    for (std::size_t i = 0; i < m_Tasks.size(); ++i)
        m_Tasks[i]->Save(*section.CreateSection(Numbered(u"Task", i), u""));
    section.CreateValue(u"ScheduleCount", static_cast<std::uint32_t>(m_Schedules.size()));
    for (std::size_t i = 0; i < m_Schedules.size(); ++i)
        m_Schedules[i]->Save(*section.CreateSection(Numbered(u"Schedule", i), u""));
    m_UserInfo->Save(*section.CreateSection(u"UserInfo", u""));
    section.CreateValue(u"AutoRemove", m_AutoRemove);
    section.CreateValue(u"Creator", m_Creator);
    BasicObject::Save(section);
}

void Job::Load(VorskConfig::XMLConfig::Section& section)
{
    VorskThread::CriticalSectionLock lock(m_JobLock);
    const std::uint32_t taskCount = section.GetValue(u"TaskCount")->AsUInt();
    for (std::uint32_t i = 0; i < taskCount; ++i) {
        const auto taskSection = section.GetSection(Numbered(u"Task", i));
        if (m_Owner == nullptr)
            throw JobHasNoParentException();
        const Vorsk::SmartPtr<Task> task = m_Owner->CreateTaskFromConfig(*taskSection);
        task->Load(*taskSection);
        m_Tasks.push_back(task);
        task->Initialize(this, m_Log);
        SignalChange();
    }
    const std::uint32_t scheduleCount = section.GetValue(u"ScheduleCount")->AsUInt();
    for (std::uint32_t i = 0; i < scheduleCount; ++i) {
        const auto scheduleSection = section.GetSection(Numbered(u"Schedule", i));
        CreateSchedule()->Load(*scheduleSection);
    }
    m_UserInfo->Load(*section.GetSection(u"UserInfo"));
    m_AutoRemove = section.GetValue(u"AutoRemove")->AsBool();
    m_Creator = section.GetValue(u"Creator")->AsWString();
    BasicObject::Load(section);
}

Vorsk::SmartPtr<VorskWindows::Impersonation> Job::ImpersonateUser()
{
    try {
        return GetUserInfo()->Impersonate();
    } catch (const Vorsk::Exception&) {
        PutErrorCode(LOGON_FAILED);
        throw;
    }
}

long Job::ExecuteTask(const Vorsk::SmartPtr<Task>& task, long timeLimit)
{
    long budget = 0;
    if (timeLimit > 0) {
        budget = timeLimit - static_cast<long>(Clock::Current()->Now() - GetExecutionStartDate());
        if (budget <= 0)
            return Task::FAILURE;
    }
    try {
        return task->Launch(budget);
    } catch (const Vorsk::Exception& error) {
        PutErrorCode(TASK_EXCEPTION);
        throw Exception(error.What()); // the text only: the task's own class stays inside the task
    }
}

long Job::ExecuteAllTasks(long timeLimit)
{
    Vorsk::RefCountVector<Task> tasks;
    GetTasks(tasks);
    for (const auto& task : tasks) {
        if (!task->GetEnabled())
            continue;
        const long result = ExecuteTask(task, timeLimit);
        if (result != Task::SUCCESS)
            return result;
    }
    return Task::SUCCESS;
}

long Job::Execute(const long& timeLimit)
{
    PutRunning(true);
    try {
        Vorsk::SmartPtr<VorskWindows::Impersonation> impersonation;
        if (GetUserInfo()->GetEnabled())
            impersonation = ImpersonateUser();
        const long result = ExecuteAllTasks(timeLimit);
        PutRunning(false);
        impersonation = nullptr; // the thread is itself again
        return result;
    } catch (...) {
        PutRunning(false);
        {
            VorskThread::CriticalSectionLock lock(m_JobLock);
            if (m_ErrorCode == NO_ERROR)
                m_ErrorCode = RUN_FAILED;
        }
        throw;
    }
}

} // namespace VorskSchedulerNS
