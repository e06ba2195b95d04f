#include <ZorvoConverters/ZorvoProxyTimer.h>

#include <VorskThread/VorskThread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace ZorvoConvertersNS {

// One waiting thread. It sleeps on a condition variable against the
// earlier of two times of the monotonic clock: the silence deadline, which
// every re-arm moves on, and the conversion's overall deadline, which
// nothing moves. Arm sets both, Disarm clears them, Quit ends the thread.
// When either passes while armed, the thread kills the module and ends:
// the fired flag then stays set for good, and so does which of the two it
// was.
//
// A conversion arms, re-arms (for every message of the module) and
// disarms its timer many times a second, while the thread is asleep: none
// of these wakes it unless it would otherwise wake too late. Re-arming and
// disarming only ever put the wake-up later (or drop it), so the thread
// finds out when its wait ends and looks again; arming wakes it only when
// the new wake-up comes before the end of the wait it is in.
class ProxyTimer::ThreadedTimer : public Vorsk::RefCounted {
public:
    explicit ThreadedTimer(const Vorsk::SmartPtr<ProxyModuleProcess>& module) : m_Module(module) {}
    ~ThreadedTimer() override { Quit(); }

    void Start()
    {
        m_Thread = std::make_unique<VorskThread::Thread>(
            "ProxyTimerThread", VorskThread::MakeFunction(this, &ThreadedTimer::TimerThread));
        m_Thread->Run();
    }

    void Arm(std::chrono::milliseconds limit, std::chrono::milliseconds deadline)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Fired)
            return;
        const Clock::time_point now = Clock::now();
        m_Limit = limit;
        m_Silence = limit > std::chrono::milliseconds::zero() ? now + limit : Clock::time_point::max();
        m_End = deadline > std::chrono::milliseconds::zero() ? now + deadline : Clock::time_point::max();
        m_Armed = true;
        if (std::min(m_Silence, m_End) < m_WaitEnd)
            m_Wake.notify_one();
    }

    void Rearm()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Fired || !m_Armed || m_Limit <= std::chrono::milliseconds::zero())
            return;
        // Later than before: the thread's wait ends no later than needed.
        m_Silence = Clock::now() + m_Limit;
    }

    void Disarm()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Fired)
            return;
        m_Armed = false;
    }

    // Ends the thread without killing anything and waits for it.
    void Quit()
    {
        {
            const std::lock_guard<std::mutex> lock(m_Lock);
            m_Quit = true;
            m_Wake.notify_one();
        }
        m_Thread.reset();
    }

    bool Fired() const noexcept { return m_Fired.load(); }
    bool FiredAtDeadline() const noexcept { return m_FiredAtDeadline.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void* TimerThread(void*)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        while (!m_Quit) {
            if (!m_Armed) {
                m_WaitEnd = Clock::time_point::max();
                m_Wake.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (now >= m_Silence || now >= m_End) {
                m_FiredAtDeadline = now >= m_End;
                m_Fired = true;
                // Its result does not matter: a module that has ended
                // already is just as gone.
                m_Module->Kill();
                break;
            }
            // Woken early by an arm or the quit, or at the end of the wait
            // with the silence deadline moved on or dropped: look again.
            m_WaitEnd = std::min(m_Silence, m_End);
            m_Wake.wait_until(lock, m_WaitEnd);
        }
        m_WaitEnd = Clock::time_point::max();
        return nullptr;
    }

    const Vorsk::SmartPtr<ProxyModuleProcess> m_Module;
    std::mutex m_Lock;  // guards the fields below but the thread
    std::condition_variable m_Wake;
    bool m_Quit = false;
    bool m_Armed = false;
    // The silence allowed (0: none), and the two deadlines (max: none).
    std::chrono::milliseconds m_Limit{0};
    Clock::time_point m_Silence = Clock::time_point::max();
    Clock::time_point m_End = Clock::time_point::max();
    // When the thread's current wait ends by itself (max: it waits for a
    // wake-up); an arm with an earlier deadline wakes it.
    Clock::time_point m_WaitEnd = Clock::time_point::max();
    std::atomic<bool> m_Fired{false};
    std::atomic<bool> m_FiredAtDeadline{false};
    std::unique_ptr<VorskThread::Thread> m_Thread;
};

ProxyTimer::ProxyTimer(const Vorsk::SmartPtr<ProxyModuleProcess>& module) : m_Module(module) {}

ProxyTimer::~ProxyTimer()
{
    const std::lock_guard<std::shared_mutex> lock(m_Lock);
    for (const auto& [owner, armed] : m_Active)
        armed.Timer->Quit();
    for (const auto& timer : m_Idle)
        timer->Quit();
}

void ProxyTimer::Arm(const void* owner, std::chrono::milliseconds limit, std::chrono::milliseconds deadline)
{
    const std::lock_guard<std::shared_mutex> lock(m_Lock);
    Armed& armed = m_Active[owner];
    Vorsk::SmartPtr<ThreadedTimer>& timer = armed.Timer;
    if (timer.IsNull()) {
        if (!m_Idle.empty()) {
            timer = m_Idle.front();
            m_Idle.pop_front();
        } else {
            Vorsk::SmartPtr<ThreadedTimer> started(new ThreadedTimer(m_Module));
            started->Start();
            timer = started;
        }
    }
    armed.FiredBefore = timer->Fired();
    timer->Arm(limit, deadline);
}

void ProxyTimer::Rearm(const void* owner)
{
    const std::shared_lock<std::shared_mutex> lock(m_Lock);
    const auto active = m_Active.find(owner);
    if (active != m_Active.end())
        active->second.Timer->Rearm();
}

bool ProxyTimer::Disarm(const void* owner, bool* atDeadline)
{
    if (atDeadline != nullptr)
        *atDeadline = false;
    const std::lock_guard<std::shared_mutex> lock(m_Lock);
    const auto active = m_Active.find(owner);
    if (active == m_Active.end())
        return false;
    const Vorsk::SmartPtr<ThreadedTimer> timer = active->second.Timer;
    const bool firedBefore = active->second.FiredBefore;
    m_Active.erase(active);
    timer->Disarm();
    m_Idle.push_back(timer);
    const bool fired = timer->Fired() && !firedBefore;
    if (atDeadline != nullptr)
        *atDeadline = fired && timer->FiredAtDeadline();
    return fired;
}

bool ProxyTimer::Fired(const void* owner) const
{
    const std::shared_lock<std::shared_mutex> lock(m_Lock);
    const auto active = m_Active.find(owner);
    return active != m_Active.end() && !active->second.FiredBefore && active->second.Timer->Fired();
}

std::size_t ProxyTimer::TimerCount() const
{
    const std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Active.size() + m_Idle.size();
}

} // namespace ZorvoConvertersNS
