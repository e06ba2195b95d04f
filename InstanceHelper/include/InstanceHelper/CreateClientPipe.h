#pragma once
// The client side of an instance pipe.
//
// Every program that talks to an instance opens its pipe through a
// CreateClientPipe: the pipe is opened on a thread of the caller's pool
// (under the process's identity), then the identity handshake runs on the
// caller's thread (under the caller's identity). The constructor returns
// with the pipe open and its handshake done, or throws; the caller copies
// GetClientPipe and drops the connector.
//
// The pipe transport serves this machine only: any other host ends in
// NamedPipe::CannotOpenPipeException.

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskSmartPtr.h>

#include <memory>
#include <string>

namespace Vorsk {
class BaseException;
}

namespace VorskThread {
class EventSemaphore;
class ThreadPool;
}

namespace Tolvan {

class CreateClientPipe {
public:
    // `pipeName` is a pipe name constant with the instance's name appended;
    // `host` a host name, address text or "."; with `impersonate` the
    // handshake declares the caller's identities. `stopEvent`, when given,
    // ends a wait for a busy pipe (MustClosePipeException). The strings need
    // only live during the constructor. A library exception of the opening
    // thread is raised again here as it was; any other failure there becomes
    // CannotOpenPipeException with its text.
    CreateClientPipe(VorskThread::ThreadPool& pool, const std::string& pipeName, const std::string& host,
                     bool impersonate, const std::u16string& clientText,
                     VorskThread::EventSemaphore* stopEvent = nullptr);
    ~CreateClientPipe();

    CreateClientPipe(const CreateClientPipe&) = delete;
    CreateClientPipe& operator=(const CreateClientPipe&) = delete;

    const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>& GetClientPipe() const noexcept { return m_Pipe; }

private:
    // The opening job; its argument is unused.
    void* GetPipeToServerThread(void* unused);

    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
    const std::string& m_PipeName;
    const std::string& m_Host;
    bool m_Impersonate;
    const std::u16string& m_ClientText;
    VorskThread::EventSemaphore* m_StopEvent;
    std::unique_ptr<Vorsk::BaseException> m_StoredError;
};

// The process's pool of pipe-opening threads, "CreatePipePool" (2 threads),
// made on first use and shut down as the library unloads.
VorskThread::ThreadPool& CreatePipePool();

} // namespace Tolvan
