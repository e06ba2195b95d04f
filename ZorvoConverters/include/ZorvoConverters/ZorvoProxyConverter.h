#pragma once
// ProxyConverter: the converter a ProxyConvertersFactory hands out. Its
// vConvert does not read the document: it sends the conversion (the
// caller's parameters, the device's description and the document's bytes)
// on its factory's pipe to the conversion module, passes the module's
// progress on to the caller's log entry, fills the caller's device from the
// result and raises again the exception that ended the conversion in the
// module. The caller's pipeline runs around it as for any converter; all of
// its own switches are off, since the module's pipeline did that work.
//
// Outcomes:
//   - success: the caller's device holds the module's text, extra buffers,
//     document information, links and attachments;
//   - the module's exception: its class and text (result codes 1 to 14;
//     UnhandledException for code 7 and codes above 15, which no module
//     sends); CommunicationException "The conversion module has been shut
//     down." when the module shut down during the conversion;
//   - StopException (empty text) whenever the caller's stop flag was raised
//     before the result was read, even after a success: the device then
//     holds whatever the module sent. Progress arriving with the flag
//     raised is dropped;
//   - when the pipe breaks: TimeoutException (empty text) when the watchdog
//     killed the module for this conversion, StopException when the stop
//     flag is raised, else CommunicationException "The conversion module
//     has been shut down.". So does every conversion once the module or the
//     factory's connection is gone: the caller asks the manager for a new
//     factory.
// With a time-out above 0, every conversion is guarded by the module's
// ProxyTimer: that many seconds without a message from the module kill it.
//
// Converters of one factory share its pipe: their conversions run one
// after the other (a second one waits for the first).

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCOMHelper/VorskActiveScript.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ZorvoConvertersNS {

struct ProxyChannel;
class ProxyTimer;

class ZORVOCONVERTERS_EXPORT ProxyConverter : public BaseConverter {
public:
    // Copies the converter type and file type of `local`, the converter the
    // factory made in process to learn the kind. `timeout` is in seconds
    // (0: no watchdog); `script` is the custom conversion's script (empty
    // for the other types).
    ProxyConverter(const std::string& temporaryPath, const std::shared_ptr<ProxyChannel>& channel,
                   const Vorsk::SmartPtrToConst<BaseConverter>& local, const Vorsk::SmartPtr<ProxyTimer>& watchdog,
                   std::uint32_t timeout, std::uint32_t configurationID, const VorskCOM::ScriptFile& script);
    ~ProxyConverter() override;

    std::uint32_t Timeout() const noexcept { return m_Timeout; }
    std::uint32_t ConfigurationID() const noexcept { return m_ConfigurationID; }

protected:
    void vConvert(const ConvertParams& params) const override;

private:
    const std::shared_ptr<ProxyChannel> m_Channel;
    const Vorsk::SmartPtr<ProxyTimer> m_Watchdog;
    const std::uint32_t m_Timeout;
    const std::uint32_t m_ConfigurationID;
    const VorskCOM::ScriptFile m_Script;
};

} // namespace ZorvoConvertersNS
