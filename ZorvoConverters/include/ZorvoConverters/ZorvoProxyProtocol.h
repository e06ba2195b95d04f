#pragma once
// The conversion proxy protocol: what crosses the pipes between the
// indexing process (the client: ProxyManager and the proxy factories) and
// the conversion module (the server: ProxyStubManager::Process and one
// "ConverterThread" per factory pipe).
//
// Every connection opens with one client message holding the u32 0, which
// the server reads and ignores. A message is the values written between two
// EndMessage calls of the pipe, in the binary stream encoding. The manager
// pipe carries commands 1 to 5 (ManagerCommand), a factory pipe commands 1
// to 3 (FactoryCommand); a factory pipe is named after the manager pipe,
// "-" and its number from 1. During a conversion the module answers with
// any number of progress messages (0, a double) and one result message (1,
// a ConversionResult). A server skips a command code it does not know; a
// client skips a first value other than 0 and 1.
//
// Lengths that come from the other end are bounded: the version and the
// factory pipe names at most MAX_NAME_LENGTH bytes (longer breaks the
// connection), strings and lists grow only as their bytes arrive, and a
// request's document is copied from the pipe into the module's buffer as
// it arrives, never into one allocation sized by what the length claims.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoConverterType.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

class BufferFactory;
class ConvertersFactory;
class OutputDevice;
struct LinkBudget;

namespace ProxyProtocol {

// The protocol version the module answers to command 2, compared byte for
// byte by the client.
ZORVOCONVERTERS_EXPORT extern const char VERSION[];  // "2004101501"

// The first message of every connection.
inline constexpr std::uint32_t OPENING = 0;

// Longest version text or factory pipe name a reader accepts, in bytes.
inline constexpr std::uint32_t MAX_NAME_LENGTH = 1024;

enum ManagerCommand : std::int32_t {
    MANAGER_DISCONNECT = 1,
    MANAGER_VERSION = 2,      // reply: the version text
    MANAGER_PRIORITY = 3,     // + i32 thread priority
    MANAGER_NEW_FACTORY = 4,  // reply: the new factory pipe's name
    MANAGER_STOP = 5,         // + u32 conversion id
};

enum FactoryCommand : std::int32_t {
    FACTORY_DISCONNECT = 1,
    FACTORY_CONFIGURATION = 2,  // + u32 configuration id, the configuration's stream form
    FACTORY_CONVERSION = 3,     // + a ConversionRequest
};

// First value of a message from the module during a conversion.
enum FactoryReply : std::int32_t {
    REPLY_PROGRESS = 0,  // + double
    REPLY_RESULT = 1,    // + a ConversionResult
};

// The outcome of one conversion, as the module catches it.
enum ResultCode : std::uint32_t {
    RESULT_SUCCESS = 0,
    RESULT_ENCRYPTED = 1,
    RESULT_COPY_PROTECTED = 2,
    RESULT_CORRUPTED = 3,
    RESULT_UNSUPPORTED_CHARSET = 4,
    RESULT_UNSUPPORTED_VERSION = 5,
    RESULT_NO_OUTPUT_DEVICE = 6,
    RESULT_UNUSED = 7,
    RESULT_STOPPED = 8,
    RESULT_CANNOT_CONVERT = 9,
    RESULT_INVALID_FORMAT_CUSTOM_CONVERSION = 10,
    RESULT_INVALID_CUSTOM_CONVERTER = 11,
    RESULT_INVALID_POST_CONVERSION = 12,
    RESULT_REJECTED_POST_CONVERSION = 13,
    RESULT_UNHANDLED = 14,
    RESULT_SHUT_DOWN = 15,
    RESULT_NONE = 0xFFFFFFFF,  // a result under construction
};

// The code and message of the exception `error` that ended a conversion in
// the module; a StopException gives RESULT_SHUT_DOWN when `closing` (the
// module shuts down), RESULT_STOPPED otherwise. For RESULT_UNHANDLED the
// message is the exception's text, else its type's name, else "Unknown
// exception"; an object that is no exception always gets "Unknown
// exception".
ZORVOCONVERTERS_EXPORT ResultCode ResultCodeOf(const std::exception_ptr& error, bool closing,
                                               std::u16string& message);

// Raises on the client the exception that a result code stands for, with
// the module's text: codes 1 to 6 and 8 to 13 their own class, 14
// UnhandledException, 15 ModuleLostException (a CommunicationException)
// with "The conversion module has been shut down.". Code 7 and codes above 15, which no module sends,
// give UnhandledException with the received text ("Unknown exception" when
// empty), never a success without output. Returns for code 0 only.
ZORVOCONVERTERS_EXPORT void RaiseResult(std::uint32_t code, const std::u16string& message);

// Reads a narrow string of at most MAX_NAME_LENGTH bytes; a longer one
// breaks the connection (the pipe's BrokenPipeException).
ZORVOCONVERTERS_EXPORT std::string ReadName(Vorsk::BinaryStream& stream);

} // namespace ProxyProtocol

