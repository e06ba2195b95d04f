#include "ZorvoProxyStub.h"

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogToVoid.h>
#include <VorskCore/VorskLogWrapper.h>
#include <VorskWindows/VorskNamedPipe.h>

namespace ZorvoConvertersNS {

namespace {

// Sends the progress of every change of any entry of the conversion log;
// the other events go nowhere. Progress is written on the conversion's own
// thread, so it never interleaves with the result.
class ProxyLogCallInterface : public Vorsk::BaseLogWrapper {
public:
    explicit ProxyLogCallInterface(VorskWindows::ServerNamedPipe& pipe)
        : BaseLogWrapper(Vorsk::SmartPtr<Vorsk::LogCallInterface>(new Vorsk::LogToVoid())), m_Pipe(&pipe)
    {
    }

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges) override
    {
        if (m_Pipe.IsNull() || entry.IsNull())
            return;
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::REPLY_PROGRESS) << entry->GetProgress();
        m_Pipe->EndMessage();
    }

private:
    const Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> m_Pipe;
};

} // namespace

Vorsk::SmartPtr<Vorsk::LogCallInterface> ProxyStubConverter::CreateProgressLog(VorskWindows::ServerNamedPipe& pipe)
{
    return Vorsk::SmartPtr<Vorsk::LogCallInterface>(new ProxyLogCallInterface(pipe));
}

void ProxyStubConverter::SendResult(VorskWindows::ServerNamedPipe& pipe, const ProxyStruct::ConversionResult& result)
{
    Vorsk::BinaryStream stream(pipe);
    stream << static_cast<std::int32_t>(ProxyProtocol::REPLY_RESULT) << result;
    pipe.EndMessage();
}

void ProxyStubConverter::Convert(VorskWindows::ServerNamedPipe& pipe, const ConvertersFactory* factory,
                                 ProxyStruct::ConversionRequest& request, const std::atomic<bool>& stop,
                                 const std::atomic<bool>& quit, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    Vorsk::SmartPtrToConst<BaseConverter> converter;
    if (factory != nullptr && request.ConverterType == CONVERTER_TYPE_CUSTOM)
        converter = factory->CreateConverter(request.Script, request.PostConversionScript);
    else if (factory != nullptr)
        converter = factory->CreateConverter(request.ConverterType);
    Vorsk::LogEntryCloser closer(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
        log,
        VORSK_MESSAGE(Messages::MODULE, request.SummarySize > 0 ? Messages::CONVERTING_AND_SUMMARIZING
                                                                : Messages::CONVERTING,
                      request.URI),
        Vorsk::LogEntryCallInterface::NORMAL)));
    ProxyStruct::ConversionResult result(request.Output());
    try {
        // No factory of that configuration, or no converter of that type:
        // the client never asks for one, so it cannot be converted.
        if (converter.IsNull() || request.Output() == nullptr || request.Input() == nullptr)
            throw CannotConvertException();
        const BaseConverter::ConvertParams params(request.URI, *request.Input(), request.Compressed, request.Options,
                                                  stop, *request.Output(), closer.Get(), request.StemmingType,
                                                  request.SummarySize, request.StopWords, request.ShingleSize,
                                                  request.MaxShingles, request.PostConversionScript);
        request.Input()->SeekG(0);
        converter->Convert(params);
        result.Code = ProxyProtocol::RESULT_SUCCESS;
    } catch (...) {
        result.Code = ProxyProtocol::ResultCodeOf(std::current_exception(), quit, result.Message);
    }
    SendResult(pipe, result);
    closer.Drop();
}

} // namespace ZorvoConvertersNS
