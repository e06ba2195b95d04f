#pragma once
// ProxyConvertersFactory: a converters factory of the indexing process that
// holds one factory pipe of the conversion module.
//
// Construction opens the pipe (the module creates its end only once the
// factory's thread runs, so the first tries may find none: Waits.Retries
// more tries Waits.RetryDelay apart), sends the opening 0 and the factory's
// configuration. Each configuration object is sent once per pipe, under an
// id of its own from a process-wide counter (from 1); the factory keeps
// every sent configuration alive, so that an id always names the object it
// was given for. The destructor sends the disconnect command.
//
// A factory pipe carries one conversion at a time: the converters of one
// factory must not convert concurrently.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace VorskWindows {
class ClientNamedPipe;
}

namespace ZorvoConvertersNS {

class ProxyTimer;

// The waits of the client side: after a start of the module, and between
// the tries to reach a pipe.
struct ZORVOCONVERTERS_EXPORT ProxyWaits {
    std::uint32_t StartDelay = 500;    // ms after the module was started
    std::uint32_t RetryDelay = 1000;   // ms between two tries
    std::uint32_t Retries = 60;        // tries after the first
};

class ZORVOCONVERTERS_EXPORT ProxyConvertersFactory : public ConvertersFactory {
public:
    // `pipeName` is the name by which this process reaches the factory
    // pipe. StopException (empty text) when `stop` is seen raised while
    // connecting; CommunicationException "Unable to connect to the
    // conversion module" when the pipe cannot be reached.
    ProxyConvertersFactory(const std::string& pipeName, const std::string& temporaryPath,
                           const Vorsk::SmartPtr<ProxyTimer>& watchdog, const std::atomic<bool>& stop,
                           const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config,
                           const ProxyWaits& waits = ProxyWaits());
    ~ProxyConvertersFactory() override;

    using ConvertersFactory::Config;
    // Makes `config` the current configuration and sends it when this pipe
    // has not had it (CommunicationException when sending fails).
    void Config(const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config) override;

    // The id of the conversion under way or last sent (0 before the first).
    std::uint32_t ConversionID() const noexcept { return m_ConversionID.load(); }
    void ConversionID(std::uint32_t id) noexcept { m_ConversionID.store(id); }
    // The id under which the current configuration was sent.
    std::uint32_t ConfigurationID() const noexcept { return m_ConfigurationID; }
    const Vorsk::SmartPtr<ProxyTimer>& Watchdog() const noexcept { return m_Watchdog; }
    const std::string& PipeName() const noexcept { return m_PipeName; }

protected:
    // The factory pipe; null after a failed connection.
    VorskWindows::ClientNamedPipe* Pipe() const noexcept;

private:
    void Connect();
    void Disconnect() noexcept;

    const std::string m_PipeName;
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
    const Vorsk::SmartPtr<ProxyTimer> m_Watchdog;
    std::uint32_t m_ConfigurationID = 0;
    std::atomic<std::uint32_t> m_ConversionID{0};
    // Sent configurations by object, with the id each was sent under.
    std::map<const ConvertersFactoryConfig*, std::pair<std::uint32_t, Vorsk::SmartPtrToConst<ConvertersFactoryConfig>>>
        m_Sent;
};

} // namespace ZorvoConvertersNS
