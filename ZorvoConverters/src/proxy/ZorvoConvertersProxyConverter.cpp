#include <ZorvoConverters/ZorvoProxyConverter.h>

#include "ZorvoProxyChannel.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskException.h>
#include <Platform/SystemLog.h>
#include <Platform/Utf8.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskWindows/VorskMessageReadingWindow.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <cerrno>
#include <chrono>

namespace ZorvoConvertersNS {

namespace {

[[noreturn]] void ThrowModuleShutDown()
{
    throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_SHUT_DOWN));
}

[[noreturn]] void ThrowModuleLost()
{
    throw ModuleLostException(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_SHUT_DOWN));
}

// The watchdog of one conversion: armed for its life, released however it
// ends, so that a failure between the messages never leaves a timer armed
// to kill a module that is converting something else.
class ConversionGuard {
public:
    ConversionGuard(ProxyTimer* watchdog, std::uint32_t seconds, std::uint32_t deadline, std::uint32_t id)
        : m_Watchdog(seconds > 0 || deadline > 0 ? watchdog : nullptr)
    {
        if (m_Watchdog != nullptr)
            m_Watchdog->Arm(this, std::chrono::seconds(seconds), std::chrono::seconds(deadline), id);
    }
    ~ConversionGuard() { Release(); }

    ConversionGuard(const ConversionGuard&) = delete;
    ConversionGuard& operator=(const ConversionGuard&) = delete;

