/*
 * Opens a named pipe to an instance while the object is constructed, sends the connect request
 * over it and then hands the pipe out through GetPipe. A failure thrown by Connect leaves the
 * constructor, so no half-connected object exists.
 */
#include <KytoAdmin/InstanceConnection.h>

#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <VorskBase/VorskBinaryStream.h>

namespace KytoAdmin {

InstanceConnection::InstanceConnection(const std::string& host, const std::string& instance, bool impersonate,
                                       const std::u16string& clientText)
    : m_Host(host), m_Instance(instance), m_Impersonate(impersonate), m_ClientText(clientText)
{
    Connect();
}

InstanceConnection::~InstanceConnection() = default;

void InstanceConnection::Connect()
{
    const std::string pipeName = Tolvan::InstanceMessages::NAMED_PIPE_NAME + m_Instance;
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe;
    {
        const Tolvan::CreateClientPipe opened(Tolvan::CreatePipePool(), pipeName, m_Host, m_Impersonate, m_ClientText,
                                              nullptr);
        pipe = opened.GetClientPipe();
    }
    // The pipe is opened before the lock is taken, and the lock is then held until the request is
    // complete. A concurrent GetPipe therefore cannot return the new pipe halfway through that
    // message.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Pipe = pipe;
    Vorsk::BinaryStream stream(*pipe);
    Tolvan::RequestConnect connect;
    connect.SetInvisible(false);
    stream << connect;
    pipe->EndMessage();
}

Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> InstanceConnection::GetPipe() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Pipe;
}

} // namespace KytoAdmin
