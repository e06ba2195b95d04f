#pragma once
// ParentWatch: ends a conversion module whose starter has gone. The module
// serves one indexing process only; when that process ends (crashes, is
// killed) before or after connecting, nobody will ever talk to the module
// again. The watch holds a pidfd on the parent process (a process, not the
// thread that started the module, which may end long before its process),
// and its thread ("ParentWatchThread") signals the stop event when the
// parent ends, which ends the server, its factories and their pipes as a
// stop does; a module still running 30 s later (a conversion that ignores
// the stop) ends at once.
//
// A module whose parent has already gone when the watch starts (it was
// handed to the init process, or to a subreaper) is reported by Orphaned,
// so that it ends without serving.

#include <VorskThread/VorskEventSemaphore.h>

#include <sys/types.h>

#include <thread>

namespace KytoConverterNS {

class ParentWatch {
public:
    // `parent` is the process to watch (the parent as the module found it
    // at start). The event must outlive the watch.
    ParentWatch(VorskThread::EventSemaphore& stopEvent, pid_t parent);
    ~ParentWatch();

    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

    // Whether the parent had ended before the watch began.
    bool Orphaned() const noexcept { return m_Orphaned; }

private:
    void Watch();

    VorskThread::EventSemaphore& m_StopEvent;
    int m_Parent = -1;  // pidfd
    int m_Quit = -1;    // eventfd that ends the thread
    bool m_Orphaned = false;
    std::thread m_Thread;
};

} // namespace KytoConverterNS
