#pragma once
// ProxyStubManager: the conversion module's end of the manager pipe.
//
// Process serves one manager connection on the caller's thread: it waits
// for the client (only the module's own account or root is served), answers
// the version, passes priorities and stop requests to its factories and
// creates one factory pipe, with its own "ConverterThread", per request.
// It returns when the client disconnects (command 1), the pipe fails or the
// stop event is set, after stopping and joining every factory it created.
// A command that cannot be read ends the connection like a pipe failure.
// A priority the module's account may not give a factory's thread (a raise
// needs CAP_SYS_NICE) is taken as the nearest lower level the thread may
// take, and the log says so once per priority received.

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <chrono>
#include <functional>
#include <string>

namespace VorskThread {
class EventSemaphore;
}

namespace ZorvoConvertersNS {

class ConvertersFactory;
class ConvertersFactoryConfig;

class ZORVOCONVERTERS_EXPORT ProxyStubManager {
public:
    // Makes the converters factory of a configuration a client sent, on the
    // module's temporary folder. Called on the factory pipe's thread.
    using FactoryMaker = std::function<Vorsk::SmartPtr<ConvertersFactory>(
        const std::string& temporaryPath, const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config)>;

    ProxyStubManager() = delete;

    // `busy` counts the conversions under way (the module measures its idle
    // time with it); `log` may be null. The configurations clients send
    // become plain ConvertersFactory objects unless `maker` is given.
    // A manager that has not connected within `firstConnectionWait` (when it
    // is not zero) never will: Process returns as on a stop.
    static void Process(const std::string& pipeName, const std::string& temporaryPath,
                        VorskThread::EventSemaphore* stopEvent, Vorsk::InterlockedCounter& busy,
                        const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                        const FactoryMaker& maker = FactoryMaker(),
                        std::chrono::milliseconds firstConnectionWait = std::chrono::milliseconds::zero());
};

} // namespace ZorvoConvertersNS
