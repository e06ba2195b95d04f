#include <VorskScheduler/VorskTask.h>

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskSchedulerClock.h>
#include <VorskScheduler/VorskSchedulerMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>

namespace VorskSchedulerNS {

Task::Task() : BasicObject(true) {}

Task::~Task() = default;

void Task::Save(VorskConfig::XMLConfig::Section& section) const
{
    VorskThread::CriticalSectionLock lock(m_TaskLock);
    BasicObject::Save(section);
}

void Task::Load(VorskConfig::XMLConfig::Section& section)
{
    VorskThread::CriticalSectionLock lock(m_TaskLock);
    BasicObject::Load(section);
}

void Task::PutEnabled(bool enabled)
{
    if (GetEnabled() != enabled)
        BasicObject::PutEnabled(enabled);
}

void Task::Initialize(Job* owner, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    VorskThread::CriticalSectionLock lock(m_TaskLock);
    m_Owner = owner;
    m_Log = log;
}

void Task::Delete()
{
    // The owner is asked outside the task lock: the job takes its own lock
    // before a task's.
    Vorsk::SmartPtr<Job> owner;
    {
        VorskThread::CriticalSectionLock lock(m_TaskLock);
        owner = m_Owner;
    }
    if (owner)
        owner->RemoveTask(Vorsk::SmartPtr<Task>(this));
}

void Task::ClearOwner()
{
    VorskThread::CriticalSectionLock lock(m_TaskLock);
    m_Owner = nullptr;
}

std::int32_t Task::GetExitCode() const
{
    VorskThread::CriticalSectionLock lock(m_TaskLock);
    return m_ExitCode;
}

void Task::PutExitCode(std::int32_t exitCode)
{
    VorskThread::CriticalSectionLock lock(m_TaskLock);
    m_ExitCode = exitCode;
}

void Task::Log(std::int32_t messageId, const std::u16string& name, const long* duration) const
{
    Vorsk::SmartPtr<Vorsk::LogCallInterface> log;
    {
        VorskThread::CriticalSectionLock lock(m_TaskLock);
        log = m_Log;
    }
    if (!log)
        return;
    Vorsk::SmartPtr<Vorsk::MessageInfo> message(
        new Vorsk::MessageInfo(SchedulerMessages::MODULE, messageId, "VorskTask", 0));
    message->AddParameter(name); // an empty name becomes the empty-parameter value
    if (duration != nullptr)
        message->AddParameter(static_cast<std::int64_t>(*duration));
    log->AddEntry(message, Vorsk::LogEntryCallInterface::NORMAL);
}

Task::ExecutionResult Task::Launch(long timeLimit)
{
    PutRunning(true);
    std::u16string name;
    GetName(name);
    ExecutionResult result = SUCCESS;
    std::int32_t exitCode = 0;
    try {
        Log(SchedulerMessages::TASK_BEGIN, name, nullptr);
        result = Execute(static_cast<std::int32_t>(timeLimit), exitCode);
    } catch (...) {
        PutRunning(false);
        throw;
    }
    const long duration = static_cast<long>(Clock::Current()->Now() - GetExecutionStartDate());
    switch (result) {
    case SUCCESS:
        PutExitCode(exitCode);
        Log(SchedulerMessages::TASK_SUCCEEDED, name, &duration);
        break;
    case FAILURE_WITH_EXIT_CODE:
        PutExitCode(exitCode);
        Log(SchedulerMessages::TASK_FAILED, name, &duration);
        break;
    case FAILURE:
        Log(SchedulerMessages::TASK_FAILED, name, &duration);
        break;
    default:
        break;
    }
    PutRunning(false);
    return result;
}

} // namespace VorskSchedulerNS
