/*
 * Makes the converters behind the channels: a Converter in this process for local work, a
 * COMConverterCallInterface for a named host. ConverterManager starts out with the Default factory
 * and keeps it until UseConverterFactory replaces it.
 */
#include <CommandDispatcher/ConverterFactory.h>

#include <COMConverter/COMConverterCallInterface.h>

#include <Converter/Converter.h>

#include <Tolvan/Document.h>

namespace Tolvan {

namespace {

class ServerConverterFactory : public ConverterFactory {
public:
    ConverterPtr CreateLocalConverter(const ConvertersConfig& config,
                                      VorskThread::ThreadPriority::Priority priority) override
    {
        return ConverterPtr(new Converter(config, priority));
    }
    // The temporary path is set on the class, not on one client, and before the client is made.
    ConverterPtr CreateHostConverter(const std::u16string& host, const ConvertersConfig& config,
                                     VorskThread::ThreadPriority::Priority priority) override
    {
        // The client's buffers spill where the documents' do.
        COMConverterCallInterface::SetTemporaryPath(Document::GetTemporaryPath());
        return ConverterPtr(new COMConverterCallInterface(host, config, priority));
    }
};

} // namespace

Vorsk::SmartPtr<ConverterFactory> ConverterFactory::Default()
{
    return Vorsk::SmartPtr<ConverterFactory>(new ServerConverterFactory());
}

} // namespace Tolvan
