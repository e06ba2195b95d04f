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
// the new wake-up comes before the end of the wait it is in, and disarming
// only a timer that fired (it waits for its stopped conversion's end).
class ProxyTimer::ThreadedTimer : public Vorsk::RefCounted {
public:
    ThreadedTimer(const Vorsk::SmartPtr<ProxyModuleProcess>& module, const Stopper& stopper)
        : m_Module(module), m_Stopper(stopper)
    {
    }
    ~ThreadedTimer() override { Quit(); }

    void Start()
    {
        m_Thread = std::make_unique<VorskThread::Thread>(
            "ProxyTimerThread", VorskThread::MakeFunction(this, &ThreadedTimer::TimerThread));
        m_Thread->Run();
    }

    void Arm(std::chrono::milliseconds limit, std::chrono::milliseconds deadline, std::uint32_t id)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Fired)
            return;
        m_ConversionID = id;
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
        m_Armed = false;
        // A fired timer waiting for its stopped conversion's end has it.
        // One that has not fired is left asleep: its wait ends no earlier
        // than a deadline it no longer has, and it then finds nothing armed
        // (waking it for every conversion would cost two thread switches a
        // document, this one and the next arm's, which then wakes it again).
        if (m_Fired)
            m_Wake.notify_one();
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
    bool Killed() const noexcept { return m_Killed.load(); }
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
                if (!StopConversion(lock)) {
                    // Its result does not matter: a module that has ended
                    // already is just as gone.
                    m_Killed = true;
                    m_Module->Kill();
                }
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

    // Asks the module to stop the conversion and waits for its end
    // (Disarm) within the grace; true when it ended in time, or the timer
    // quits meanwhile. False: the module is to be killed.
    bool StopConversion(std::unique_lock<std::mutex>& lock)
    {
        if (!m_Stopper || m_ConversionID == 0)
            return false;
        const Clock::time_point giveUp = Clock::now() + STOP_GRACE;
        // The stopper may have to wait for the manager's lock: it is
        // tried again until the grace runs out, the lock on this timer
        // left free meanwhile.
        for (bool asked = false; !asked;) {
            const std::uint32_t id = m_ConversionID;
            lock.unlock();
            asked = m_Stopper(id);
            lock.lock();
            if (m_Quit || !m_Armed)
                return true;
            if (Clock::now() >= giveUp)
                return false;
            if (!asked)
                m_Wake.wait_for(lock, std::chrono::milliseconds(20));
        }
        m_Wake.wait_until(lock, giveUp, [this] { return m_Quit || !m_Armed; });
        return m_Quit || !m_Armed;
    }

    const Vorsk::SmartPtr<ProxyModuleProcess> m_Module;
    const Stopper m_Stopper;
    std::mutex m_Lock;  // guards the fields below but the thread
    std::condition_variable m_Wake;
    bool m_Quit = false;
    bool m_Armed = false;
    // The armed conversion's id in the module.
    std::uint32_t m_ConversionID = 0;
    // The silence allowed (0: none), and the two deadlines (max: none).
    std::chrono::milliseconds m_Limit{0};
    Clock::time_point m_Silence = Clock::time_point::max();
    Clock::time_point m_End = Clock::time_point::max();
    // When the thread's current wait ends by itself (max: it waits for a
    // wake-up); an arm with an earlier deadline wakes it.
    Clock::time_point m_WaitEnd = Clock::time_point::max();
    std::atomic<bool> m_Fired{false};
    std::atomic<bool> m_FiredAtDeadline{false};
    std::atomic<bool> m_Killed{false};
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

void ProxyTimer::Arm(const void* owner, std::chrono::milliseconds limit, std::chrono::milliseconds deadline,
                     std::uint32_t id)
{
    const std::lock_guard<std::shared_mutex> lock(m_Lock);
    Armed& armed = m_Active[owner];
    Vorsk::SmartPtr<ThreadedTimer>& timer = armed.Timer;
    if (timer.IsNull()) {
        if (!m_Idle.empty()) {
            timer = m_Idle.front();
            m_Idle.pop_front();
        } else {
            Vorsk::SmartPtr<ThreadedTimer> started(new ThreadedTimer(m_Module, m_Stopper));
            started->Start();
            timer = started;
        }
    }
    armed.FiredBefore = timer->Fired();
    timer->Arm(limit, deadline, id);
}

void ProxyTimer::Rearm(const void* owner)
{
    const std::shared_lock<std::shared_mutex> lock(m_Lock);
    const auto active = m_Active.find(owner);
    if (active != m_Active.end())
        active->second.Timer->Rearm();
}

bool ProxyTimer::Disarm(const void* owner, bool* atDeadline, bool* killed)
{
    if (atDeadline != nullptr)
        *atDeadline = false;
    if (killed != nullptr)
        *killed = false;
    const std::lock_guard<std::shared_mutex> lock(m_Lock);
    const auto active = m_Active.find(owner);
    if (active == m_Active.end())
        return false;
    const Vorsk::SmartPtr<ThreadedTimer> timer = active->second.Timer;
    const bool firedBefore = active->second.FiredBefore;
    m_Active.erase(active);
    timer->Disarm();
    // One that fired has ended its thread (or ends it now); while its
    // module lives on, the next conversion needs one that arms.
    if (!timer->Fired() || m_Stopper == nullptr)
        m_Idle.push_back(timer);
    const bool fired = timer->Fired() && !firedBefore;
    if (atDeadline != nullptr)
        *atDeadline = fired && timer->FiredAtDeadline();
    if (killed != nullptr)
        *killed = fired && timer->Killed();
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
