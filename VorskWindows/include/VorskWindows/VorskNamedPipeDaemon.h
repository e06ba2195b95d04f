#pragma once
// The accept loop of a pipe server: it serves one pipe name, and gives
// every client a thread of its own ("Listen: " and the pipe name) that runs
// the caller's function with the client's ServerNamedPipe as argument.
//
// The constructor makes the listening socket, so the daemon listens when it
// returns (a name that a live server holds raises BrokenPipeException).
// The listening thread (named after the pipe) only accepts: the handshake
// and the identity block run on the client's thread with a time limit, so
// a client that connects and stays silent costs only its own connection.
// At most `maxSessions` clients are served at once; further clients wait
// in the socket's queue.
//
// The daemon stops through one shutdown event shared by all its pipes (the
// daemon's own stop event when none is given): setting it ends every wait
// of every pipe with MustClosePipeException. A NamedPipeException that
// escapes the function ends that session quietly; other exceptions go to
// the thread library's unhandled-exception path.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThread.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class PipeListener;
}

namespace VorskWindows {

class VORSKWINDOWS_EXPORT NamedPipeDaemon : public Vorsk::RefCounted {
public:
    static constexpr std::uint32_t DEFAULT_MAX_SESSIONS = 256;

    NamedPipeDaemon(const std::string& name, const Vorsk::SmartPtr<VorskThread::Function>& function,
                    VorskThread::EventSemaphore* shutdownEvent = nullptr, unsigned mode = 0600,
                    std::uint32_t maxSessions = DEFAULT_MAX_SESSIONS);
    // Stops listening, ends every session's waits when the daemon has its
    // own shutdown event, and waits for every client thread.
    ~NamedPipeDaemon() override;
    NamedPipeDaemon(const NamedPipeDaemon&) = delete;
    NamedPipeDaemon& operator=(const NamedPipeDaemon&) = delete;

private:
    void* ListenThread(void*);
    void ClientThread(int connection);
    void SessionEnded();

    const std::string m_Name;
    const Vorsk::SmartPtr<VorskThread::Function> m_Function;
    VorskThread::EventSemaphore* m_ShutdownEvent;
    const std::uint32_t m_MaxSessions;
    VorskThread::EventSemaphore m_StopEvent{true, false};
    // Sessions started and not yet ended; set whenever one ends, so a full
    // daemon accepts again.
    std::atomic<std::uint32_t> m_Sessions{0};
    VorskThread::EventSemaphore m_SessionEnded{false, false};
    std::unique_ptr<Platform::PipeListener> m_Listener;
    std::unique_ptr<VorskThread::Thread> m_ListeningThread;
};

} // namespace VorskWindows
