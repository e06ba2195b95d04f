#pragma once
// The connection of the administration objects to one instance: the client
// end of the instance's pipe for one root object, shared by every object
// the root hands out, and the lock that makes each request and its answer
// one exchange.
//
// Built by the root when it connects: the constructor opens the pipe
// "KytoInstance350<instance>" on the process's 2-thread pool
// "CreatePipePool" (never on the calling thread; at most two openings at
// once in the process), runs the identity handshake with the impersonate
// flag and client text, and sends the connect record (Invisible false)
// without reading an answer. A pipe that cannot be opened (no instance, or
// a host the transport does not reach) throws the pipe's
// NamedPipe::NamedPipeException on the calling thread.
//
// A connection is open, or broken once its pipe failed in an exchange: it
// keeps its dead pipe, nothing reconnects it, and every later exchange
// fails (SendInstanceRequest, AdminHelpers.h). Its destruction sends
// nothing: only the root's disconnect ends the session with code 2002.
//
// Counted (Vorsk::SmartPtr<InstanceConnection>); every method is safe from
// any thread. The lock is recursive: a holder may take it again.

#include <KytoAdmin/KytoAdminExport.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskSmartPtr.h>

#include <mutex>
#include <string>

namespace KytoAdmin {

class KYTOADMIN_EXPORT InstanceConnection : public Vorsk::RefCounted {
public:
    // `host` is normalised already ("." for this machine); `instance` is
    // appended to the pipe name.
    InstanceConnection(const std::string& host, const std::string& instance, bool impersonate,
                       const std::u16string& clientText);
    ~InstanceConnection() override;
    InstanceConnection(const InstanceConnection&) = delete;
    InstanceConnection& operator=(const InstanceConnection&) = delete;

    // Opens the pipe and sends the connect record; the previous pipe, if
    // any, is dropped.
    void Connect();
    // A new reference to the pipe (empty before the first Connect).
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> GetPipe() const;

    void Lock() const { m_Lock.lock(); }
    void Unlock() const { m_Lock.unlock(); }
    bool TryLock() const { return m_Lock.try_lock(); }

    const std::string& Host() const { return m_Host; }
    const std::string& Instance() const { return m_Instance; }
    bool Impersonate() const { return m_Impersonate; }
    const std::u16string& ClientText() const { return m_ClientText; }

private:
    const std::string m_Host;
    const std::string m_Instance;
    const bool m_Impersonate;
    const std::u16string m_ClientText;
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
    mutable std::recursive_mutex m_Lock;
};

// Holds a connection's lock for a scope: released on every path out.
class InstanceConnectionLock {
public:
    explicit InstanceConnectionLock(const InstanceConnection& connection) : m_Connection(connection)
    {
        m_Connection.Lock();
    }
    ~InstanceConnectionLock() { m_Connection.Unlock(); }
    InstanceConnectionLock(const InstanceConnectionLock&) = delete;
    InstanceConnectionLock& operator=(const InstanceConnectionLock&) = delete;

private:
    const InstanceConnection& m_Connection;
};

using InstanceConnectionPtr = Vorsk::SmartPtr<InstanceConnection>;

} // namespace KytoAdmin
