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
//     sends); ModuleLostException "The conversion module has been shut
//     down." when the module shut down during the conversion;
//   - UnhandledException "The conversion module's answer is out of form"
//     when the module's answer cannot be read (it ends early or holds what
//     no field allows): the connection is closed;
//   - StopException (empty text) whenever the caller's stop flag was raised
//     before the result was read, even after a success: the device then
//     holds whatever the module sent. Progress arriving with the flag
//     raised is dropped;
//   - when the pipe breaks: TimeoutException when the watchdog killed the
//     module for this conversion (empty text for its silence, "The
//     conversion went on past its deadline of N seconds" for its deadline),
//     StopException when the stop flag is raised, else "The conversion
//     module has been shut down.": as ModuleLostException when the
//     conversion cannot have broken the module (the pipe broke before the
//     whole request went out, or the module ended from outside:
//     ProxyModuleProcess::EndedFromOutside, waited for END_WAIT), as a plain
//     CommunicationException when it may have (the module faulted, exited
//     with a failure or still runs). Every conversion once the factory's
//     connection is gone raises ModuleLostException: the caller asks the
//     manager for a new factory.
// A result is read within the factory's ProxyResultBounds: links past its
// count are dropped, and past its bytes the rest of the result is left
// unread (the connection closed, the next conversion of the factory then
// raising ModuleLostException) and the conversion keeps what came before;
// either way a WARNING entry on the caller's log entry's log names the
// document and the bound.
// With a time-out or a deadline above 0, every conversion is guarded by the
// module's ProxyTimer: `timeout` seconds without a message from the module,
// or `deadline` seconds in all however many messages came, stop it in the
// module (the module killed only when it does not end it within the
// timer's grace: the instance's log and the system log then say so). A
// conversion whose timer fired is a TimeoutException whatever the module
// answered.
//
// Converters of one factory share its pipe: their conversions run one
// after the other (a second one waits for the first).

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>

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
    // factory made in process to learn the kind. `timeout` and `deadline`
    // are in seconds (0: no limit of that kind); `script` is the custom
    // conversion's script (empty for the other types).
    ProxyConverter(const std::string& temporaryPath, const std::shared_ptr<ProxyChannel>& channel,
                   const Vorsk::SmartPtrToConst<BaseConverter>& local, const Vorsk::SmartPtr<ProxyTimer>& watchdog,
                   std::uint32_t timeout, std::uint32_t configurationID, const VorskCOM::ScriptFile& script,
                   std::uint32_t deadline = 0, const ProxyResultBounds& bounds = ProxyResultBounds());
    ~ProxyConverter() override;

    std::uint32_t Timeout() const noexcept { return m_Timeout; }
    std::uint32_t Deadline() const noexcept { return m_Deadline; }
    std::uint32_t ConfigurationID() const noexcept { return m_ConfigurationID; }

protected:
    void vConvert(const ConvertParams& params) const override;

private:
    // A WARNING entry on the log of the caller's entry, when it has one.
    static void LogCut(const ConvertParams& params, const std::u16string& comment);
    // The TimeoutException of a conversion whose timer fired.
    [[noreturn]] void ThrowTimedOut(bool atDeadline) const;
    // Tells the instance's log and the system log that the module was
    // killed for a conversion that it did not end in time.
    void LogModuleEnded(const ConvertParams& params) const;

    const std::shared_ptr<ProxyChannel> m_Channel;
    const Vorsk::SmartPtr<ProxyTimer> m_Watchdog;
    const std::uint32_t m_Timeout;
    const std::uint32_t m_Deadline;
    const ProxyResultBounds m_Bounds;
    const std::uint32_t m_ConfigurationID;
    const VorskCOM::ScriptFile m_Script;
};

} // namespace ZorvoConvertersNS
