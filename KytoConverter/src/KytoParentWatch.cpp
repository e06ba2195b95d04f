#include "KytoParentWatch.h"

#include <Platform/ThreadIdentity.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace KytoConverterNS {

namespace {

// How long the module may take to stop once its parent has gone.
constexpr int PARENT_GONE_GRACE_MS = 30000;

} // namespace

ParentWatch::ParentWatch(VorskThread::EventSemaphore& stopEvent, pid_t parent) : m_StopEvent(stopEvent)
{
    // pid 1 (or no parent at all) means the starter is already gone.
    if (parent <= 1) {
        m_Orphaned = true;
        return;
    }
    m_Parent = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
    if (m_Parent < 0) {
        // No such process any more: the starter ended before we looked.
        m_Orphaned = errno == ESRCH;
        return;
    }
    // The parent may have ended between getppid() and pidfd_open, its pid
    // then taken by another process: the parent we were given is ours only
    // while it is still our parent.
    if (::getppid() != parent) {
        m_Orphaned = true;
        ::close(m_Parent);
        m_Parent = -1;
        return;
    }
    m_Quit = ::eventfd(0, EFD_CLOEXEC);
    if (m_Quit < 0) {
        ::close(m_Parent);
        m_Parent = -1;
        return;
    }
    m_Thread = std::thread([this] { Watch(); });
}

ParentWatch::~ParentWatch()
{
    if (m_Thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_Quit, &one, sizeof one);
        m_Thread.join();
    }
    if (m_Quit >= 0)
        ::close(m_Quit);
    if (m_Parent >= 0)
        ::close(m_Parent);
}

void ParentWatch::Watch()
{
    Platform::SetCurrentThreadName("ParentWatchThread");
    pollfd waits[2] = {{m_Parent, POLLIN, 0}, {m_Quit, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if ((waits[1].revents & POLLIN) != 0)
            return;
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            m_StopEvent.Post();
            // A conversion that ignores the stop would keep the module for
            // ever, with nobody left to kill it: after a grace period the
            // process ends here.
            pollfd quit = {m_Quit, POLLIN, 0};
            int ready;
            do
                ready = ::poll(&quit, 1, PARENT_GONE_GRACE_MS);
            while (ready < 0 && errno == EINTR);
            if (ready == 0)
                ::_exit(0);
            return;
        }
    }
}

} // namespace KytoConverterNS
