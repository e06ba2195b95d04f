#pragma once
// Waiting on one socket handle with a deadline on the monotonic clock.

#include "VorskTCPSocketErrors.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace VorskNetwork::Detail {

using SocketDeadline = std::optional<std::chrono::steady_clock::time_point>;

// The deadline `milliseconds` from now; none (wait without limit) for 0
// or less, as the socket time-out options read it.
SocketDeadline DeadlineAfter(std::int32_t milliseconds);

// The earlier of two deadlines (none is later than any).
SocketDeadline Earlier(const SocketDeadline& first, const SocketDeadline& second);

// Waits until `handle` reports one of `events` (poll's), an error or a
// hang-up: true; false once the deadline has passed. A signal does not end
// the wait. A failing poll raises through `call`'s exceptions.
bool WaitForSocket(int handle, short events, const SocketDeadline& deadline, SocketCall call);

// The wait of a watched socket (TCPSocket::Watch): until `handle` reports
// one of `events`, an error or a hang-up. Past `deadline`, `call`'s
// time-out is raised (ETIMEDOUT); when `wakeHandle` (-1: none) is readable
// and the handle is not ready, `call`'s failure (ECANCELED). The handle's
// readiness wins over a wake that comes with it.
void WaitWatched(int handle, short events, int wakeHandle, const SocketDeadline& deadline, SocketCall call);

} // namespace VorskNetwork::Detail
