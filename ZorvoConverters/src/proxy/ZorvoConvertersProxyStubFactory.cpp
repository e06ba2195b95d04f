#include "ZorvoProxyStub.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <Platform/Credentials.h>
#include <Platform/PipeSocket.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskThread/VorskThreadException.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ZorvoConvertersNS {

namespace {

constexpr std::uint32_t POOLED_CHUNK_SIZE = 262144;
constexpr std::uint32_t POOLED_MEMORY_SIZE = 32768;

[[noreturn]] void ThrowAcceptFailure(int error)
{
    throw VorskWindows::NamedPipe::BrokenPipeException(VORSK_SYSTEM_ERROR_MESSAGE(error));
}

// Every level, highest first.
constexpr VorskThread::ThreadPriority::Priority LEVELS[] = {
    VorskThread::ThreadPriority::TIME_CRITICAL, VorskThread::ThreadPriority::HIGHEST,
    VorskThread::ThreadPriority::ABOVE_NORMAL,  VorskThread::ThreadPriority::NORMAL,
    VorskThread::ThreadPriority::BELOW_NORMAL,  VorskThread::ThreadPriority::LOWEST,
    VorskThread::ThreadPriority::IDLE,
};

} // namespace

void AcceptModuleClient(VorskWindows::ServerNamedPipe& pipe, const std::string& name,
                        VorskThread::EventSemaphore* listening, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Platform::PipeListener listener;
    const int opened = listener.Open(name, 0600);
    if (listening != nullptr)
        listening->Post();
    if (opened != 0)
        ThrowAcceptFailure(opened);
    const uid_t own = ::geteuid();
    VorskThread::EventSemaphore* shutdown = pipe.GetShutdownEvent();
    for (;;) {
        int connection = -1;
        const int error = listener.Accept(connection);
        if (error == 0) {
            Vorsk::Handle accepted(connection);
            Platform::Credentials peer;
            // Requests carry scripts the module runs: only the manager's
            // account (root or the module's own) may send them.
            if (Platform::PeerCredentials(connection, peer) == 0 && (peer.uid == own || peer.uid == 0)) {
                listener.Close();
                pipe.Initialize(std::move(accepted));
                return;
            }
            continue;
        }
        if (error != EAGAIN && error != EINTR && error != ECONNABORTED)
            ThrowAcceptFailure(error);
        pollfd waits[2] = {{listener.Descriptor(), POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t count = 1;
        if (shutdown != nullptr) {
            waits[1].fd = shutdown->Handle()->Descriptor();
            count = 2;
        }
        int timeout = -1;
        if (wait != std::chrono::milliseconds::zero()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                throw VorskWindows::NamedPipe::MustClosePipeException();
            timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60000));
        }
        if (::poll(waits, count, timeout) < 0 && errno != EINTR)
            ThrowAcceptFailure(errno);
        if (count == 2 && (waits[1].revents & POLLIN) != 0)
            throw VorskWindows::NamedPipe::MustClosePipeException();
    }
}

VorskThread::ThreadPriority::Priority TakeNearestPriority(VorskThread::Thread& thread,
                                                          VorskThread::ThreadPriority::Priority priority)
{
    if (thread.TryPriority(priority))
        return priority;
    // A lower nice is what may be refused, a higher one never: the search
    // stops at the thread's own level at the latest.
    for (const VorskThread::ThreadPriority::Priority level : LEVELS) {
        if (level < priority && thread.TryPriority(level))
            return level;
    }
    // Below IDLE, refused: the thread keeps its level, as the system says.
    VorskThread::ThrowLastError(EACCES);
}

// ---- DiskBufferFactory ---------------------------------------------------------

ProxyStubConvertersFactory::DiskBufferFactory::DiskBufferFactory(const std::string& temporaryPath)
    : m_TemporaryPath(temporaryPath)
{
}

ProxyStubConvertersFactory::DiskBufferFactory::~DiskBufferFactory() = default;

Vorsk::BinaryStreamBuf* ProxyStubConvertersFactory::DiskBufferFactory::CreateBuffer() const
{
    if (m_InUse == m_Pool.size())
        m_Pool.emplace_back(new VorskFile::DiskBuffer(m_TemporaryPath, POOLED_CHUNK_SIZE, POOLED_MEMORY_SIZE));
    return m_Pool[m_InUse++].Get();
}

void ProxyStubConvertersFactory::DiskBufferFactory::Reset()
{
    for (const auto& buffer : m_Pool)
        buffer->Clear();
    m_InUse = 0;
}

// ---- ProxyStubConvertersFactory -------------------------------------------------

ProxyStubConvertersFactory::ProxyStubConvertersFactory(const std::string& pipeName, const std::string& temporaryPath,
                                                       Vorsk::InterlockedCounter& busy,
                                                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                                                       const ProxyStubManager::FactoryMaker& maker)
    : m_PipeName(pipeName),
      m_TemporaryPath(temporaryPath),
      m_Busy(busy),
      m_Log(log),
      m_Maker(maker),
      m_Buffers(temporaryPath)
{
}

ProxyStubConvertersFactory::~ProxyStubConvertersFactory()
{
    Shutdown();
}

void ProxyStubConvertersFactory::Start()
{
    m_Thread.reset(new VorskThread::Thread("ConverterThread",
                                           VorskThread::MakeFunction(this, &ProxyStubConvertersFactory::ConverterThread)));
    m_Thread->SetCOMModel(VorskThread::Thread::COM_MULTI_THREADED);
    m_Thread->Run();
    // A thread that ends before it listens has posted the event too.
    m_Listening.Wait();
}

bool ProxyStubConvertersFactory::HasEnded() const
{
    return m_Thread == nullptr || m_Ended;
}

