#include <VorskThread/VorskWaitableTimer.h>

#include <VorskThread/VorskThreadException.h>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace VorskThread {

namespace {

// The period in 64 bits: no period of the 32-bit range overflows.
timespec FromMilliseconds(std::int64_t milliseconds)
{
    timespec value;
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
    return value;
}

void Arm(int timer, std::int32_t period)
{
    if (period < 0)
        ThrowLastError(EINVAL);
    itimerspec setting = {};
    setting.it_interval = FromMilliseconds(period);
    setting.it_value = setting.it_interval;
    // A zero first expiry would disarm the timer: due at once instead.
    if (period == 0)
        setting.it_value.tv_nsec = 1;
    // Arming also forgets the expiries not yet waited for.
    if (::timerfd_settime(timer, 0, &setting, nullptr) != 0)
        ThrowLastError();
}

} // namespace

WaitableTimer::WaitableTimer(std::int32_t period, bool manualReset)
    : Vorsk::Handle(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)), m_ManualReset(manualReset)
{
    if (!IsValid())
        ThrowLastError();
    Arm(Ref(), period);
}

WaitableTimer::~WaitableTimer() = default;

void WaitableTimer::Interval(std::int32_t period)
{
    if (!IsValid())
        ThrowLastError(EBADF);
    Arm(Ref(), period);
}

void WaitableTimer::Wait()
{
    if (!IsValid())
        ThrowLastError(EBADF);
    if (m_ManualReset) {
        // Readable means expired; not reading keeps it so.
        pollfd watched = {Ref(), POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&watched, 1, -1);
            if (ready > 0 && (watched.revents & POLLIN) != 0)
                return;
            if (ready < 0 && errno != EINTR)
                ThrowLastError();
            if (ready > 0)
                ThrowLastError(EIO);
        }
    }
    std::uint64_t expiries = 0;
    for (;;) {
        const ssize_t got = ::read(Ref(), &expiries, sizeof expiries);
        if (got == static_cast<ssize_t>(sizeof expiries))
            return;
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        ThrowLastError(got < 0 ? errno : EIO);
    }
}

} // namespace VorskThread
