#include <InstanceHelper/CreateClientPipe.h>

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThreadPool.h>

#include <VorskBase/VorskException.h>

#include <Platform/Utf8.h>

#include <exception>

namespace Tolvan {

CreateClientPipe::CreateClientPipe(VorskThread::ThreadPool& pool, const std::string& pipeName,
                                   const std::string& host, bool impersonate, const std::u16string& clientText,
                                   VorskThread::EventSemaphore* stopEvent)
    : m_PipeName(pipeName), m_Host(host), m_Impersonate(impersonate), m_ClientText(clientText),
      m_StopEvent(stopEvent)
{
    std::uint32_t job;
    {
        const Vorsk::SmartPtr<VorskThread::Function> function =
            VorskThread::MakeFunction(this, &CreateClientPipe::GetPipeToServerThread);
        job = pool.AddFunction(function);
    }
    pool.Join(job);
    if (m_StoredError)
        m_StoredError->Throw();
    if (!m_Pipe)
        throw VorskWindows::NamedPipe::CannotOpenPipeException();
    // The handshake declares the identities of the calling thread, so it
    // runs here rather than on the pool.
    m_Pipe->Initialize(m_Impersonate, m_ClientText);
}

CreateClientPipe::~CreateClientPipe() = default;

void* CreateClientPipe::GetPipeToServerThread(void*)
{
    try {
        m_Pipe = Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>(
            new VorskWindows::ClientNamedPipe(m_PipeName, m_Host, m_StopEvent));
    } catch (const Vorsk::BaseException& error) {
        m_StoredError.reset(error.Copy());
        if (!m_StoredError)
            m_StoredError = std::make_unique<VorskWindows::NamedPipe::CannotOpenPipeException>(error.What());
    } catch (const std::exception& error) {
        m_StoredError =
            std::make_unique<VorskWindows::NamedPipe::CannotOpenPipeException>(Platform::WidenUtf8(error.what()));
    } catch (...) {
        m_StoredError = std::make_unique<VorskWindows::NamedPipe::CannotOpenPipeException>();
    }
    return nullptr;
}

VorskThread::ThreadPool& CreatePipePool()
{
    // A function-local static: made once, thread-safely, on first use, and
    // destroyed with the library's other statics as it unloads.
    static VorskThread::ThreadPool pool("CreatePipePool", 2);
    return pool;
}

} // namespace Tolvan