bool ProxyStubConvertersFactory::HasFinished() const
{
    return m_Thread == nullptr || !m_Thread->Running();
}

void ProxyStubConvertersFactory::Shutdown()
{
    m_Quit = true;
    m_Stop = true;
    m_Event.Post();
    m_Thread.reset();  // waits for the thread's end
}

VorskThread::ThreadPriority::Priority ProxyStubConvertersFactory::Priority(
    VorskThread::ThreadPriority::Priority priority)
{
    if (HasEnded())
        return priority;
    try {
        return TakeNearestPriority(*m_Thread, priority);
    } catch (const VorskThread::ThreadException&) {
        // The conversation ended and the thread returned between the check
        // and the call: there is no thread left to set.
        if (!HasFinished())
            throw;
        return priority;
    }
}

void ProxyStubConvertersFactory::StopConversion(std::uint32_t id)
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    if (m_CurrentConversionID.load() == id)
        m_Stop = true;
    else
        m_PendingStops.insert(id);
}

void ProxyStubConvertersFactory::Log(std::int32_t message)
{
    if (m_Log.IsNull())
        return;
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(
        m_Log, VORSK_MESSAGE(Messages::MODULE, message, Platform::WidenUtf8(m_PipeName)),
        Vorsk::LogEntryCallInterface::NORMAL));
    entry->Close();
}

void* ProxyStubConvertersFactory::ConverterThread(void*)
{
    // Start waits for the pipe: however the thread ends, Start returns.
    struct PostListening {
        VorskThread::EventSemaphore& Event;
        ~PostListening() { Event.Post(); }
    } postListening{m_Listening};
    Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe(new VorskWindows::ServerNamedPipe(&m_Event));
    try {
        AcceptModuleClient(*pipe, m_PipeName, &m_Listening);
        Log(Messages::FACTORY_CONNECTED);
        Vorsk::BinaryStream stream(*pipe);
        std::uint32_t opening = 0;
        stream >> opening;
        pipe->EndMessage();
        Vorsk::SmartPtr<Vorsk::LogCallInterface> conversionLog = ProxyStubConverter::CreateProgressLog(*pipe);
        if (!m_Log.IsNull()) {
            Vorsk::SmartPtr<Vorsk::LogDispatcher> dispatcher(new Vorsk::LogDispatcher());
            dispatcher->AddLog(conversionLog);
            dispatcher->AddLog(m_Log);
            conversionLog = dispatcher;
        }
        Serve(*pipe, conversionLog);
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        // The client went away, or the module shuts down.
    } catch (const Vorsk::BaseException& error) {
        // The client's identity could not be established, or a command
        // cannot be read (shorter than its fields, a configuration out of
        // form): the connection is over, and the log says why.
        if (!m_Log.IsNull()) {
            Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(
                m_Log, VORSK_MESSAGE(Messages::MODULE, Messages::DISCONNECTED_BECAUSE, error.What()),
                Vorsk::LogEntryCallInterface::NORMAL));
            entry->Close();
        }
    }
    pipe = nullptr;
    m_Factories.clear();
    m_Buffers.Reset();
    m_Ended = true;
    Log(Messages::FACTORY_DISCONNECTED);
    return nullptr;
}

void ProxyStubConvertersFactory::Serve(VorskWindows::ServerNamedPipe& pipe,
                                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& conversionLog)
{
    Vorsk::BinaryStream stream(pipe);
    std::int32_t command = 0;
    stream >> command;
    while (!m_Quit) {
        switch (command) {
        case ProxyProtocol::FACTORY_DISCONNECT:
            pipe.EndMessage();
            return;
        case ProxyProtocol::FACTORY_CONFIGURATION: {
            std::uint32_t id = 0;
            Vorsk::SmartPtr<ConvertersFactoryConfig> config(new ConvertersFactoryConfig());
            stream >> id >> *config;
            pipe.EndMessage();
            m_Factories[id] = m_Maker ? m_Maker(m_TemporaryPath, config)
                                      : Vorsk::SmartPtr<ConvertersFactory>(new ConvertersFactory(m_TemporaryPath, config));
            break;
        }
        case ProxyProtocol::FACTORY_CONVERSION: {
            ++m_Busy;
            try {
                ProxyStruct::ConversionRequest request(m_Factories, m_Buffers, m_TemporaryPath);
                bool readable = true;
                ProxyStruct::ConversionResult refusal(nullptr);
                try {
                    stream >> request;
                } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
                    throw;
                } catch (...) {
                    // A request the module cannot rebuild is answered, not
                    // left to break the connection.
                    readable = false;
                    refusal.Code = ProxyProtocol::ResultCodeOf(std::current_exception(), m_Quit, refusal.Message);
                }
                pipe.EndMessage();
                {
                    const std::lock_guard<std::mutex> lock(m_Lock);
                    m_CurrentConversionID = request.ConversionID;
                    if (m_PendingStops.count(request.ConversionID) != 0)
                        m_Stop = true;
                    m_PendingStops.clear();
                }
                if (readable) {
                    const auto factory = m_Factories.find(request.ConfigurationID);
                    ProxyStubConverter::Convert(pipe, factory != m_Factories.end() ? factory->second.Get() : nullptr,
                                                request, m_Stop, m_Quit, conversionLog);
                } else {
                    ProxyStubConverter::SendResult(pipe, refusal);
                }
            } catch (...) {
                m_Buffers.Reset();
                --m_Busy;
                throw;
            }
            m_Buffers.Reset();
            --m_Busy;
            break;
        }
        default:
            pipe.EndMessage();
            break;
        }
        if (m_Quit)
            break;
        stream >> command;
        m_Stop = false;
    }
}

} // namespace ZorvoConvertersNS
