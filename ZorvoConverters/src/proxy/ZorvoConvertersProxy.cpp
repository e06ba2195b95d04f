/*
 * Carries a conversion between a client and a separate module process, in the form of streamed
 * messages, result codes and a command line. A request goes out as numbered fields with the
 * input's bytes and the output device's settings inline, and the reading operator rebuilds it
 * around a buffer and output device of its own. The answer is a code and a text, followed by
 * output data only on success. Exceptions become codes on one side and are thrown again from those
 * codes on the other. Each pair of stream operators must handle the same fields in the same order,
 * since nothing in the stream names a field.
 */
#include <ZorvoConverters/ZorvoProxyProtocol.h>

#include <ZorvoConverters/ZorvoBufferFactory.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <atomic>
#include <charconv>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace ZorvoConvertersNS {

namespace {

// Shared by all threads of the process; the atomic increment gives concurrent requests different
// numbers without a lock.
std::atomic<std::uint32_t> g_NextConversionID{1};

// The text of message `id` of the catalogue, in the current language.
std::u16string CatalogueText(std::int32_t id)
{
    // The exception is built only for the text its What() gives and is never thrown.
    return Exception(VORSK_MESSAGE(Messages::MODULE, id)).What();
}

// The readable name of a type, "" when the runtime cannot give one.
std::u16string TypeName(const std::type_info& type)
{
    // On success the demangler returns a buffer from malloc, so it has to be copied into the
    // result before the free below. On failure the pointer is null, which free accepts.
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::u16string text = status == 0 && name != nullptr ? Platform::WidenUtf8(name) : std::u16string();
    std::free(name);
    return text;
}

// Picks the first text that says something: the exception's own, then the name of its type, then
// the catalogue's general message. RaiseResult falls back to that general message too when it gets
// an empty text.
std::u16string UnhandledText(const std::u16string& text, const std::type_info& type)
{
    if (!text.empty())
        return text;
    std::u16string name = TypeName(type);
    return name.empty() ? CatalogueText(Messages::UNKNOWN_EXCEPTION) : name;
}

} // namespace

namespace ProxyProtocol {

const char VERSION[] = "2004101501";

// Rethrows the stored exception to sort it by type, so `error` must hold one. The first matching
// handler wins: a handler for a base class has to stay below those for its derived classes, or
// their codes would be lost.
ResultCode ResultCodeOf(const std::exception_ptr& error, bool closing, std::u16string& message)
{
    message.clear();
    try {
        std::rethrow_exception(error);
    } catch (const StopException& e) {
        message = e.What();
        // The same exception stands for two events. With `closing` set, the client gets a lost
        // module from RaiseResult instead of a stopped conversion.
        return closing ? RESULT_SHUT_DOWN : RESULT_STOPPED;
    } catch (const EncryptedDocumentException& e) {
        message = e.What();
        return RESULT_ENCRYPTED;
    } catch (const CopyProtectedDocumentException& e) {
        message = e.What();
        return RESULT_COPY_PROTECTED;
    } catch (const CorruptedDocumentException& e) {
        message = e.What();
        return RESULT_CORRUPTED;
    } catch (const UnsupportedCharsetException& e) {
        message = e.What();
        return RESULT_UNSUPPORTED_CHARSET;
    } catch (const UnsupportedVersionException& e) {
        message = e.What();
        return RESULT_UNSUPPORTED_VERSION;
    } catch (const NoOutputDeviceException& e) {
        message = e.What();
        return RESULT_NO_OUTPUT_DEVICE;
    } catch (const CannotConvertException& e) {
        message = e.What();
        return RESULT_CANNOT_CONVERT;
    } catch (const InvalidFormatCustomConversionException& e) {
        message = e.What();
        return RESULT_INVALID_FORMAT_CUSTOM_CONVERSION;
    } catch (const InvalidCustomConverterException& e) {
        message = e.What();
        return RESULT_INVALID_CUSTOM_CONVERTER;
    } catch (const InvalidPostConversionException& e) {
        message = e.What();
        return RESULT_INVALID_POST_CONVERSION;
    } catch (const RejectedPostConversionException& e) {
        message = e.What();
        return RESULT_REJECTED_POST_CONVERSION;
    } catch (const Vorsk::BaseException& e) {
        // Through a reference to a polymorphic class, typeid gives the type actually thrown, so an
        // exception without text is still reported under its own name.
        message = UnhandledText(e.What(), typeid(e));
    } catch (const std::exception& e) {
        message = UnhandledText(Platform::WidenUtf8(e.what()), typeid(e));
    } catch (...) {
        message = CatalogueText(Messages::UNKNOWN_EXCEPTION);
    }
    // Reached only from the last three handlers, which set a text but have no code of their own.
    return RESULT_UNHANDLED;
}

// The counterpart of ResultCodeOf: returns only for success and throws for every other code, so a
// caller may take the output as complete once this returns.
void RaiseResult(std::uint32_t code, const std::u16string& message)
{
    switch (code) {
    case RESULT_SUCCESS:
        return;
    case RESULT_ENCRYPTED:
        throw EncryptedDocumentException(message);
    case RESULT_COPY_PROTECTED:
        throw CopyProtectedDocumentException(message);
    case RESULT_CORRUPTED:
        throw CorruptedDocumentException(message);
    case RESULT_UNSUPPORTED_CHARSET:
        throw UnsupportedCharsetException(message);
    case RESULT_UNSUPPORTED_VERSION:
        throw UnsupportedVersionException(message);
    case RESULT_NO_OUTPUT_DEVICE:
        throw NoOutputDeviceException(message);
    case RESULT_STOPPED:
        throw StopException(message);
    case RESULT_CANNOT_CONVERT:
        throw CannotConvertException(message);
    case RESULT_INVALID_FORMAT_CUSTOM_CONVERSION:
        throw InvalidFormatCustomConversionException(message);
    case RESULT_INVALID_CUSTOM_CONVERTER:
        throw InvalidCustomConverterException(message);
    case RESULT_INVALID_POST_CONVERSION:
        throw InvalidPostConversionException(message);
    case RESULT_REJECTED_POST_CONVERSION:
        throw RejectedPostConversionException(message);
    case RESULT_SHUT_DOWN:
        // The module stopped in order (a stop signal, its starter gone): the
        // conversion had no part in it.
        throw ModuleLostException(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_SHUT_DOWN));
    default:
        // 14, and the codes no module sends: a failure, never a success
        // without output.
        if (message.empty())
            throw UnhandledException(VORSK_MESSAGE(Messages::MODULE, Messages::UNKNOWN_EXCEPTION));
        throw UnhandledException(message);
    }
}

