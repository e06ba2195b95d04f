#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskWindows/VorskNamedPipe.h>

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
                                               const ProxyWaits& waits)
    : ConvertersFactory(temporaryPath, config), m_PipeName(pipeName), m_Watchdog(watchdog)
{
    std::uint32_t failures = 0;
    while (m_Pipe.IsNull()) {
        if (stop)
            throw StopException();
        try {
            Connect();
        } catch (const CommunicationException&) {
            m_Pipe = nullptr;
            if (failures >= waits.Retries)
                throw;
            ++failures;
            std::this_thread::sleep_for(std::chrono::milliseconds(waits.RetryDelay));
        }
    }
}

ProxyConvertersFactory::~ProxyConvertersFactory()
{
    Disconnect();
}

VorskWindows::ClientNamedPipe* ProxyConvertersFactory::Pipe() const noexcept
{
    return m_Pipe.Get();
}

void ProxyConvertersFactory::Connect()
{
    try {
        m_Pipe = new VorskWindows::ClientNamedPipe(m_PipeName, VorskWindows::ClientNamedPipe::DEFAULT_HOST_NAME);
        m_Pipe->Initialize(false, std::u16string());
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << ProxyProtocol::OPENING;
        m_Pipe->EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::UNABLE_TO_CONNECT));
    }
    Config(ConvertersFactory::Config());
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
    if (m_Pipe.IsNull())
        throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::UNABLE_TO_CONNECT));
    const std::uint32_t id = g_NextConfigurationID.fetch_add(1);
    try {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::FACTORY_CONFIGURATION) << id << *current;
        m_Pipe->EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::UNABLE_TO_CONNECT));
    }
    // Kept only once the module has it: a failed send is sent again.
    m_Sent.emplace(current.Get(), std::make_pair(id, current));
    m_ConfigurationID = id;
}

void ProxyConvertersFactory::Disconnect() noexcept
{
    if (m_Pipe.IsNull())
        return;
    try {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::FACTORY_DISCONNECT);
        m_Pipe->EndMessage();
    } catch (...) {
        // The module went away: nothing to tell it.
    }
    m_Pipe = nullptr;
}

} // namespace ZorvoConvertersNS
