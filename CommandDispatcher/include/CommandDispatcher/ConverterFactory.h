#pragma once
// Where a converting channel gets its converter: the conversion step of this
// process for a channel on "localhost", the client of a converter host for
// any other host name. The converter pool hands its factory to every channel
// it creates; tests give the pool a factory of their own.

#include <CommandDispatcher/CommandDispatcherExport.h>

#include <Converter/ConverterCallInterface.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskThread/VorskThread.h>

#include <string>

namespace Tolvan {

class ConvertersConfig;

using ConverterPtr = Vorsk::SmartPtr<ConverterCallInterface>;

class COMMANDDISPATCHER_EXPORT ConverterFactory : public Vorsk::RefCounted {
public:
    // A converter of this process (Converter).
    virtual ConverterPtr CreateLocalConverter(const ConvertersConfig& config,
                                              VorskThread::ThreadPriority::Priority priority) = 0;
    // A client of the converter host on `host`. `config` already names the
    // host's own temporary folder. Throws VorskCOM::Exception when the host
    // cannot be reached or refuses, and InvalidBuildForRemoteConverter when
    // it runs another build.
    virtual ConverterPtr CreateHostConverter(const std::u16string& host, const ConvertersConfig& config,
                                             VorskThread::ThreadPriority::Priority priority) = 0;

    // The factory of the server: Converter in process, and the converter
    // host's client.
    static Vorsk::SmartPtr<ConverterFactory> Default();

protected:
    ~ConverterFactory() override = default;
};

using ConverterFactoryPtr = Vorsk::SmartPtr<ConverterFactory>;

} // namespace Tolvan
