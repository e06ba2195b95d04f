#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>

#include "proxy/ZorvoProxyChannel.h"
#include "proxy/ZorvoProxyRetries.h"

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoProxyConverter.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <Platform/SystemError.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace ZorvoConvertersNS {

namespace {

std::atomic<std::uint32_t> g_NextConfigurationID{1};

} // namespace

ProxyConvertersFactory::ProxyConvertersFactory(const std::string& pipeName, const std::string& temporaryPath,
                                               const Vorsk::SmartPtr<ProxyTimer>& watchdog,
                                               const std::atomic<bool>& stop,
                                               const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config,
                                               const ProxyWaits& waits, const ProxyResultBounds& bounds)
    : ConvertersFactory(temporaryPath, config),
      m_PipeName(pipeName),
      m_Channel(std::make_shared<ProxyChannel>()),
      m_Watchdog(watchdog),
      m_DefaultTimeout(waits.DefaultTimeout),
      m_Deadline(waits.Deadline),
      m_Bounds(bounds)
{
    ProxyRetries retries(waits, false);
    // The module's process, when known: a module that has ended is given up
    // at once, and a pause between two tries ends when it does.
    const Vorsk::SmartPtr<ProxyModuleProcess> module = Module();
    while (m_Channel->Pipe.IsNull()) {
        if (stop)
            throw StopException();
        try {
            Connect();
        } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
            m_Channel->Pipe = nullptr;
            if (retries.Pause(module.Get()))
                continue;
            const double seconds = static_cast<double>(retries.Waited()) / 1000;
            throw CommunicationException(module.IsNull()
                                             ? PipeFailure(ProxyModuleProcess::DidNotAnswer(seconds, error.What()))
                                             : module->NotReached(m_PipeName, seconds, error.What()));
        }
    }
    Config(ConvertersFactory::Config());
}

Vorsk::SmartPtr<ProxyModuleProcess> ProxyConvertersFactory::Module() const
{
    return m_Watchdog.IsNull() ? nullptr : m_Watchdog->Module();
}

std::u16string ProxyConvertersFactory::PipeFailure(const std::u16string& reason) const
{
    const Vorsk::SmartPtr<ProxyModuleProcess> module = Module();
    if (module.IsNull())
        return VORSK_MESSAGE(Messages::MODULE, Messages::UNABLE_TO_CONNECT_BECAUSE, reason)->GetMsg(false);
    return module->ConnectionFailure(m_PipeName, reason);
}

ProxyConvertersFactory::~ProxyConvertersFactory()
{
    Disconnect();
}

std::uint32_t ProxyConvertersFactory::ConversionID() const noexcept
{
    return m_Channel->ConversionID.load();
}

void ProxyConvertersFactory::ConversionID(std::uint32_t id) noexcept
{
    m_Channel->ConversionID.store(id);
}

std::uint32_t ProxyConvertersFactory::Timeout() const
{
    const std::uint32_t configured = ConvertersFactory::Config()->TimeoutValue();
    return configured != 0 ? configured : m_DefaultTimeout;
}

Vorsk::SmartPtrToConst<BaseConverter> ProxyConvertersFactory::Proxy(const Vorsk::SmartPtrToConst<BaseConverter>& local,
                                                                    const VorskCOM::ScriptFile& script) const
{
    if (local.IsNull())
        return local;
    return Vorsk::SmartPtrToConst<BaseConverter>(new ProxyConverter(
        TemporaryPath(), m_Channel, local, m_Watchdog, Timeout(), m_ConfigurationID, script, m_Deadline, m_Bounds));
}

Vorsk::SmartPtrToConst<BaseConverter> ProxyConvertersFactory::CreateConverter(
    const VorskCOM::ScriptFile& script, const VorskCOM::ScriptFile& postConversionScript) const
{
    return Proxy(ConvertersFactory::CreateConverter(script, postConversionScript), script);
}

Vorsk::SmartPtrToConst<BaseConverter> ProxyConvertersFactory::CreateConverter(Vorsk::BinaryStreamBuf& input,
                                                                              bool compressed,
                                                                              Vorsk::BinaryStreamBuf* decompressedCopy,
                                                                              bool& usedCopy) const
{
    return Proxy(InternalCreateConverter(input, compressed, decompressedCopy, usedCopy), VorskCOM::ScriptFile());
}

Vorsk::SmartPtrToConst<BaseConverter> ProxyConvertersFactory::CreateConverter(VorskDetection::DocumentTypes type) const
{
    return Proxy(InternalCreateConverter(type), VorskCOM::ScriptFile());
}

Vorsk::SmartPtrToConst<BaseConverter> ProxyConvertersFactory::CreateConverter(CONVERTER_TYPE_ENUM type) const
{
    return Proxy(InternalCreateConverter(type), VorskCOM::ScriptFile());
}

void ProxyConvertersFactory::Connect()
{
    const std::lock_guard<std::mutex> lock(m_Channel->Lock);
    m_Channel->Pipe = new VorskWindows::ClientNamedPipe(m_PipeName, VorskWindows::ClientNamedPipe::DEFAULT_HOST_NAME);
    m_Channel->Pipe->Initialize(false, std::u16string());
    Vorsk::BinaryStream stream(*m_Channel->Pipe);
    stream << ProxyProtocol::OPENING;
    m_Channel->Pipe->EndMessage();
}

void ProxyConvertersFactory::Config(const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config)
{
    ConvertersFactory::Config(config);
    const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& current = ConvertersFactory::Config();
    const auto sent = m_Sent.find(current.Get());
    if (sent != m_Sent.end()) {
        m_ConfigurationID = sent->second.first;
        return;
    }
    const std::lock_guard<std::mutex> lock(m_Channel->Lock);
    // Closed by an earlier failure of this pipe.
    if (m_Channel->Pipe.IsNull())
        throw ModuleLostException(PipeFailure(Platform::SystemErrorText(EPIPE)));
    const std::uint32_t id = g_NextConfigurationID.fetch_add(1);
    try {
        Vorsk::BinaryStream stream(*m_Channel->Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::FACTORY_CONFIGURATION) << id << *current;
        m_Channel->Pipe->EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
        m_Channel->Pipe = nullptr;
        throw ModuleLostException(PipeFailure(error.What()));
    }
    // Kept only once the module has it: a failed send is sent again.
    m_Sent.emplace(current.Get(), std::make_pair(id, current));
    m_ConfigurationID = id;
}

void ProxyConvertersFactory::Disconnect() noexcept
{
    const std::lock_guard<std::mutex> lock(m_Channel->Lock);
    if (m_Channel->Pipe.IsNull())
        return;
    try {
        Vorsk::BinaryStream stream(*m_Channel->Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::FACTORY_DISCONNECT);
        m_Channel->Pipe->EndMessage();
    } catch (...) {
        // The module went away: nothing to tell it.
    }
    // Converters that outlive the factory find the connection closed.
    m_Channel->Pipe = nullptr;
}

} // namespace ZorvoConvertersNS
