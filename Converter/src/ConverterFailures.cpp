// How the converter turns failures into its own exceptions: those of the
// conversion framework inside a pass, those that leave a first pass (a
// document failure may fall back to indexing by reference), and the text
// of every exception that leaves Convert.

#include <Converter/Converter.h>

#include "ConverterProcess.h"

#include <Converter/CNVException.h>
#include <WemboConverter/WemboConverterMessageIds.h>

#include <Tolvan/Document.h>
#include <Tolvan/LoggingFields.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>

#include <Platform/Utf8.h>
#include <VorskCore/VorskLogEntry.h>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace Tolvan {

namespace {

namespace Msg = ConverterMessages;

std::u16string Text(std::int32_t id)
{
    return VORSK_MESSAGE(Msg::MODULE, id)->GetMsg(false);
}

template <class Param>
std::u16string Text(std::int32_t id, const Param& param)
{
    return VORSK_MESSAGE(Msg::MODULE, id, param)->GetMsg(false);
}

// The class name of `error` as a reader writes it.
std::u16string ClassName(const Vorsk::BaseException& error)
{
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::u16string name = Platform::WidenUtf8(status == 0 && demangled != nullptr ? demangled : mangled);
    std::free(demangled);
    return name;
}

// A document failure of a first pass: its catalogue text, the state it
// leaves, whether it may fall back to indexing by reference, and whether
// it leaves Convert as its own class (else as a plain CNVException).
struct DocumentFailure {
    std::u16string text;
    Document::StateType state = ConverterProcess::CONVERSION_FAILED;
    bool fallBack = true;
    bool keepsClass = true;
};

} // namespace

std::u16string Converter::RemoveExceptionName(const std::u16string& text)
{
    static constexpr char16_t MARK[] = u"Exception: ";
    const std::size_t at = text.find(MARK);
    return at == std::u16string::npos ? text : text.substr(at + std::char_traits<char16_t>::length(MARK));
}

void Converter::LogDetached(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& beside, std::int32_t severity,
                            const std::u16string& comment)
{
    // Built whole before it reaches the log.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> logged(new Vorsk::LogEntry());
    logged->SetSeverity(static_cast<Vorsk::LogEntryCallInterface::EntrySeverities>(severity));
    logged->SetComment(comment);
    if (beside) {
        // Naming the document the entry beside it names: a line of its own
        // is read alone.
        logged->SetField(LoggingFields::FIELD_CRAWLER_URI, beside->GetField(LoggingFields::FIELD_CRAWLER_URI));
        logged->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION,
                         beside->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION));
        logged->SetLog(beside->GetLog());
    }
    logged->Close();
}

void Converter::RunTranslated(const std::function<void()>& conversion,
                              const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    namespace Z = ZorvoConvertersNS;
    try {
        conversion();
    } catch (const Z::CommunicationException&) {
        throw;
    } catch (const Z::TimeoutException& failure) {
        ReleaseFactory();
        // The silence limit's time-out has no text (the source's limit names
        // it); the overall deadline's says so itself.
        if (!failure.What().empty())
            throw TimeoutConversionException(failure.What());
        throw TimeoutConversionException();
    } catch (const Z::UnhandledException& failure) {
        if (ProxyConversionEnabled()) {
            ConverterProcess::Shared& proxy = ConverterProcess::Proxy();
            const std::lock_guard<std::mutex> lock(proxy.lock);
            proxy.manager->Kill();
        }
        LogDetached(entry, Vorsk::LogEntryCallInterface::ERROR, Text(Msg::UNHANDLED_EXCEPTION_WITH_TEXT, failure.What()));
        throw UnhandledConversionException(failure.What());
    } catch (const Z::EncryptedDocumentException&) {
        throw EncryptedDocumentException();
    } catch (const Z::InvalidFormatCustomConversionException& failure) {
        throw InvalidFormatCustomConversionException(failure.What());
    } catch (const Z::InvalidCustomConverterException& failure) {
        throw InvalidCustomConverterException(failure.What());
    } catch (const Z::InvalidPostConversionException& failure) {
        // The script failed, the conversion did not: the pass goes on.
        LogDetached(entry, Vorsk::LogEntryCallInterface::WARNING, failure.What());
    } catch (const Z::RejectedPostConversionException& failure) {
        throw RejectedDocumentException(failure.What());
    } catch (const Z::CopyProtectedDocumentException&) {
        throw CopyProtectedDocumentException();
    } catch (const Z::CorruptedDocumentException&) {
        throw CorruptedDocumentException();
    } catch (const Z::UnsupportedCharsetException&) {
        throw UnsupportedCharsetException();
    } catch (const Z::UnsupportedVersionException&) {
        throw UnsupportedVersionException();
    } catch (const Z::NoOutputDeviceException&) {
        throw;
    } catch (const Z::StopException&) {
        throw ConversionStoppedException();
    } catch (const Z::CannotConvertException& failure) {
        throw CNVException(failure.What());
    }
}

