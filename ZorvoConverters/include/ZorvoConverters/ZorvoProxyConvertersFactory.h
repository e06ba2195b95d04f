#pragma once
// ProxyConvertersFactory: a converters factory of the indexing process that
// holds one factory pipe of the conversion module.
//
// Construction opens the pipe (the module listens on it before it names
// it; a try that finds none is followed by more, at pauses growing from
// 1 ms to Waits.RetryDelay, for Waits.Retries times Waits.RetryDelay in
// all, given up at once when the watchdog's module ends), sends the
// opening 0 and the factory's
// configuration. Each configuration object is sent once per pipe, under an
// id of its own from a process-wide counter (from 1); the factory keeps
// every sent configuration alive, so that an id always names the object it
// was given for. The destructor sends the disconnect command.
//
// Its converters are ProxyConverters (ZorvoProxyConverter.h): the factory
// asks its own in-process creation for the converter of the same argument,
// and when there is one hands out a proxy converter of that kind, so that
// no document is ever parsed in the indexing process. The proxy converter
// guards each conversion with the configuration's TimeoutValue of silence,
// or with Waits.DefaultTimeout when that is 0, and with Waits.Deadline in
// all.
//
// A factory pipe carries one conversion at a time: conversions of the
// converters of one factory run one after the other.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ZorvoConvertersNS {

struct ProxyChannel;
class ProxyModuleProcess;
class ProxyTimer;

// The waits of the client side: how long a pipe is tried for after a
// start of the module and in all. The tries come at pauses growing from
// 1 ms to RetryDelay (proxy/ZorvoProxyRetries.h), until the pauses add up
// to StartDelay (after a start) plus Retries times RetryDelay.
struct ZORVOCONVERTERS_EXPORT ProxyWaits {
    std::uint32_t StartDelay = 500;    // ms more for a module just started
    std::uint32_t RetryDelay = 1000;   // ms, the longest pause between two tries
    std::uint32_t Retries = 60;        // times RetryDelay: the time the tries have
    // Seconds of silence after which the watchdog kills the module, for a
    // configuration whose TimeoutValue is 0; 0: no watchdog then.
    std::uint32_t DefaultTimeout = 600;
    // Seconds one conversion may last in all, however much progress the
    // module reports: past them the watchdog kills the module; 0: none.
    std::uint32_t Deadline = DEFAULT_DEADLINE;
    static constexpr std::uint32_t DEFAULT_DEADLINE = 600;
};

// What the client keeps of one result of the module, which a document that
// took the module over may fill with anything: at most Bytes bytes of the
// result message (past them the rest of the message is left unread, the
// factory's connection closed, and the conversion keeps what came before),
// and at most Links of the links it reports (the others are read and
// dropped).
struct ZORVOCONVERTERS_EXPORT ProxyResultBounds {
    static constexpr std::uint32_t DEFAULT_BYTES = std::uint32_t(1) << 30;
    static constexpr std::uint32_t DEFAULT_LINKS = 100000;
    std::uint32_t Bytes = DEFAULT_BYTES;
    std::uint32_t Links = DEFAULT_LINKS;
};

class ZORVOCONVERTERS_EXPORT ProxyConvertersFactory : public ConvertersFactory {
public:
    // `pipeName` is the name by which this process reaches the factory
    // pipe. StopException (empty text) when `stop` is seen raised while
    // connecting; CommunicationException when the pipe cannot be reached or
    // the configuration not sent: "Unable to connect to the conversion
    // module: <why>", and, with the watchdog's module, the program, the
    // account and the factory pipe's socket (ProxyModuleProcess::NotReached,
    // ConnectionFailure).
    ProxyConvertersFactory(const std::string& pipeName, const std::string& temporaryPath,
                           const Vorsk::SmartPtr<ProxyTimer>& watchdog, const std::atomic<bool>& stop,
                           const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config,
                           const ProxyWaits& waits = ProxyWaits(),
                           const ProxyResultBounds& bounds = ProxyResultBounds());
    ~ProxyConvertersFactory() override;

    using ConvertersFactory::Config;
    // Makes `config` the current configuration and sends it when this pipe
    // has not had it (ModuleLostException when sending fails, or when an
    // earlier failure closed the pipe: no document was at stake).
    void Config(const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config) override;

    // Proxy converters of the kind the in-process creation gives for the
    // same argument; null when it gives none.
    Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(
        const VorskCOM::ScriptFile& script, const VorskCOM::ScriptFile& postConversionScript) const override;
    Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(Vorsk::BinaryStreamBuf& input, bool compressed,
                                                          Vorsk::BinaryStreamBuf* decompressedCopy,
                                                          bool& usedCopy) const override;
    Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(VorskDetection::DocumentTypes type) const override;
    Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(CONVERTER_TYPE_ENUM type) const override;

    // The id of the conversion under way or last sent (0 before the first).
    std::uint32_t ConversionID() const noexcept;
    void ConversionID(std::uint32_t id) noexcept;
    // The id under which the current configuration was sent.
    std::uint32_t ConfigurationID() const noexcept { return m_ConfigurationID; }
    const Vorsk::SmartPtr<ProxyTimer>& Watchdog() const noexcept { return m_Watchdog; }
    const std::string& PipeName() const noexcept { return m_PipeName; }
    // Seconds of silence its converters allow the module (0: no watchdog).
    std::uint32_t Timeout() const;
    // Seconds its converters allow one conversion in all (0: no deadline).
    std::uint32_t Deadline() const noexcept { return m_Deadline; }
    // What its converters keep of a result.
    const ProxyResultBounds& ResultBounds() const noexcept { return m_Bounds; }

private:
    // Opens the pipe and sends the opening; the pipe's errors pass.
    void Connect();
    // The watchdog's module; null without a watchdog.
    Vorsk::SmartPtr<ProxyModuleProcess> Module() const;
    // The text of a failure of this factory's pipe for `reason`.
    std::u16string PipeFailure(const std::u16string& reason) const;
    void Disconnect() noexcept;
    Vorsk::SmartPtrToConst<BaseConverter> Proxy(const Vorsk::SmartPtrToConst<BaseConverter>& local,
                                                const VorskCOM::ScriptFile& script) const;

    const std::string m_PipeName;
    const std::shared_ptr<ProxyChannel> m_Channel;
    const Vorsk::SmartPtr<ProxyTimer> m_Watchdog;
    const std::uint32_t m_DefaultTimeout;
    const std::uint32_t m_Deadline;
    const ProxyResultBounds m_Bounds;
    std::uint32_t m_ConfigurationID = 0;
    // Sent configurations by object, with the id each was sent under.
    std::map<const ConvertersFactoryConfig*, std::pair<std::uint32_t, Vorsk::SmartPtrToConst<ConvertersFactoryConfig>>>
        m_Sent;
};

} // namespace ZorvoConvertersNS
