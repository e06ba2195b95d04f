#include <ZorvoConverters/ZorvoProxyStubManager.h>

#include "ZorvoProxyStub.h"

#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <map>

namespace ZorvoConvertersNS {

namespace {

void LogStubEvent(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const Vorsk::SmartPtr<Vorsk::MessageInfo>& message,
                  Vorsk::LogEntryCallInterface::EntrySeverities severity = Vorsk::LogEntryCallInterface::NORMAL)
{
    if (log.IsNull())
        return;
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(log, message, severity));
    entry->Close();
}

using StubFactories = std::map<std::string, Vorsk::SmartPtr<ProxyStubConvertersFactory>>;

// Releases the factories whose thread has returned (joining it at once).
// A factory whose conversation is over but whose thread is still on its
// last steps stays until a later command or the end: the manager never
// waits on a factory's thread while it serves commands.
void DropFinishedFactories(StubFactories& factories)
{
    for (auto factory = factories.begin(); factory != factories.end();) {
        if (factory->second->HasFinished())
            factory = factories.erase(factory);
        else
            ++factory;
    }
}

} // namespace

void ProxyStubManager::Process(const std::string& pipeName, const std::string& temporaryPath,
                               VorskThread::EventSemaphore* stopEvent, Vorsk::InterlockedCounter& busy,
                               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const FactoryMaker& maker,
                               std::chrono::milliseconds firstConnectionWait)
{
    StubFactories factories;
    std::uint32_t nextFactory = 1;
    VorskThread::ThreadPriority::Priority priority = VorskThread::ThreadPriority::NORMAL;
    // Whether the log has said that a thread could not take `priority`:
    // once per priority asked, however many factories meet it.
    bool refusalLogged = false;
    const auto givePriority = [&](ProxyStubConvertersFactory& factory) {
        const VorskThread::ThreadPriority::Priority taken = factory.Priority(priority);
        if (taken == priority || refusalLogged)
            return;
        refusalLogged = true;
        LogStubEvent(log,
                     VORSK_MESSAGE(Messages::MODULE, Messages::PRIORITY_NOT_TAKEN, static_cast<std::int32_t>(priority),
                                   static_cast<std::int32_t>(taken)),
                     Vorsk::LogEntryCallInterface::WARNING);
    };
    try {
        LogStubEvent(log, VORSK_MESSAGE(Messages::MODULE, Messages::WAITING_FOR_CONNECTION,
                                        Platform::WidenUtf8(pipeName)));
        VorskWindows::ServerNamedPipe pipe(stopEvent);
        AcceptModuleClient(pipe, pipeName, nullptr, firstConnectionWait);
        LogStubEvent(log, VORSK_MESSAGE(Messages::MODULE, Messages::CONNECTED_TO,
                                        pipe.GetClientDomain() + u"\\" + pipe.GetClientName(), pipe.GetClientIP()));
        Vorsk::BinaryStream stream(pipe);
        std::uint32_t opening = 0;
        stream >> opening;
        pipe.EndMessage();
        for (bool connected = true; connected;) {
            std::int32_t command = 0;
            stream >> command;
            switch (command) {
            case ProxyProtocol::MANAGER_DISCONNECT:
                pipe.EndMessage();
                connected = false;
                break;
            case ProxyProtocol::MANAGER_VERSION:
                pipe.EndMessage();
                stream << ProxyProtocol::VERSION;
                pipe.EndMessage();
                break;
            case ProxyProtocol::MANAGER_PRIORITY: {
                VorskThread::ThreadPriority::Priority received = VorskThread::ThreadPriority::NORMAL;
                stream >> received;
                pipe.EndMessage();
                if (received != priority) {
                    priority = received;
                    refusalLogged = false;
                    DropFinishedFactories(factories);
                    // Only the factories still in conversation take it.
                    for (const auto& [name, factory] : factories)
                        givePriority(*factory);
                }
                break;
            }
            case ProxyProtocol::MANAGER_NEW_FACTORY: {
                DropFinishedFactories(factories);
                pipe.EndMessage();
                const std::string name = pipeName + "-" + std::to_string(nextFactory++);
                Vorsk::SmartPtr<ProxyStubConvertersFactory> factory(
                    new ProxyStubConvertersFactory(name, temporaryPath, busy, log, maker));
                factories[name] = factory;
                factory->Start();
                givePriority(*factory);
                stream << name;
                pipe.EndMessage();
                break;
            }
            case ProxyProtocol::MANAGER_STOP: {
                std::uint32_t id = 0;
                stream >> id;
                pipe.EndMessage();
                for (const auto& [name, factory] : factories)
                    factory->StopConversion(id);
                break;
            }
            default:
                pipe.EndMessage();
                break;
            }
        }
    } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
        LogStubEvent(log, error.What().empty()
                              ? VORSK_MESSAGE(Messages::MODULE, Messages::DISCONNECTED)
                              : VORSK_MESSAGE(Messages::MODULE, Messages::DISCONNECTED_BECAUSE, error.What()));
    } catch (const Vorsk::BinaryStreamException& error) {
        // A command shorter than its fields: the client is not speaking
        // this protocol, so the connection ends as if it had failed.
        LogStubEvent(log, error.What().empty()
                              ? VORSK_MESSAGE(Messages::MODULE, Messages::DISCONNECTED)
                              : VORSK_MESSAGE(Messages::MODULE, Messages::DISCONNECTED_BECAUSE, error.What()));
    }
    for (const auto& [name, factory] : factories)
        factory->Shutdown();
    factories.clear();
    LogStubEvent(log, VORSK_MESSAGE(Messages::MODULE, Messages::QUITTING));
}

} // namespace ZorvoConvertersNS
