#include <VorskScheduler/VorskSchedulerClock.h>

#include <mutex>

namespace VorskSchedulerNS {

namespace {

class SystemClock final : public Clock {
public:
    Vorsk::DateTime Now() override { return Vorsk::DateTime::GetCurrentDateTime(); }
    VorskThread::WaitResults Wait(VorskThread::MultiEventSemaphore& events, std::vector<std::uint32_t>& indexes,
                                  std::uint32_t milliseconds) override
    {
        return events.Wait(indexes, milliseconds);
    }
};

std::mutex g_ClockMutex;

Vorsk::SmartPtr<Clock>& Installed()
{
    static Vorsk::SmartPtr<Clock> installed = Clock::System();
    return installed;
}

} // namespace

Vorsk::SmartPtr<Clock> Clock::System()
{
    static const Vorsk::SmartPtr<Clock> system(new SystemClock);
    return system;
}

Vorsk::SmartPtr<Clock> Clock::Current()
{
    std::lock_guard<std::mutex> lock(g_ClockMutex);
    return Installed();
}

Vorsk::SmartPtr<Clock> Clock::Install(const Vorsk::SmartPtr<Clock>& clock)
{
    std::lock_guard<std::mutex> lock(g_ClockMutex);
    Vorsk::SmartPtr<Clock> previous = Installed();
    Installed() = clock ? clock : System();
    return previous;
}

} // namespace VorskSchedulerNS
