#include <VorskScheduler/VorskScheduler.h>

#include <VorskScheduler/VorskSchedulerClock.h>
#include <VorskScheduler/VorskSchedulerMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThisThread.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <exception>
#include <string>

namespace VorskSchedulerNS {

VORSK_DEFINE_EXCEPTION(Scheduler::Exception)
VORSK_DEFINE_EXCEPTION(Scheduler::CouldNotStartSchedulerException)
VORSK_DEFINE_EXCEPTION(Scheduler::CouldNotStopSchedulerException)

namespace {

// The longest single wait of the schedule thread, in seconds.
constexpr std::int32_t LONGEST_WAIT = 86400;
constexpr std::uint32_t CHANGE_EVENT = 0;
constexpr std::uint32_t RUN_ENDED_EVENT = 1;

std::u16string JobSectionName(std::size_t index)
{
    const std::string digits = std::to_string(index);
    return u"Job" + std::u16string(digits.begin(), digits.end());
}

} // namespace

Scheduler::Scheduler(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                     const Vorsk::SmartPtr<VorskConfig::XMLConfig>& config)
    : m_Config(config), m_Log(log), m_Events(new VorskThread::MultiEventSemaphore(2, false, false, false))
{
}

Scheduler::~Scheduler()
{
    {
        // The scheduler lock is taken only once the schedule thread has
        // ended: it takes that lock itself while it runs.
        VorskThread::CriticalSectionLock startStop(m_StartStopLock);
        try {
            StopLocked();
            VorskThread::CriticalSectionLock lock(m_SchedulerLock);
            ClearLocked();
        } catch (const Vorsk::BaseException& error) {
            if (m_Log)
                m_Log->AddEntry(Vorsk::MakeMessage(SchedulerMessages::MODULE, SchedulerMessages::SCHEDULER_EXCEPTION,
                                                   "VorskScheduler", 0, error.What()),
                                Vorsk::LogEntryCallInterface::NORMAL);
        } catch (...) {
        }
    }
    // Whatever runs are left end before their threads go.
    std::map<std::uint32_t, ThreadPtr> running;
    std::list<ThreadPtr> finished;
    {
        VorskThread::CriticalSectionLock lock(m_RunTableLock);
        running.swap(m_RunningRuns);
        finished.swap(m_FinishedRuns);
    }
}

Scheduler::Status Scheduler::GetStatus() const
{
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    return m_Status;
}

void Scheduler::PutStatus(Status status)
{
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    m_Status = status;
}

void Scheduler::PutLogger(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    m_Log = log;
}

void Scheduler::LogError(const std::u16string& text) const
{
    Vorsk::SmartPtr<Vorsk::LogCallInterface> log;
    {
        VorskThread::CriticalSectionLock lock(m_SchedulerLock);
        log = m_Log;
    }
    if (log)
        log->AddEntry(text, Vorsk::LogEntryCallInterface::ERROR);
}

void Scheduler::GetJobs(Vorsk::RefCountVector<Job>& jobs) const
{
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    jobs = m_Jobs;
}

Vorsk::SmartPtr<Job> Scheduler::CreateJob()
{
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    Vorsk::SmartPtr<Job> job(new Job(this, m_Log, m_Events));
    m_Jobs.push_back(job);
    return job;
}

bool Scheduler::RemoveJob(const Vorsk::SmartPtr<Job>& job)
{
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    const auto found = std::find(m_Jobs.begin(), m_Jobs.end(), job);
    if (found == m_Jobs.end())
        return false;
    job->ClearOwner();
    m_Jobs.erase(found);
    m_Events->Post(CHANGE_EVENT);
    return true;
}

// ---- Life cycle --------------------------------------------------------------------------

void Scheduler::Start()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    StartLocked();
}

void Scheduler::Stop()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    StopLocked();
}

void Scheduler::StopClear()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    StopLocked();
    Clear();
}

void Scheduler::Clear()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    ClearLocked();
}

void Scheduler::ClearLocked()
{
    for (const auto& job : m_Jobs)
        job->ClearOwner();
    m_Jobs.clear();
}

Scheduler::Status Scheduler::LockAndStop()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    const Status found = GetStatus();
    StopLocked();
    return found;
}

void Scheduler::UnlockAndStart()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    StartLocked();
}

