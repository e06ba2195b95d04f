#include <VorskWindows/VorskNamedPipeDaemon.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <Platform/PipeSocket.h>

#include <poll.h>

#include <cerrno>
#include <list>

namespace VorskWindows {

NamedPipeDaemon::NamedPipeDaemon(const std::string& name, const Vorsk::SmartPtr<VorskThread::Function>& function,
                                 VorskThread::EventSemaphore* shutdownEvent, unsigned mode, std::uint32_t maxSessions)
    : m_Name(name),
      m_Function(function),
      m_ShutdownEvent(shutdownEvent != nullptr ? shutdownEvent : &m_StopEvent),
      m_MaxSessions(maxSessions == 0 ? 1 : maxSessions),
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

void* NamedPipeDaemon::ListenThread(void*)
{
    std::list<std::unique_ptr<VorskThread::Thread>> clients;
    const auto dropEnded = [&clients] {
        clients.remove_if([](const std::unique_ptr<VorskThread::Thread>& client) { return !client->Running(); });
    };
    pollfd waits[3] = {{m_Listener->Descriptor(), POLLIN, 0},
                       {m_StopEvent.Handle()->Descriptor(), POLLIN, 0},
                       {m_ShutdownEvent->Handle()->Descriptor(), POLLIN, 0}};
    const int sessionEnded = m_SessionEnded.Handle()->Descriptor();
    for (;;) {
        dropEnded();
        // A full daemon waits for a session to end instead of accepting.
        waits[0].fd = m_Sessions.load() < m_MaxSessions ? m_Listener->Descriptor() : sessionEnded;
        if (::poll(waits, 3, -1) < 0 && errno != EINTR)
            break;
        if ((waits[1].revents | waits[2].revents) & POLLIN)
            break;
        if (waits[0].fd == sessionEnded) {
            m_SessionEnded.Posted();
            continue;
        }
        int connection = -1;
        if (m_Listener->Accept(connection) != 0)
            continue;
        auto client = std::make_unique<VorskThread::Thread>(
            "Listen: " + m_Name,
            VorskThread::MakeCallable([this, connection](void*) { ClientThread(connection); }));
        ++m_Sessions;
        try {
            client->Run();
            clients.push_back(std::move(client));
        } catch (...) {
            --m_Sessions;
            Vorsk::Handle dropped(connection);
        }
    }
    // Ends every wait of the client pipes, then waits for their threads.
    m_ShutdownEvent->Post();
    clients.clear();
    m_Listener->Close();
    return nullptr;
}

void NamedPipeDaemon::ClientThread(int connection)
{
    Vorsk::SmartPtr<ServerNamedPipe> pipe(new ServerNamedPipe(m_ShutdownEvent));
    try {
        pipe->Initialize(Vorsk::Handle(connection));
    } catch (const Vorsk::BaseException&) {
        // A client that fails the handshake or the identity block costs
        // only its own connection.
        SessionEnded();
        return;
    }
    try {
        (*m_Function)(pipe.Get());
    } catch (const NamedPipe::NamedPipeException&) {
    } catch (...) {
        SessionEnded();
        throw;
    }
    pipe.Reset();
    SessionEnded();
}

void NamedPipeDaemon::SessionEnded()
{
    --m_Sessions;
    m_SessionEnded.Post();
}

} // namespace VorskWindows
