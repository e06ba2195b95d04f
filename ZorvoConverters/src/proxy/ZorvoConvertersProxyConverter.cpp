#include <ZorvoConverters/ZorvoProxyConverter.h>

#include "ZorvoProxyChannel.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <chrono>

namespace ZorvoConvertersNS {

namespace {

[[noreturn]] void ThrowModuleShutDown()
{
    throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_SHUT_DOWN));
}

// The watchdog of one conversion: armed for its life, released however it
// ends, so that a failure between the messages never leaves a timer armed
// to kill a module that is converting something else.
class ConversionGuard {
public:
    ConversionGuard(ProxyTimer* watchdog, std::uint32_t seconds) : m_Watchdog(seconds > 0 ? watchdog : nullptr)
    {
        if (m_Watchdog != nullptr)
            m_Watchdog->Arm(this, std::chrono::seconds(seconds));
    }
    ~ConversionGuard() { Release(); }

    ConversionGuard(const ConversionGuard&) = delete;
    ConversionGuard& operator=(const ConversionGuard&) = delete;

    void Rearm()
    {
        if (m_Watchdog != nullptr)
            m_Watchdog->Rearm(this);
    }
    // True when the timer fired (the module was killed for this conversion).
    bool Release()
    {
        if (m_Watchdog == nullptr)
            return false;
        const bool fired = m_Watchdog->Disarm(this);
        m_Watchdog = nullptr;
        return fired;
    }

private:
    ProxyTimer* m_Watchdog;
};

} // namespace

ProxyConverter::ProxyConverter(const std::string& temporaryPath, const std::shared_ptr<ProxyChannel>& channel,
                               const Vorsk::SmartPtrToConst<BaseConverter>& local,
                               const Vorsk::SmartPtr<ProxyTimer>& watchdog, std::uint32_t timeout,
                               std::uint32_t configurationID, const VorskCOM::ScriptFile& script)
    : BaseConverter(local->ConverterType(), local->FileType(), temporaryPath, false, false, false, false, false,
                    false, false),
      m_Channel(channel),
      m_Watchdog(watchdog),
      m_Timeout(timeout),
      m_ConfigurationID(configurationID),
      m_Script(script)
{
}

ProxyConverter::~ProxyConverter() = default;

void ProxyConverter::vConvert(const ConvertParams& params) const
{
    if (params.StopFlag)
        throw StopException();
    ProxyStruct::ConversionRequest request(&params.Input, params.Compressed, &params.Output);
    request.ConverterType = ConverterType();
    request.URI = params.URI;
    request.Options = params.Options;
    request.SummarySize = params.SummarySize;
    request.StopWords = params.StopWords;
    request.StemmingType = params.StemmingType;
    request.ShingleSize = params.ShingleSize;
    request.MaxShingles = params.MaxShingles;
    request.PostConversionScript = params.PostConversionScript;
    request.Script = m_Script;
    request.ConfigurationID = m_ConfigurationID;

    const std::lock_guard<std::mutex> lock(m_Channel->Lock);
    if (m_Channel->Pipe.IsNull())
        ThrowModuleShutDown();
    VorskWindows::ClientNamedPipe& pipe = *m_Channel->Pipe;
    m_Channel->ConversionID = request.ConversionID;

    ConversionGuard guard(m_Watchdog.Get(), m_Timeout);
    ProxyStruct::ConversionResult result(&params.Output);
    try {
        Vorsk::BinaryStream stream(pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::FACTORY_CONVERSION) << request;
        pipe.EndMessage();
        for (;;) {
            std::int32_t reply = 0;
            stream >> reply;
            if (reply == ProxyProtocol::REPLY_RESULT)
                break;
            if (reply == ProxyProtocol::REPLY_PROGRESS) {
                double progress = 0;
                stream >> progress;
                if (!params.StopFlag && !params.LogEntry.IsNull())
                    params.LogEntry->SetProgress(progress);
            }
            pipe.EndMessage();
            guard.Rearm();
        }
        stream >> result;
        pipe.EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        m_Channel->Pipe = nullptr;
        if (guard.Release())
            throw TimeoutException();
        if (params.StopFlag)
            throw StopException();
        ThrowModuleShutDown();
    } catch (...) {
        // The input could not be read, or the result was out of form: the
        // pipe stopped in the middle of a message and cannot be used again.
        m_Channel->Pipe = nullptr;
        throw;
    }
    guard.Release();
    if (params.StopFlag)
        throw StopException();
    ProxyProtocol::RaiseResult(result.Code, result.Message);
}

} // namespace ZorvoConvertersNS
