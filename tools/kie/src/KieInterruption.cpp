/*
 * Turns SIGINT or SIGTERM into a flag and, on a separate thread, a bounded wait for the run to
 * end. The handler touches only process-wide atomics, the saved actions and an eventfd; its write
 * to that eventfd wakes the watcher blocked in poll. The watcher does what a handler may not: it
 * takes the mutex, calls the registered function and waits out the grace. The destructor wakes the
 * same watcher through the same eventfd, so m_Done and g_Interrupted tell it which of the two
 * happened.
 */
#include "KieInterruption.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace Kie {

namespace {

// The handler's state: only what a signal handler may touch.
std::atomic<bool> g_Interrupted{false};
std::atomic<int> g_Signal{0};
// The watcher's event; -1 while there is none.
std::atomic<int> g_Wake{-1};
struct sigaction g_PreviousInterrupt {};
struct sigaction g_PreviousTerminate {};
// Whether our handler holds the signal (read by the handler).
std::atomic<bool> g_InterruptInstalled{false};
std::atomic<bool> g_TerminateInstalled{false};

// Writes the whole text to the standard error, without the C++ streams
// (another thread may hold them).
void WriteError(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ::ssize_t wrote = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

void Restore()
{
    if (g_InterruptInstalled)
        ::sigaction(SIGINT, &g_PreviousInterrupt, nullptr);
    if (g_TerminateInstalled)
        ::sigaction(SIGTERM, &g_PreviousTerminate, nullptr);
}

extern "C" void OnInterruption(int signal)
{
    // The write and sigaction calls below may change errno, which the interrupted code may be
    // about to read.
    const int saved = errno;
    // The first signal only: the next one takes the earlier action.
    if (!g_Interrupted.exchange(true)) {
        // Stored before the eventfd is written, so the woken watcher finds the number for its exit
        // status.
        g_Signal.store(signal);
        Restore();
        const std::uint64_t one = 1;
        if (const int wake = g_Wake.load(); wake >= 0)
            static_cast<void>(::write(wake, &one, sizeof one));
    }
    errno = saved;
}

// Installs the handler unless the signal was ignored when kie started.
void Install(int signal, struct sigaction& previous, std::atomic<bool>& installed)
{
    // Set before sigaction, so that a signal arriving as soon as the handler is in place is
    // already covered by Restore.
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnInterruption;
    sigemptyset(&action.sa_mask);
    // Both signals are blocked while the handler runs, so neither can interrupt the handling of
    // the other.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(signal, &action, &previous);
    if (previous.sa_handler != SIG_IGN)
        return;
    ::sigaction(signal, &previous, nullptr);
    installed = false;
}

} // namespace

Interruption::Interruption(std::chrono::milliseconds grace) : m_Grace(grace)
{
    // A signal handler may use atomics only when they are lock-free: a lock could be held by the
    // very thread it interrupted.
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
    m_Wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_Wake < 0)
        throw std::system_error(errno, std::generic_category(), "cannot make the event of the interruption watcher");
    g_Interrupted = false;
    g_Signal = 0;
    g_Wake = m_Wake;
    m_Watcher = std::thread([this] { Watch(); });
    Install(SIGINT, g_PreviousInterrupt, g_InterruptInstalled);
    Install(SIGTERM, g_PreviousTerminate, g_TerminateInstalled);
}

Interruption::~Interruption()
{
    // Handlers first: a signal from now on takes the earlier action.
    if (!g_Interrupted.load())
        Restore();
    g_InterruptInstalled = g_TerminateInstalled = false;
    {
        std::lock_guard lock(m_Mutex);
        m_Done = true;
    }
    m_Changed.notify_all();
    const std::uint64_t one = 1;
    // Ends the watcher's poll when no signal came; m_Done is already set, so it returns at once.
    static_cast<void>(::write(m_Wake, &one, sizeof one));
    m_Watcher.join();
    g_Wake = -1;
    ::close(m_Wake);
}

const std::atomic<bool>& Interruption::Flag() const
{
    return g_Interrupted;
}

int Interruption::Signal() const
{
    return g_Signal.load();
}

Interruption::Registration Interruption::OnSignal(std::function<void()> wake)
{
    std::lock_guard lock(m_Mutex);
    m_OnSignal = std::move(wake);
    if (m_Signalled && m_OnSignal)
        m_OnSignal();
    // Built directly in the caller's object: a temporary's destructor would lock m_Mutex again,
    // which this function still holds.
    return Registration(*this);
}

Interruption::Registration::~Registration()
{
    // Waits for a wake-up that is running, so what it captured may be destroyed once this returns.
    std::lock_guard lock(m_Owner.m_Mutex);
    m_Owner.m_OnSignal = nullptr;
}

void Interruption::RemoveAtForcedEnd(const std::string& folder)
{
    std::lock_guard lock(m_Mutex);
    m_Folders.push_back(folder);
}

void Interruption::Watch()
{
    pollfd wake{m_Wake, POLLIN, 0};
    while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
    std::unique_lock lock(m_Mutex);
    if (m_Done || !g_Interrupted.load())
        return;
    m_Signalled = true;
    // Called with m_Mutex held: the function must not call OnSignal or RemoveAtForcedEnd, which
    // lock it too.
    if (m_OnSignal)
        m_OnSignal();
    // The wait releases the mutex, so the destructor can set m_Done; on timeout it is held again,
    // and m_Folders cannot change during EndNow.
    if (!m_Changed.wait_for(lock, m_Grace, [this] { return m_Done; }))
        EndNow();
}

void Interruption::EndNow()
{
    // Whole seconds, rounded down: 4000 ms prints 4, 1500 ms prints 1.
    WriteError("kie: interrupted, and the run did not end within " + std::to_string(m_Grace.count() / 1000) +
               " s: ending now (its last commit stands; kie index recovers the index and finishes the work)\n");
    for (const std::string& folder : m_Folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ::_exit(ExitStatus());
}

} // namespace Kie
