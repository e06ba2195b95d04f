#pragma once
// The accept loop of a pipe server: it serves one pipe name, and gives
// every client a thread of its own ("Listen: " and the pipe name) that runs
// the caller's function with the client's ServerNamedPipe as argument.
//
// The constructor makes the listening socket, so the daemon listens when it
// returns (a name that a live server holds raises BrokenPipeException).
// The listening thread (named after the pipe) only accepts and counts: the
// handshake and the identity block run on the client's thread with a time
// limit, so a client that connects and stays silent costs only its own
// connection.
//
// Sessions are shared out by account, as the kernel names the caller (its
// uid), so that no account can take the server from the others:
//   - at most `MaxSessions` sessions at once;
//   - of those, `Reserved` are kept for privileged callers: root, the
//     server's own uid, and those the `Privileged` test accepts (asked only
//     when a caller would otherwise be refused);
//   - an ordinary account holds at most `PerAccount` sessions.
// A connection past these is refused at once with the reason
// (ServerNamedPipe::Refuse): its client gets an error, never a wait.
//
// A session starts with the time limits of the limits: a client must send
// its first message within `FirstMessageTimeLimit` ms, each packet of a
// message within `PacketTimeLimit` ms and the whole of a message within
// `MessageTimeLimit` ms, and must take each packet the server writes
// within `WriteTimeLimit` ms; the function may change them
// (NamedPipe::SetReadTimeLimits, SetMessageTimeLimit, SetWriteTimeLimit).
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

#include <Platform/Credentials.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Platform {
class PipeListener;
}

namespace VorskWindows {

class VORSKWINDOWS_EXPORT NamedPipeDaemon : public Vorsk::RefCounted {
public:
    static constexpr std::uint32_t DEFAULT_MAX_SESSIONS = 256;
    static constexpr std::uint32_t DEFAULT_FIRST_MESSAGE_TIME_LIMIT = 10000;
    static constexpr std::uint32_t DEFAULT_PACKET_TIME_LIMIT = 10000;
    static constexpr std::uint32_t DEFAULT_MESSAGE_TIME_LIMIT = 20000;
    static constexpr std::uint32_t DEFAULT_WRITE_TIME_LIMIT = 10000;

    struct Limits {
        // `maxSessions` (at least 1), an eighth of them reserved and an
        // eighth (at least 1) for each ordinary account. Not explicit: a
        // count alone stands for these limits.
        Limits(std::uint32_t maxSessions = DEFAULT_MAX_SESSIONS);

        std::uint32_t MaxSessions;
        std::uint32_t Reserved;
        std::uint32_t PerAccount;
        // Whether a caller that is neither root nor the server's uid may
        // use the reserve and hold more than PerAccount sessions; none: no
        // one else. Called on the listening thread, so it must be quick
        // and must not throw.
        std::function<bool(const Platform::Credentials&)> Privileged;
        std::uint32_t FirstMessageTimeLimit = DEFAULT_FIRST_MESSAGE_TIME_LIMIT;
        std::uint32_t PacketTimeLimit = DEFAULT_PACKET_TIME_LIMIT;
        std::uint32_t MessageTimeLimit = DEFAULT_MESSAGE_TIME_LIMIT;
        std::uint32_t WriteTimeLimit = DEFAULT_WRITE_TIME_LIMIT;
    };

    NamedPipeDaemon(const std::string& name, const Vorsk::SmartPtr<VorskThread::Function>& function,
                    VorskThread::EventSemaphore* shutdownEvent = nullptr, unsigned mode = 0600,
                    const Limits& limits = Limits());
    // Stops listening, ends every session's waits when the daemon has its
    // own shutdown event, and waits for every client thread.
    ~NamedPipeDaemon() override;
    NamedPipeDaemon(const NamedPipeDaemon&) = delete;
    NamedPipeDaemon& operator=(const NamedPipeDaemon&) = delete;

    // Sessions being served, all and of one account (for tests and status).
    std::uint32_t Sessions() const;
    std::uint32_t AccountSessions(std::uint32_t uid) const;

private:
    // What a session counts against.
    struct Seat {
        std::uint32_t uid = 0;
        bool privileged = false;
    };

    void* ListenThread(void*);
    void ClientThread(int connection, Seat seat);
    // Takes a seat for the caller, or says why not (0: taken).
    std::uint32_t TakeSeat(const Platform::Credentials& caller, Seat& seat);
    void SessionEnded(const Seat& seat);

    const std::string m_Name;
    const Vorsk::SmartPtr<VorskThread::Function> m_Function;
    VorskThread::EventSemaphore* m_ShutdownEvent;
    const Limits m_Limits;
    VorskThread::EventSemaphore m_StopEvent{true, false};
    mutable std::mutex m_SeatsLock;
    std::uint32_t m_Sessions = 0;
    std::uint32_t m_OrdinarySessions = 0;
    // Sessions of each ordinary account that holds one.
    std::map<std::uint32_t, std::uint32_t> m_AccountSessions;
    std::unique_ptr<Platform::PipeListener> m_Listener;
    std::unique_ptr<VorskThread::Thread> m_ListeningThread;
};

} // namespace VorskWindows