namespace ProxyStruct {

// One conversion sent on a factory pipe. On the client it describes the
// caller's input and device; in the module it owns the buffer the document
// is copied into (from the buffer factory) and the device rebuilt from its
// pre-conversion data.
//
// Stream form, in order: u32 conversion id, u32 document length, the
// document's bytes, bool compressed, u32 configuration id, the device's
// pre-conversion data (with document information), i32 converter type,
// wide URI, u32 options, the converter's script and the post-conversion
// script (three wide strings each: code, language, path), u32 summary
// size, the stop words, i32 stemming type, u32 shingle size, u32 maximum
// shingles.
class ZORVOCONVERTERS_EXPORT ConversionRequest {
public:
    using FactoryMap = std::map<std::uint32_t, Vorsk::SmartPtr<ConvertersFactory>>;

    // The stemming type of a fresh request.
    static constexpr VorskLanguage::Language::StemmingType DEFAULT_STEMMING_TYPE =
        static_cast<VorskLanguage::Language::StemmingType>(4);

    // Takes the next conversion id of the process (1 for the first). The
    // input and the device stay the caller's; either may be null on a
    // request that is only read.
    ConversionRequest(Vorsk::BinaryStreamBuf* input, bool compressed, OutputDevice* output);
    // A request to be read in the module: the document goes into a buffer
    // of `buffers`, the device is built by the factory registered under the
    // configuration id, over buffers of `buffers`, in `temporaryPath`.
    ConversionRequest(const FactoryMap& factories, const BufferFactory& buffers, const std::string& temporaryPath);
    virtual ~ConversionRequest();

    ConversionRequest(const ConversionRequest&) = delete;
    ConversionRequest& operator=(const ConversionRequest&) = delete;

    Vorsk::BinaryStreamBuf* Input() const noexcept { return m_Input; }
    OutputDevice* Output() const noexcept { return m_Output; }

    std::uint32_t ConversionID;
    bool Compressed;
    std::uint32_t ConfigurationID = 0;
    CONVERTER_TYPE_ENUM ConverterType = CONVERTER_TYPE_NONE;
    std::u16string URI;
    std::uint32_t Options = 0;
    VorskCOM::ScriptFile Script;
    VorskCOM::ScriptFile PostConversionScript;
    std::uint32_t SummarySize = 0;
    VorskLanguage::StopWords StopWords;
    VorskLanguage::Language::StemmingType StemmingType = DEFAULT_STEMMING_TYPE;
    std::uint32_t ShingleSize = 0;
    std::uint32_t MaxShingles = 0;

    // The next conversion id of the process, without taking it.
    static std::uint32_t PeekNextConversionID() noexcept;

private:
    friend ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                  const ConversionRequest& request);
    friend ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                  ConversionRequest& request);

    Vorsk::BinaryStreamBuf* m_Input;
    OutputDevice* m_Output;
    // Module side only.
    Vorsk::SmartPtr<OutputDevice> m_OwnedOutput;
    const FactoryMap* m_Factories = nullptr;
    const BufferFactory* m_Buffers = nullptr;
    std::string m_TemporaryPath;
};

// Writes the request; the input is sent whole, from its start.
ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConversionRequest& request);
// Reads a request in the module. A configuration id with no registered
// factory gives CannotConvertException; the device's own reader may throw
// the exceptions of CreateOutputDeviceFromStream.
ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConversionRequest& request);

// The answer to one conversion: u32 code, wide message, and only when the
// code is 0 the device's post-conversion data (with document information
// and links; a reader with a link budget keeps no more links than it
// allows).
class ZORVOCONVERTERS_EXPORT ConversionResult {
public:
    // The device the result is written from (module) or read into (client).
    explicit ConversionResult(OutputDevice* output) noexcept : m_Output(output) {}

    OutputDevice* Output() const noexcept { return m_Output; }

    std::uint32_t Code = ProxyProtocol::RESULT_NONE;
    std::u16string Message;
    // The reader's bound on the links kept; null: every link.
    LinkBudget* Links = nullptr;

private:
    OutputDevice* m_Output;
};

ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConversionResult& result);
ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConversionResult& result);

} // namespace ProxyStruct

// The conversion module's command line. The designed text is one string:
//   <module path> -p:<pipe> -t:"\"<temporary folder>\"" [-l:"\"<log file>\""] [-i:<seconds>] [-v]
// with "-l:" only for a log file, "-i:" only for a non-zero idle time and
// "-v" only when the module shows its conversions. The module is started
// with the arguments that text stands for: the path, "-p:<pipe>",
// "-t:" and "-l:" with their values inside literal double quotes,
// "-i:<seconds>", "-v".
struct ZORVOCONVERTERS_EXPORT ProxyCommandLine {
    std::string ModulePath;
    std::string PipeName;
    std::string TemporaryPath;
    std::string LogFile;
    std::uint32_t IdleTime = 0;
    bool Verbose = false;

    // The designed text, for logs.
    std::u16string Text() const;
    // The argument vector, the module path first.
    std::vector<std::string> Arguments() const;
    // Reads the switches (argument 0 is skipped; a value inside double
    // quotes loses them). False for a missing "-p:", an unknown switch or
    // an idle time that is no decimal number.
    static bool Parse(int argc, const char* const* argv, ProxyCommandLine& line);
};

} // namespace ZorvoConvertersNS
