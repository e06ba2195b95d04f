#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <Platform/PipeSocket.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <list>

namespace VorskWindows {

NamedPipeDaemon::Limits::Limits(std::uint32_t maxSessions)
    : MaxSessions(maxSessions == 0 ? 1 : maxSessions),
      Reserved(MaxSessions / 8),
      PerAccount(MaxSessions / 8 == 0 ? 1 : MaxSessions / 8)
{
}

NamedPipeDaemon::NamedPipeDaemon(const std::string& name, const Vorsk::SmartPtr<VorskThread::Function>& function,
                                 VorskThread::EventSemaphore* shutdownEvent, unsigned mode, const Limits& limits)
    : m_Name(name),
      m_Function(function),
      m_ShutdownEvent(shutdownEvent != nullptr ? shutdownEvent : &m_StopEvent),
      m_Limits(limits),
      m_Listener(std::make_unique<Platform::PipeListener>())
{
    if (const int error = m_Listener->Open(name, mode))
        throw NamedPipe::BrokenPipeException(VORSK_SYSTEM_ERROR_MESSAGE(error));
    m_ListeningThread = std::make_unique<VorskThread::Thread>(
        name, VorskThread::MakeCallable([this](void*) { return ListenThread(nullptr); }));
    m_ListeningThread->Run();
}

NamedPipeDaemon::~NamedPipeDaemon()
{
    m_StopEvent.Post();
    m_ListeningThread.reset();
}

std::uint32_t NamedPipeDaemon::Sessions() const
{
    std::lock_guard<std::mutex> hold(m_SeatsLock);
    return m_Sessions;
}

std::uint32_t NamedPipeDaemon::AccountSessions(std::uint32_t uid) const
{
    std::lock_guard<std::mutex> hold(m_SeatsLock);
    const auto found = m_AccountSessions.find(uid);
    return found != m_AccountSessions.end() ? found->second : 0;
}

std::uint32_t NamedPipeDaemon::TakeSeat(const Platform::Credentials& caller, Seat& seat)
{
    seat.uid = caller.uid;
    std::unique_lock<std::mutex> hold(m_SeatsLock);
    if (m_Sessions >= m_Limits.MaxSessions)
        return NamedPipe::SERVER_SESSIONS_USED;
    const auto held = m_AccountSessions.find(caller.uid);
    const std::uint32_t own = held != m_AccountSessions.end() ? held->second : 0;
    const std::uint32_t ordinaryRoom =
        m_Limits.MaxSessions > m_Limits.Reserved ? m_Limits.MaxSessions - m_Limits.Reserved : 0;
    if (own < m_Limits.PerAccount && m_OrdinarySessions < ordinaryRoom) {
        seat.privileged = false;
        ++m_Sessions;
        ++m_OrdinarySessions;
        ++m_AccountSessions[caller.uid];
        return 0;
    }
    // Past an ordinary account's share: only a privileged caller goes on.
    // The test may look accounts up, so the lock is not held meanwhile.
    bool privileged = caller.uid == 0 || caller.uid == ::geteuid();
    if (!privileged && m_Limits.Privileged) {
        hold.unlock();
        privileged = m_Limits.Privileged(caller);
        hold.lock();
    }
    if (!privileged)
        return own >= m_Limits.PerAccount ? NamedPipe::ACCOUNT_SESSIONS_USED : NamedPipe::SERVER_SESSIONS_USED;
    if (m_Sessions >= m_Limits.MaxSessions)
        return NamedPipe::SERVER_SESSIONS_USED;
    seat.privileged = true;
    ++m_Sessions;
    return 0;
}

void* NamedPipeDaemon::ListenThread(void*)
{
    std::list<std::unique_ptr<VorskThread::Thread>> clients;
    const auto dropEnded = [&clients] {
        clients.remove_if([](const std::unique_ptr<VorskThread::Thread>& client) { return !client->Running(); });
    };
    pollfd waits[3] = {{m_Listener->Descriptor(), POLLIN, 0},
                       {m_StopEvent.Handle()->Descriptor(), POLLIN, 0},
                       {m_ShutdownEvent->Handle()->Descriptor(), POLLIN, 0}};
    for (;;) {
        dropEnded();
        if (::poll(waits, 3, -1) < 0 && errno != EINTR)
            break;
        if ((waits[1].revents | waits[2].revents) & POLLIN)
            break;
        int accepted = -1;
        if (m_Listener->Accept(accepted) != 0)
            continue;
        Vorsk::Handle connection(accepted);
        // Who connects is the kernel's answer; a connection it cannot name
        // is dropped.
        Platform::Credentials caller;
        if (Platform::PeerCredentials(connection.Ref(), caller) != 0)
            continue;
        Seat seat;
        if (const std::uint32_t refused = TakeSeat(caller, seat)) {
            ServerNamedPipe::Refuse(std::move(connection), static_cast<NamedPipe::RefusalReason>(refused));
            continue;
        }
        const int descriptor = connection.Release();
        auto client = std::make_unique<VorskThread::Thread>(
            "Listen: " + m_Name,
            VorskThread::MakeCallable([this, descriptor, seat](void*) { ClientThread(descriptor, seat); }));
        try {
            client->Run();
            clients.push_back(std::move(client));
        } catch (...) {
            SessionEnded(seat);
            Vorsk::Handle dropped(descriptor);
        }
    }
    // Ends every wait of the client pipes, then waits for their threads.
    m_ShutdownEvent->Post();
    clients.clear();
    m_Listener->Close();
    return nullptr;
}

void NamedPipeDaemon::ClientThread(int connection, Seat seat)
{
    Vorsk::SmartPtr<ServerNamedPipe> pipe(new ServerNamedPipe(m_ShutdownEvent));
    try {
        pipe->Initialize(Vorsk::Handle(connection));
    } catch (const Vorsk::BaseException&) {
        // A client that fails the handshake or the identity block costs
        // only its own connection.
        SessionEnded(seat);
        return;
    }
    pipe->SetReadTimeLimits(m_Limits.FirstMessageTimeLimit, m_Limits.PacketTimeLimit);
    pipe->SetMessageTimeLimit(m_Limits.MessageTimeLimit);
    pipe->SetWriteTimeLimit(m_Limits.WriteTimeLimit);
    try {
        (*m_Function)(pipe.Get());
    } catch (const NamedPipe::NamedPipeException&) {
    } catch (...) {
        SessionEnded(seat);
        throw;
    }
    pipe.Reset();
    SessionEnded(seat);
}

void NamedPipeDaemon::SessionEnded(const Seat& seat)
{
    std::lock_guard<std::mutex> hold(m_SeatsLock);
    --m_Sessions;
    if (seat.privileged)
        return;
    --m_OrdinarySessions;
    const auto held = m_AccountSessions.find(seat.uid);
    if (held != m_AccountSessions.end() && --held->second == 0)
        m_AccountSessions.erase(held);
}

} // namespace VorskWindows
