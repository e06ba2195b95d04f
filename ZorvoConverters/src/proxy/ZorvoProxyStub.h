#pragma once
// The conversion module's side of the factory pipes: one
// ProxyStubConvertersFactory per pipe, with its "ConverterThread", the
// buffers its requests are read into, and the conversion of one request.
// Only ProxyStubManager::Process creates and stops these factories.

#include <ZorvoConverters/ZorvoBufferFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyStubManager.h>

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VorskFile {
class DiskBuffer;
}

#include <chrono>

namespace VorskWindows {
class ServerNamedPipe;
}

namespace ZorvoConvertersNS {

// Waits on the module's pipe `name` (0600) for a client of this process's
// uid or root's (the manager's); a client of any other uid is closed
// unheard and the wait goes on. The shutdown event, and `wait` passing
// without a client (when it is not zero), end the wait with the pipe's
// MustClosePipeException. `listening`, when given, is posted once the pipe
// takes connections, or once it could not be opened.
void AcceptModuleClient(VorskWindows::ServerNamedPipe& pipe, const std::string& name,
                        VorskThread::EventSemaphore* listening = nullptr,
                        std::chrono::milliseconds wait = std::chrono::milliseconds::zero());

// Gives `thread` the priority `priority`, or, when the system refuses it
// for want of privilege (the module's account may lower its threads but not
// raise them: above the process's base, or back above a level they left),
// the nearest lower level it accepts, at worst the thread's own. Returns the
// level the thread took. Any other failure throws ThreadException, as a
// refusal of every level would.
VorskThread::ThreadPriority::Priority TakeNearestPriority(VorskThread::Thread& thread,
                                                          VorskThread::ThreadPriority::Priority priority);

class ProxyStubConvertersFactory : public Vorsk::RefCounted {
public:
    // The buffers of the requests: disk-spilling buffers in the temporary
    // folder, pooled and reused (cleared) from one conversion to the next.
    class DiskBufferFactory : public BufferFactory {
    public:
        explicit DiskBufferFactory(const std::string& temporaryPath);
        ~DiskBufferFactory() override;
        Vorsk::BinaryStreamBuf* CreateBuffer() const override;
        // Clears every pooled buffer and marks them all free.
        void Reset();

    private:
        const std::string m_TemporaryPath;
        mutable std::vector<Vorsk::SmartPtr<VorskFile::DiskBuffer>> m_Pool;
        mutable std::size_t m_InUse = 0;
    };

    ProxyStubConvertersFactory(const std::string& pipeName, const std::string& temporaryPath,
                               Vorsk::InterlockedCounter& busy, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                               const ProxyStubManager::FactoryMaker& maker);
    ~ProxyStubConvertersFactory() override;

    // Creates and runs "ConverterThread", and returns once its pipe takes
    // connections (or could not be opened): the manager hands the pipe's
    // name to its client next, which connects at once.
    void Start();
    // Whether the factory's conversation is over: its client has gone, its
    // pipe failed, or the thread never ran. The thread marks it before it
    // logs its disconnection, so whoever has read that line finds the
    // factory ended; the thread may still be finishing its last steps.
    bool HasEnded() const;
    // Whether the thread is missing or has returned: only then does dropping
    // the factory join the thread without waiting.
    bool HasFinished() const;
    // Asks the thread to end (quit flag, stop flag, event) and waits for it.
    void Shutdown();
    // Sets the thread's priority while the conversation lasts (the nearest
    // the system allows, see TakeNearestPriority) and returns the level
    // taken; an ended factory's thread keeps its own, and `priority` is
    // returned.
    VorskThread::ThreadPriority::Priority Priority(VorskThread::ThreadPriority::Priority priority);
    // A stop request: stops the conversion under way when it has `id`,
    // otherwise keeps the id for a conversion that has not arrived yet.
    void StopConversion(std::uint32_t id);

    const std::string& PipeName() const noexcept { return m_PipeName; }

private:
    void* ConverterThread(void*);
    void Serve(VorskWindows::ServerNamedPipe& pipe, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& conversionLog);
    void Log(std::int32_t message);

    const std::string m_PipeName;
    const std::string m_TemporaryPath;
    std::atomic<bool> m_Stop{false};
    Vorsk::InterlockedCounter& m_Busy;
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    const ProxyStubManager::FactoryMaker m_Maker;
    std::unique_ptr<VorskThread::Thread> m_Thread;
    VorskThread::EventSemaphore m_Event{true, false};
    // Posted by the thread when its pipe listens (or failed to).
    VorskThread::EventSemaphore m_Listening{true, false};
    std::atomic<bool> m_Quit{false};
    // Set by the thread once its conversation is over (see HasEnded).
    std::atomic<bool> m_Ended{false};
    DiskBufferFactory m_Buffers;
    ProxyStruct::ConversionRequest::FactoryMap m_Factories;
    std::atomic<std::uint32_t> m_CurrentConversionID{0};
    std::set<std::uint32_t> m_PendingStops;
    std::mutex m_Lock;  // guards the pending stops with the current id
};

struct ProxyStubConverter {
    // Runs one conversion of the module and sends its result on `pipe`.
    static void Convert(VorskWindows::ServerNamedPipe& pipe, const ConvertersFactory* factory,
                        ProxyStruct::ConversionRequest& request, const std::atomic<bool>& stop,
                        const std::atomic<bool>& quit, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
    // Sends one result message.
    static void SendResult(VorskWindows::ServerNamedPipe& pipe, const ProxyStruct::ConversionResult& result);
    // The conversion log: every change of any entry sends one progress
    // message with the entry's progress.
    static Vorsk::SmartPtr<Vorsk::LogCallInterface> CreateProgressLog(VorskWindows::ServerNamedPipe& pipe);
};

} // namespace ZorvoConvertersNS
