#include <CommandDispatcher/ConverterFactory.h>

#include <Converter/Converter.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>

namespace Tolvan {

namespace {

class ServerConverterFactory : public ConverterFactory {
public:
    ConverterPtr CreateLocalConverter(const ConvertersConfig& config,
                                      VorskThread::ThreadPriority::Priority priority) override
    {
        return ConverterPtr(new Converter(config, priority));
    }
    ConverterPtr CreateHostConverter(const std::u16string&, const ConvertersConfig&,
                                     VorskThread::ThreadPriority::Priority) override
    {
        // This build has no converter host: every host name but localhost is
        // refused as a host that does not support the request.
        throw VorskCOM::Exception(static_cast<Platform::HRESULT>(0x80070032u), nullptr);
    }
};

} // namespace

Vorsk::SmartPtr<ConverterFactory> ConverterFactory::Default()
{
    return Vorsk::SmartPtr<ConverterFactory>(new ServerConverterFactory());
}

} // namespace Tolvan