std::uint32_t Converter::TimeoutOfCurrentSource() const
{
    const auto found = m_FactoryConfigs.find(m_CurrentSourceKey);
    const std::uint32_t timeout = found != m_FactoryConfigs.end() && found->second ? found->second->TimeoutValue() : 0;
    // Without one of its own the source ran under the manager's default
    // inactivity limit: that is the limit that applied.
    if (timeout == 0 && ProxyConversionEnabled())
        return ConverterProcess::Proxy().manager->Waits().DefaultTimeout;
    return timeout;
}

void Converter::TranslateFirstPassFailure(Document& document, bool continueOnError, Outcome& outcome)
{
    DocumentFailure failure;
    try {
        throw;
    } catch (const EncryptedDocumentException&) {
        failure.text = Text(Msg::ENCRYPTED_DOCUMENT);
    } catch (const CopyProtectedDocumentException&) {
        failure.text = Text(Msg::COPY_PROTECTED_DOCUMENT);
    } catch (const CorruptedDocumentException&) {
        failure.text = Text(Msg::CORRUPTED_DOCUMENT);
    } catch (const UnsupportedCharsetException&) {
        failure.text = Text(Msg::UNSUPPORTED_CHARSET);
        failure.state = ConverterProcess::UNSUPPORTED_CHARSET;
    } catch (const UnsupportedLanguageException&) {
        failure.text = Text(Msg::UNSUPPORTED_LANGUAGE);
        failure.state = ConverterProcess::UNSUPPORTED_LANGUAGE;
    } catch (const UnsupportedVersionException&) {
        failure.text = Text(Msg::UNSUPPORTED_VERSION);
    } catch (const UnsupportedFileFormatException&) {
        failure.text = Text(Msg::UNSUPPORTED_FILE_FORMAT);
    } catch (const TimeoutConversionException& caught) {
        failure.text = caught.What().empty() ? Text(Msg::CONVERSION_TIMED_OUT, TimeoutOfCurrentSource())
                                             : caught.What();
    } catch (const UnhandledConversionException& caught) {
        failure.text = caught.What().empty()
                           ? Text(Msg::UNHANDLED_EXCEPTION)
                           : Text(Msg::UNHANDLED_EXCEPTION_WITH_TEXT, RemoveExceptionName(caught.What()));
    } catch (const RejectedDocumentException& caught) {
        failure.text = Text(Msg::CONVERTER_SPECIFIC_FAILURE, RemoveExceptionName(RemoveExceptionName(caught.What())));
        failure.fallBack = false;
        failure.keepsClass = false;
    } catch (const CNVException& caught) {
        failure.text = Text(Msg::CONVERTER_SPECIFIC_FAILURE, RemoveExceptionName(RemoveExceptionName(caught.What())));
        failure.keepsClass = false;
    }
    if (failure.fallBack) {
        outcome.failed = true;
        outcome.errorText = failure.text;
        if (continueOnError || document.AttachmentBuffer().Size() != 0)
            return;
    }
    document.State(failure.state);
    if (!failure.keepsClass)
        throw CNVException(failure.text);
    try {
        throw;
    } catch (CNVException& caught) {
        caught.SetWhat(failure.text);
        throw;
    }
}

void Converter::FormatAndThrow(const Document& document)
{
    try {
        throw;
    } catch (Vorsk::BaseException& error) {
        const std::u16string& name = document.PrintableURI().empty() ? document.URI() : document.PrintableURI();
        std::u16string reason = RemoveExceptionName(error.What());
        if (reason.empty())
            reason = ClassName(error);
        error.SetWhat(VORSK_MESSAGE(Msg::MODULE, Msg::CONVERSION_FAILED, reason, name)->GetMsg(false));
        throw;
    }
}

} // namespace Tolvan
