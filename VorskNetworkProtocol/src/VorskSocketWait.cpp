#include "VorskSocketWait.h"

#include <poll.h>

#include <cerrno>

namespace VorskNetwork::Detail {

SocketDeadline DeadlineAfter(std::int32_t milliseconds)
{
    if (milliseconds <= 0)
        return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

bool WaitForSocket(int handle, short events, const SocketDeadline& deadline, SocketCall call)
{
    for (;;) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // A long wait is taken in steps that poll's int can hold.
            timeout = left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
        }
        pollfd entry{handle, events, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            VORSK_THROW_SOCKET_ERROR(call, errno);
    }
}

} // namespace VorskNetwork::Detail
