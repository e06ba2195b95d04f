#pragma once
// The conversion module's stop signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT
// are blocked and taken by one thread with sigwait. The first sets the stop
// flag and signals the stop event (an orderly end: the server stops its
// conversions and returns); a second, the orderly end having not come,
// aborts the process.

#include <VorskThread/VorskEventSemaphore.h>

#include <atomic>

namespace KytoConverterNS {

// Call before any other thread starts, so that every thread inherits the
// blocked signals. The dispositions are reset first: a signal its starter
// ignored (a shell's background job ignores SIGINT) would be discarded
// before sigwait could take it. The arguments must live until the process
// ends (the thread is never joined).
void StartStopSignalThread(VorskThread::EventSemaphore& stopEvent, std::atomic<bool>& stopRequested);

} // namespace KytoConverterNS