    void Rearm()
    {
        if (m_Watchdog != nullptr)
            m_Watchdog->Rearm(this);
    }
    // True when the timer fired (the conversion was stopped, or the module
    // killed, for it), with `atDeadline` telling which limit it was and
    // `killed` whether the module had to be killed.
    bool Release(bool* atDeadline = nullptr, bool* killed = nullptr)
    {
        if (atDeadline != nullptr)
            *atDeadline = false;
        if (killed != nullptr)
            *killed = false;
        if (m_Watchdog == nullptr)
            return false;
        const bool fired = m_Watchdog->Disarm(this, atDeadline, killed);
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
                               std::uint32_t configurationID, const VorskCOM::ScriptFile& script,
                               std::uint32_t deadline, const ProxyResultBounds& bounds)
    : BaseConverter(local->ConverterType(), local->FileType(), temporaryPath, false, false, false, false, false,
                    false, false),
      m_Channel(channel),
      m_Watchdog(watchdog),
      m_Timeout(timeout),
      m_Deadline(deadline),
      m_Bounds(bounds),
      m_ConfigurationID(configurationID),
      m_Script(script)
{
}

ProxyConverter::~ProxyConverter() = default;

void ProxyConverter::LogCut(const ConvertParams& params, const std::u16string& comment)
{
    if (params.LogEntry.IsNull())
        return;
    // Built whole before it reaches the log.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> logged(new Vorsk::LogEntry());
    logged->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
    logged->SetComment(comment);
    logged->SetLog(params.LogEntry->GetLog());
    logged->Close();
}

void ProxyConverter::ThrowTimedOut(bool atDeadline) const
{
    if (atDeadline)
        throw TimeoutException(VORSK_MESSAGE(Messages::MODULE, Messages::DEADLINE_PASSED, m_Deadline));
    throw TimeoutException();
}

void ProxyConverter::LogModuleEnded(const ConvertParams& params) const
{
    const Vorsk::SmartPtr<ProxyModuleProcess> module =
        m_Watchdog.IsNull() ? Vorsk::SmartPtr<ProxyModuleProcess>() : m_Watchdog->Module();
    const std::u16string text =
        VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_KILLED_FOR_CONVERSION,
                      static_cast<std::int32_t>(module.IsNull() ? 0 : module->ProcessID()), params.URI,
                      static_cast<std::int32_t>(ProxyTimer::STOP_GRACE.count() / 1000))
            ->GetMsg(false);
    // Beside the instance's log, the system's: a module's end is the
    // administrator's to know of.
    static Platform::SystemLog systemLog(program_invocation_short_name);
    systemLog.Send(Platform::SYSLOG_WARNING, Platform::NarrowToUtf8(text));
    LogCut(params, text);
}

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
    // Closed by an earlier failure of this pipe: the module was gone, or
    // out of step, before this conversion.
    if (m_Channel->Pipe.IsNull())
        ThrowModuleLost();
    VorskWindows::ClientNamedPipe& pipe = *m_Channel->Pipe;
    m_Channel->ConversionID = request.ConversionID;

    ConversionGuard guard(m_Watchdog.Get(), m_Timeout, m_Deadline, request.ConversionID);
    ProxyStruct::ConversionResult result(&params.Output);
    LinkBudget links{m_Bounds.Links, 0};
    result.Links = &links;
    // Whether the result went past its bytes: the rest of it is left unread.
    bool cut = false;
    // Whether the whole request went out: a module whose pipe broke before
    // then never had this document to break on.
    bool sent = false;
    try {
        Vorsk::BinaryStream stream(pipe);
        stream << static_cast<std::int32_t>(ProxyProtocol::FACTORY_CONVERSION) << request;
        pipe.EndMessage();
        sent = true;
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
        // The result's bytes within the bounds, counted as they arrive.
        VorskWindows::MessageReadingWindow window(pipe, m_Bounds.Bytes);
        Vorsk::BinaryStream bounded(window);
        try {
            bounded >> result;
        } catch (const Vorsk::BinaryStreamGetEOFException&) {
            // A result that ends before its fields does is out of form;
            // one that went past the budget (bytes read, or what its
            // readers charged) is cut.
            if (window.Left() != 0)
                throw;
            cut = true;
        }
        if (cut)
            // In the middle of a message: the connection cannot go on.
            m_Channel->Pipe = nullptr;
        else
            pipe.EndMessage();
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        m_Channel->Pipe = nullptr;
        bool atDeadline = false;
        bool killed = false;
        if (guard.Release(&atDeadline, &killed)) {
            if (killed)
                LogModuleEnded(params);
            ThrowTimedOut(atDeadline);
        }
        if (params.StopFlag)
            throw StopException();
        // How the module ended tells whether this conversion may have
        // broken it: killed from outside (by an administrator, the
        // out-of-memory killer, the watchdog of another conversion, the
        // manager after another document's fault) or stopped in order, it
        // did not break on this document.
        const Vorsk::SmartPtr<ProxyModuleProcess> module =
            m_Watchdog.IsNull() ? Vorsk::SmartPtr<ProxyModuleProcess>() : m_Watchdog->Module();
        if (!sent || (!module.IsNull() && module->EndedFromOutside(ProxyModuleProcess::END_WAIT)))
            ThrowModuleLost();
        ThrowModuleShutDown();
    } catch (const Vorsk::BaseException&) {
        // The pipe stopped in the middle of a message and cannot be used
        // again.
        m_Channel->Pipe = nullptr;
        // The caller's input could not be read.
        if (!sent)
            throw;
        // The module's answer is out of form: the module is not to be
        // trusted with this document again, and the caller's thread must
        // not end on a reader's error; it fails as a module's unexpected
        // exception does (the caller ends the module).
        throw UnhandledException(VORSK_MESSAGE(Messages::MODULE, Messages::RESULT_OUT_OF_FORM));
    } catch (...) {
        m_Channel->Pipe = nullptr;
        throw;
    }
    // Stopped at its limit: the module ended it alone, whatever it
    // answered, and went on with the others.
    bool atDeadline = false;
    if (guard.Release(&atDeadline))
        ThrowTimedOut(atDeadline);
    if (links.Dropped != 0)
        LogCut(params, VORSK_MESSAGE(Messages::MODULE, Messages::RESULT_LINKS_DROPPED, params.URI,
                                     std::uint64_t(m_Bounds.Links) + links.Dropped, m_Bounds.Links)
                           ->GetMsg(false));
    if (cut)
        LogCut(params, VORSK_MESSAGE(Messages::MODULE, Messages::RESULT_CUT, params.URI, m_Bounds.Bytes)->GetMsg(false));
    if (params.StopFlag)
        throw StopException();
    ProxyProtocol::RaiseResult(result.Code, result.Message);
}

} // namespace ZorvoConvertersNS