void Scheduler::StartLocked()
{
    if (GetStatus() != STOPPED)
        return;
    try {
        PutStatus(STARTING);
        m_StopRequest = false;
        ThreadPtr thread(new VorskThread::Thread("Scheduler: Schedule",
                                                 VorskThread::MakeFunction(this, &Scheduler::ScheduleThread)));
        m_ScheduleThread = thread;
        thread->Run();
        PutStatus(RUNNING);
    } catch (const Vorsk::BaseException& error) {
        LogError(error.What());
        PutStatus(STOPPED);
        throw CouldNotStartSchedulerException(error.What());
    }
}

void Scheduler::StopLocked()
{
    if (GetStatus() != RUNNING)
        return;
    try {
        PutStatus(STOPPING);
        m_StopRequest = true;
        m_Events->Post(CHANGE_EVENT);
        // The schedule thread waits for every run before it ends. The
        // scheduler lock must not be held meanwhile: runs and the schedule
        // thread take it (the start-stop lock, which they never take,
        // keeps other callers out).
        VorskThread::ThisThread::WaitForThread(*m_ScheduleThread, 0);
        m_ScheduleThread = ThreadPtr();
        PutStatus(STOPPED);
    } catch (const Vorsk::BaseException& error) {
        LogError(error.What());
        PutStatus(RUNNING);
        throw CouldNotStopSchedulerException(error.What());
    }
}

// ---- The schedule thread -----------------------------------------------------------------

Vorsk::DateTime Scheduler::GetNextDate(Vorsk::RefCountVector<Job>& due) const
{
    due.clear();
    Vorsk::RefCountVector<Job> jobs;
    GetJobs(jobs);
    Vorsk::DateTime best = Job::NEVER_DATE;
    for (const auto& job : jobs) {
        Vorsk::DateTime next;
        try {
            next = job->GetNextDate();
        } catch (const Vorsk::BaseException& error) {
            // One job's bad schedule must not stop the others.
            LogError(error.What());
            continue;
        }
        if (next == best) {
            due.push_back(job);
        } else if (next < best) {
            best = next;
            due.clear();
            due.push_back(job);
        }
    }
    return best;
}

bool Scheduler::WaitUntilDate(const Vorsk::DateTime& date, WaitResult& result)
{
    const Vorsk::SmartPtr<Clock> clock = Clock::Current();
    const std::int32_t diff = date - clock->Now();
    result.Indexes.clear();
    if (diff <= 0) {
        result.Result = VorskThread::TIMED_OUT;
        return true;
    }
    const std::uint32_t seconds = static_cast<std::uint32_t>(std::min(diff, LONGEST_WAIT));
    result.Result = clock->Wait(*m_Events, result.Indexes, seconds * 1000);
    return result.Result == VorskThread::TIMED_OUT && !(clock->Now() < date);
}

void Scheduler::StartRuns(Vorsk::RefCountVector<Job>& due)
{
    for (const auto& job : due) {
        // The thread's function holds the job from the making of the thread.
        const Vorsk::SmartPtr<Job> held = job;
        ThreadPtr thread(new VorskThread::Thread(
            "Scheduler: ExecuteJob", VorskThread::MakeCallable([this, held](void*) -> void* {
                ExecuteJob(held);
                return nullptr;
            })));
        try {
            // Entered before the lock is left, so a run that ends at once finds its entry.
            VorskThread::CriticalSectionLock lock(m_RunTableLock);
            thread->Run();
            m_RunningRuns.emplace(thread->Key(), thread);
        } catch (const Vorsk::BaseException& error) {
            LogError(error.What());
        }
    }
    due.clear();
}

void Scheduler::ReleaseFinishedRuns()
{
    std::list<ThreadPtr> finished;
    {
        VorskThread::CriticalSectionLock lock(m_RunTableLock);
        finished.swap(m_FinishedRuns);
    }
    // Each release waits for its thread, which has left the table already.
}

void* Scheduler::ScheduleThread(void*)
{
    Vorsk::RefCountVector<Job> due;
    Vorsk::DateTime next;
    bool recompute = true;
    WaitResult wait;
    while (!m_StopRequest) {
        // A date passed without a run (or never computed) is computed
        // again, so the thread never spins on a stale date.
        if (recompute || due.empty() || !(Clock::Current()->Now() < next)) {
            next = GetNextDate(due);
            recompute = false;
        }
        const bool reached = WaitUntilDate(next, wait);
        if (m_StopRequest)
            break;
        if (!due.empty() && reached) {
            recompute = true;
            StartRuns(due);
            continue;
        }
        for (const std::uint32_t index : wait.Indexes) {
            if (index == CHANGE_EVENT)
                recompute = true;
            else if (index == RUN_ENDED_EVENT)
                ReleaseFinishedRuns();
        }
    }
    // Every run ends before the thread does: the runs are taken out of the
    // table under its lock and waited for outside it, as a run that ends
    // meanwhile takes the lock to record its end.
    std::map<std::uint32_t, ThreadPtr> running;
    std::list<ThreadPtr> finished;
    {
        VorskThread::CriticalSectionLock lock(m_RunTableLock);
        running.swap(m_RunningRuns);
        finished.swap(m_FinishedRuns);
    }
    return nullptr;
}