std::string ReadName(Vorsk::BinaryStream& stream)
{
    // The length comes from the other process, so it is checked before the string is allocated; a
    // corrupt value would otherwise decide how much memory is taken.
    const std::uint32_t length = Vorsk::ReadStringLength(stream);
    if (length > MAX_NAME_LENGTH)
        throw VorskWindows::NamedPipe::BrokenPipeException(u"A name of the conversion module is too long.");
    std::string name(length, '\0');
    if (length > 0)
        stream.Read(name.data(), length);
    return name;
}

} // namespace ProxyProtocol

namespace ProxyStruct {

// The sending side: takes the next number, which the receiver reads back as its ConversionID.
ConversionRequest::ConversionRequest(Vorsk::BinaryStreamBuf* input, bool compressed, OutputDevice* output)
    : ConversionID(g_NextConversionID.fetch_add(1)),
      Compressed(compressed),
      StopWords(true),
      m_Input(input),
      m_Output(output)
{
}

// The receiving side: an empty request for operator>> to fill. The buffer has to exist beforehand
// because the input is copied into it as it arrives, while the output device is created only
// during reading. The maps and buffer factory are kept by address and must outlive the request.
ConversionRequest::ConversionRequest(const FactoryMap& factories, const BufferFactory& buffers,
                                     const std::string& temporaryPath)
    : ConversionID(0),
      Compressed(false),
      StopWords(true),
      m_Input(buffers.CreateBuffer()),
      m_Output(nullptr),
      m_Factories(&factories),
      m_Buffers(&buffers),
      m_TemporaryPath(temporaryPath)
{
}

ConversionRequest::~ConversionRequest() = default;

std::uint32_t ConversionRequest::PeekNextConversionID() noexcept
{
    // Reserves nothing: another thread may take this number before the caller uses it.
    return g_NextConversionID.load();
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConversionRequest& request)
{
    stream << request.ConversionID;
    std::uint32_t length = 0;
    if (request.m_Input != nullptr) {
        // Sends the input from its start, wherever earlier reading left the position.
        request.m_Input->SeekG(0);
        length = request.m_Input->Size();
    }
    stream << length;
    // The length is already in the stream, so a short copy cannot be mended: the receiver would
    // take the following fields for input bytes. ProxyConverter::vConvert gives up the pipe after
    // any exception thrown here.
    if (length > 0 && request.m_Input->Copy(stream.GetBuffer(), length) != length)
        throw Vorsk::BinaryStreamGetEOFException();
    stream << request.Compressed << request.ConfigurationID;
    if (request.m_Output == nullptr)
        throw NoOutputDeviceException();
    request.m_Output->WritePreConversionDataToStream(stream, true);
    stream << request.ConverterType << request.URI << request.Options << request.Script
           << request.PostConversionScript << request.SummarySize << request.StopWords << request.StemmingType
           << request.ShingleSize << request.MaxShingles;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConversionRequest& request)
{
    std::uint32_t length = 0;
    stream >> request.ConversionID >> length;
    if (request.m_Input == nullptr)
        throw NoOutputDeviceException();
    // Straight from the pipe into the (disk-spilling) buffer, as it arrives.
    if (length > 0 && stream.GetBuffer().Copy(*request.m_Input, length) != length)
        throw Vorsk::BinaryStreamGetEOFException();
    // The configuration number comes before the output device's data because it selects the
    // factory that the device is read with.
    stream >> request.Compressed >> request.ConfigurationID;
    if (request.m_Factories == nullptr || request.m_Buffers == nullptr)
        throw NoOutputDeviceException();
    const auto factory = request.m_Factories->find(request.ConfigurationID);
    if (factory == request.m_Factories->end() || factory->second == nullptr)
        throw CannotConvertException();
    request.m_OwnedOutput =
        CreateOutputDeviceFromStream(stream, *factory->second, *request.m_Buffers, request.m_TemporaryPath);
    // The request holds the device through m_OwnedOutput; m_Output only points to it, so both
    // sides reach the device through the same member.
    request.m_Output = request.m_OwnedOutput.Get();
    stream >> request.ConverterType >> request.URI >> request.Options >> request.Script >>
        request.PostConversionScript >> request.SummarySize >> request.StopWords >> request.StemmingType >>
        request.ShingleSize >> request.MaxShingles;
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConversionResult& result)
{
    // A failed conversion ends after these two fields; the reader decides by the same code whether
    // output data follows.
    stream << result.Code << result.Message;
    if (result.Code == ProxyProtocol::RESULT_SUCCESS) {
        if (result.Output() == nullptr)
            throw NoOutputDeviceException();
        result.Output()->WritePostConversionDataToStream(stream, true);
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConversionResult& result)
{
    stream >> result.Code >> result.Message;
    if (result.Code == ProxyProtocol::RESULT_SUCCESS) {
        if (result.Output() == nullptr)
            throw NoOutputDeviceException();
        // With a budget set, the output device reads its data against it, and the caller can see
        // afterwards from the budget how many links were dropped.
        if (result.Links != nullptr)
            result.Output()->ReadPostConversionDataFromStream(stream, *result.Links);
        else
            result.Output()->ReadPostConversionDataFromStream(stream);
    }
    return stream;
}

} // namespace ProxyStruct

namespace {

std::string Quoted(const std::string& value)
{
    return "\"" + value + "\"";
}

// The value of a "-t:" or "-l:" switch without its double quotes.
std::string Unquoted(const std::string& value)
{
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::u16string ProxyCommandLine::Text() const
{
    // The path is quoted twice: the outer quotes are used up when the line is split into
    // arguments, the escaped inner ones stay in the value. For /tmp/a the text is -t:"\"/tmp/a\""
    // and the argument becomes -t:"/tmp/a", the form Arguments() builds directly.
    std::string text = ModulePath + " -p:" + PipeName + " -t:\"\\\"" + TemporaryPath + "\\\"\"";
    if (!LogFile.empty())
        text += " -l:\"\\\"" + LogFile + "\\\"\"";
    // Zero is not written; Parse then leaves the field at its default.
    if (IdleTime > 0)
        text += " -i:" + std::to_string(IdleTime);
    if (Verbose)
        text += " -v";
    return Platform::WidenUtf8(text);
}

// The same switches as Text(), one per element, so no splitting takes place and one level of
// quotes is enough. The program comes first, as in argv.
std::vector<std::string> ProxyCommandLine::Arguments() const
{
    std::vector<std::string> arguments{ModulePath, "-p:" + PipeName, "-t:" + Quoted(TemporaryPath)};
    if (!LogFile.empty())
        arguments.push_back("-l:" + Quoted(LogFile));
    if (IdleTime > 0)
        arguments.push_back("-i:" + std::to_string(IdleTime));
    if (Verbose)
        arguments.emplace_back("-v");
    return arguments;
}

// Accepts only the switches that Text() and Arguments() write, in any order, the last one winning
// when repeated. After false, `line` may be partly filled.
bool ProxyCommandLine::Parse(int argc, const char* const* argv, ProxyCommandLine& line)
{
    line = ProxyCommandLine();
    if (argc > 0 && argv[0] != nullptr)
        line.ModulePath = argv[0];
    bool pipe = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] != nullptr ? argv[i] : "";
        // Every switch with a value has a prefix of three characters; a bare "-t:" gives an empty
        // value.
        const std::string value = argument.size() > 3 ? argument.substr(3) : std::string();
        if (argument == "-v") {
            // An empty pipe name fails this test and matches no later branch either, so "-p:"
            // alone is refused like an unknown switch.
            line.Verbose = true;
        } else if (argument.rfind("-p:", 0) == 0 && !value.empty()) {
            line.PipeName = value;
            pipe = true;
        } else if (argument.rfind("-t:", 0) == 0) {
            line.TemporaryPath = Unquoted(value);
        } else if (argument.rfind("-l:", 0) == 0) {
            line.LogFile = Unquoted(value);
        } else if (argument.rfind("-i:", 0) == 0) {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), line.IdleTime);
            // The number must take up the whole value: "-i:30" gives 30, while "-i:30s" stops
            // before the end and is refused, as is a number too large for the field.
            if (value.empty() || error != std::errc() || end != value.data() + value.size())
                return false;
        } else {
            return false;
        }
    }
    // The pipe name is the one switch that must be present.
    return pipe;
}

} // namespace ZorvoConvertersNS