void Scheduler::ExecuteJob(const Vorsk::SmartPtr<Job>& job)
{
    // An error of a run is the run's: it is logged and the run recorded as
    // finished like any other, never left to end the thread (the service
    // treats that as fatal).
    try {
        job->Execute(0);
    } catch (const Vorsk::BaseException& error) {
        LogError(error.What());
    } catch (const std::exception& error) {
        LogError(Platform::WidenUtf8(error.what()));
    } catch (...) {
        LogError(Vorsk::MakeMessage(SchedulerMessages::MODULE, SchedulerMessages::JOB_UNEXPECTED_EXCEPTION,
                                    "VorskScheduler", 0)
                     ->GetMsg(false, -1));
    }
    if (m_StopRequest)
        return;
    VorskThread::CriticalSectionLock lock(m_RunTableLock);
    const auto entry = m_RunningRuns.find(VorskThread::ThisThread::Id().threadKey());
    if (entry != m_RunningRuns.end()) {
        m_FinishedRuns.push_back(std::move(entry->second));
        m_RunningRuns.erase(entry);
    }
    m_Events->Post(RUN_ENDED_EVENT);
}

// ---- Persistence -------------------------------------------------------------------------

void Scheduler::CustomSave(VorskConfig::XMLConfig::Section&) const {}

void Scheduler::CustomLoad(VorskConfig::XMLConfig::Section&) {}

void Scheduler::Save() const
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    const auto root = m_Config->GetSection(u"/");
    if (root->SectionExists(u"Scheduler"))
        root->RemoveSection(u"Scheduler");
    const auto section = root->CreateSection(u"Scheduler", u"");
    section->CreateValue(u"JobCount", static_cast<std::uint32_t>(m_Jobs.size()));
    for (std::size_t i = 0; i < m_Jobs.size(); ++i) {
        try {
            m_Jobs[i]->Save(*section->CreateSection(JobSectionName(i), u""));
        } catch (const Vorsk::Exception& error) {
            LogError(error.What());
        }
    }
    try {
        CustomSave(*section);
    } catch (const Vorsk::Exception& error) {
        LogError(error.What());
    }
}

void Scheduler::Load()
{
    VorskThread::CriticalSectionLock startStop(m_StartStopLock);
    const Status found = GetStatus();
    if (found == RUNNING)
        StopLocked();
    VorskThread::CriticalSectionLock lock(m_SchedulerLock);
    ClearLocked();
    const auto root = m_Config->GetSection(u"/");
    if (!root->SectionExists(u"Scheduler"))
        return;
    const auto section = root->GetSection(u"Scheduler");
    std::uint32_t count = 0;
    try {
        count = section->GetValue(u"JobCount")->AsUInt();
    } catch (const Vorsk::Exception& error) {
        LogError(error.What());
    }
    // Only the "Job<n>" subsections that exist are visited, so a damaged
    // count costs nothing.
    std::vector<std::u16string> names;
    section->EnumSections(names);
    std::vector<std::uint32_t> indexes;
    for (const std::u16string& name : names) {
        if (name.size() < 4 || name.compare(0, 3, u"Job") != 0 || name.size() > 13)
            continue;
        std::uint64_t index = 0;
        bool digits = true;
        for (std::size_t i = 3; i < name.size(); ++i) {
            if (name[i] < u'0' || name[i] > u'9' || (i == 3 && name[i] == u'0' && name.size() > 4)) {
                digits = false;
                break;
            }
            index = index * 10 + (name[i] - u'0');
        }
        if (digits && index < count)
            indexes.push_back(static_cast<std::uint32_t>(index));
    }
    std::sort(indexes.begin(), indexes.end());
    for (const std::uint32_t index : indexes) {
        const Vorsk::SmartPtr<Job> job = CreateJob();
        try {
            job->Load(*section->GetSection(JobSectionName(index)));
        } catch (const Vorsk::Exception& error) {
            job->Delete();
            LogError(error.What());
        }
    }
    try {
        CustomLoad(*section);
    } catch (const Vorsk::Exception& error) {
        LogError(error.What());
    }
    if (found == RUNNING && GetStatus() == STOPPED)
        StartLocked();
}

} // namespace VorskSchedulerNS
