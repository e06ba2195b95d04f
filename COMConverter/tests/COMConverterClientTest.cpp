// The converter host's client over a host object of the test's: the build
// check, the results of Convert (converted, without content, S_FALSE,
// failure records of every code, an unknown code, failed calls), the failure
// records' round trip from the host's classification, and the refusal of
// remote hosts.

#include "COMConverterTestSupport.h"

#include "src/FailureRecords.h"

#include <COMConverter/COMConverterCallInterface.h>
#include <COMConverter/IZorvoIndexerConverter.h>

#include <Converter/CNVException.h>
#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>

#include <VorskCOM/VorskBinaryStreamObject.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <typeinfo>

namespace COMConverterClientTesting {

using namespace Tolvan;
using COMConverterTesting::Temporary;

// A host object that answers as the test says.
class FakeHost final : public VorskCOM::LightObject<FakeHost, IZorvoIndexerConverter> {
public:
    // Writes the result stream and gives the result and the state.
    using ConvertAnswer = std::function<Platform::HRESULT(Vorsk::BinaryStream& result, std::int32_t& state)>;

    // Matches the client's own number by default, so a new host object passes the build check
    // until a test changes this.
    std::uint32_t build = COMConverterCallInterface::BUILD_NUMBER;
    Platform::HRESULT initializeResult = Platform::S_OK;
    // Shared by Stop, UseNewConfig and Priority; Initialize and Convert have results of their own.
    Platform::HRESULT controlResult = Platform::S_OK;
    // Has to be set before a Convert reaches the host object, since calling an empty std::function
    // throws std::bad_function_call.
    ConvertAnswer answer;
    std::string configuration; // the initialisation stream's bytes
    int stops = 0;

    Platform::HRESULT Initialize(VorskCOM::IVorskBinaryStream* stream, std::uint32_t* answered) override
    {
        // The size is asked first so that the string can be grown to hold the whole stream before
        // Get writes into it.
        std::uint32_t size = 0;
        stream->Size(&size);
        configuration.resize(size);
        std::uint32_t read = 0;
        stream->Get(size, &read, configuration.data());
        *answered = build;
        return initializeResult;
    }
    Platform::HRESULT Convert(VorskCOM::IVorskBinaryStream*, VorskCOM::IVorskBinaryStream* result,
                              VorskCOM::IVorskLogEntryCallInterface*, std::int32_t* state) override
    {
        // The answer writes to a local memory buffer through a BinaryStream, so tests can use its
        // operators and not the COM interface. The bytes then go to the client's stream in one
        // Put.
        VorskFile::MemoryBuffer bytes;
        Vorsk::BinaryStream stream(bytes);
        // The result is held back until the bytes are copied, so an answer of E_ABORT still
        // delivers the failure record it wrote. The state goes straight to the client's variable.
        const Platform::HRESULT answered = answer(stream, *state);
        std::string written;
        bytes.SeekG(0);
        bytes.Copy(written, bytes.Size());
        std::uint32_t put = 0;
        result->Put(static_cast<std::uint32_t>(written.size()), written.data(), &put);
        return answered;
    }
    Platform::HRESULT Stop() override
    {
        // Counted before the result is given, so a Stop that answers with a failure counts too.
        ++stops;
        return controlResult;
    }
    Platform::HRESULT UseNewConfig(VorskCOM::IVorskBinaryStream*) override { return controlResult; }
    Platform::HRESULT Priority(VorskCOM::IVorskBinaryStream*) override { return controlResult; }

private:
    // The destructor is private, so the object cannot live on the stack or be deleted directly;
    // the base needs friendship to destroy it.
    friend class VorskCOM::LightObject<FakeHost, IZorvoIndexerConverter>;
    ~FakeHost() = default;
};

// Keeps one host object for a whole test. Make can be called again after its fields are changed,
// which gives a new client over the same host.
struct Client {
    Client()
    {
        Temporary();
    }
    std::unique_ptr<COMConverterCallInterface> Make()
    {
        // Constructing the client already calls the host's Initialize, so a wrong build or a
        // failed result leaves Make as an exception. The configuration test expects this same
        // LOWEST priority in the bytes.
        return std::make_unique<COMConverterCallInterface>(u"converter-test", Vorsk::SmartPtr<IZorvoIndexerConverter>(host.Get()),
                                                           ConvertersConfig(), VorskThread::ThreadPriority::LOWEST);
    }
    Vorsk::SmartPtr<FakeHost> host{new FakeHost()};
};

// A document with a title, its results and state as a test expects them.
Vorsk::SmartPtr<Document> Sent()
{
    // The title "before" and the 3 bytes of data differ from what the converting answer sends
    // ("converted title" and 6 bytes), so a test can tell whether the results were replaced.
    Vorsk::SmartPtr<Document> document(new Document(u"file:///docs/a.txt", u"before", Vorsk::DateTime(1600000000)));
    document->PreProcessedData().Put("old", 3);
    return document;
}

TEST(COMConverterClient, InitializationSendsTheConfigurationAndChecksTheBuild)
{
    Client client;
    const auto converter = client.Make();
    // The configuration record, then the priority.
    VorskFile::MemoryBuffer expected;
    Vorsk::BinaryStream stream(expected);
    // The cast fixes the priority at 32 bits, the width the comparison expects on the stream. The
    // value has to agree with the one in Make.
    stream << ConvertersConfig() << static_cast<std::int32_t>(VorskThread::ThreadPriority::LOWEST);
    std::string bytes;
    expected.SeekG(0);
    expected.Copy(bytes, expected.Size());
    EXPECT_EQ(client.host->configuration, bytes);

    // One below the required 1085. The message must show both numbers, the host's and the required
    // one, and the name given to the client.
    client.host->build = 1084;
    try {
        client.Make();
        FAIL() << "a host of another build was accepted";
    } catch (const InvalidBuildForRemoteConverter& error) {
        EXPECT_EQ(error.What(), u"Invalid build number (1084) for remote converter on converter-test. Build 1085 is "
                                u"required.");
    }
    // The right build is restored so that the failed result, and not the build check, is what ends
    // the second attempt.
    client.host->build = 1085;
    client.host->initializeResult = Platform::E_UNEXPECTED;
    try {
        client.Make();
        FAIL();
    } catch (const VorskCOM::Exception& error) {
        EXPECT_EQ(error.Error(), Platform::E_UNEXPECTED);
    }
}

TEST(COMConverterClient, ConvertedAndUnconvertedAnswers)
{
    Client client;
    const auto converter = client.Make();
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());

    // State 0: the converted-document record replaces the results.
    client.host->answer = [](Vorsk::BinaryStream& result, std::int32_t& state) {
        Document converted(u"file:///docs/a.txt", u"converted title", Vorsk::DateTime(1700000000));
        converted.State(Document::CONVERTED);
        converted.PreProcessedData().Put("record", 6);
        VorskCompression::ZLib zlib(1, 8, 15);
        // The record passes from the writer through the compressing buffer into the result's
        // buffer, so the client receives it compressed, unlike a failure record.
        VorskCompression::OCompressedBuffer compressing(&result.GetBuffer(), &zlib, 0x10000);
        Vorsk::BinaryStream writer(compressing);
        converted.StreamInConvertedDocument(writer);
        // Closes the compressed run before the host object copies the bytes to the client.
        compressing.EndRun();
        state = 0;
        return Platform::S_OK;
    };
    Vorsk::SmartPtr<Document> document = Sent();
    converter->Convert(document, entry);
    // The state, the title and the 6 bytes must come from the answer; "before" and the 3 bytes
    // must be gone.
    EXPECT_EQ(static_cast<int>(document->State()), 0);
    EXPECT_EQ(document->Title(), u"converted title");
    EXPECT_EQ(document->PreProcessedData().Size(), 6u);

    // S_OK with state 3 and nothing sent: only the state changes; S_FALSE
    // the same, without an exception.
    for (const Platform::HRESULT answer : {Platform::S_OK, Platform::S_FALSE}) {
        // Capturing by reference is enough here because Convert runs the lambda within the same
        // pass of the loop.
        client.host->answer = [&](Vorsk::BinaryStream&, std::int32_t& state) {
            // A different state for each result shows that the document's state comes from this
            // pass: 3 for S_OK, 4 for S_FALSE.
            state = answer == Platform::S_OK ? 3 : 4;
            return answer;
        };
        Vorsk::SmartPtr<Document> untouched = Sent();
        converter->Convert(untouched, entry);
        EXPECT_EQ(static_cast<int>(untouched->State()), answer == Platform::S_OK ? 3 : 4);
        EXPECT_EQ(untouched->Title(), u"before");
        EXPECT_EQ(untouched->PreProcessedData().Size(), 3u);
    }
}

TEST(COMConverterClient, FailureRecordsOfEveryCodeAndFailedCalls)
{
    Client client;
    const auto converter = client.Make();
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    // Installs the answer and converts. The document comes from the caller, so its state can still
    // be read after an exception.
    const auto run = [&](const FakeHost::ConvertAnswer& answer, Vorsk::SmartPtr<Document>& document) {
        client.host->answer = answer;
        converter->Convert(document, entry);
    };
    // Makes an answer that pairs E_ABORT with a failure record. The inner lambda copies code and
    // state, because it runs after this call has returned.
    const auto record = [](std::uint32_t code, std::int32_t state) {
        return [code, state](Vorsk::BinaryStream& result, std::int32_t& answered) {
            FailureRecords::Write(result, {code, u"host text"});
            answered = state;
            return Platform::E_ABORT;
        };
    };
    // A type_info cannot be copied, but it lives until the program ends, so a reference to it is
    // enough.
    struct Case {
        std::uint32_t code;
        const std::type_info& type;
    };
    // The codes are written as plain numbers, not as the FAILURE_ constants, so renumbering the
    // constants makes this test fail. Host and client have to agree on these values.
    const Case cases[] = {
        {0, typeid(ConverterUnavailableException)},     {1, typeid(ConversionStoppedException)},
        {2, typeid(EncryptedDocumentException)},        {3, typeid(CopyProtectedDocumentException)},
        {4, typeid(CorruptedDocumentException)},        {5, typeid(UnsupportedCharsetException)},
        {6, typeid(UnsupportedVersionException)},       {7, typeid(UnsupportedFileFormatException)},
        {8, typeid(UnsupportedLanguageException)},      {9, typeid(UnsupportedSourceException)},
        {10, typeid(InvalidBuildForRemoteConverter)},   {11, typeid(TimeoutConversionException)},
        {12, typeid(UnhandledConversionException)},     {13, typeid(InvalidFormatCustomConversionException)},
        {14, typeid(InvalidCustomConverterException)},  {15, typeid(CNVException)},
        {16, typeid(COMConverterCallInterface::UnhandledRemoteException)},
    };
    for (const Case& c : cases) {
        Vorsk::SmartPtr<Document> document = Sent();
        try {
            run(record(c.code, 4), document);
            ADD_FAILURE() << "code " << c.code << " threw nothing";
        } catch (const Vorsk::BaseException& error) {
            // On a reference, typeid gives the class really thrown, so a base class in place of
            // the expected one fails the check.
            EXPECT_EQ(typeid(error), c.type) << c.code;
            // Codes 0 to 15 bring the host's text unchanged. Code 16 wraps it in a message with
            // the host's name and the document's address.
            if (c.code < 16)
                EXPECT_EQ(error.What(), u"host text");
            else
                EXPECT_EQ(error.What(), u"An unhandled exception (host text) occured in a remote converter on "
                                        u"converter-test while converting this document: file:///docs/a.txt. That "
                                        u"converter has been disabled.");
        }
        // The state reaches the document even though Convert throws: the answer gave 4, and 4 must
        // be there.
        EXPECT_EQ(static_cast<int>(document->State()), 4) << c.code;
    }
    // Code 17 is no failure the client knows: Convert returns.
    Vorsk::SmartPtr<Document> unknown = Sent();
    // No exception is expected, so one thrown here would fail the test; the state 2 must still
    // arrive.
    run(record(17, 2), unknown);
    EXPECT_EQ(static_cast<int>(unknown->State()), 2);

    // Failed calls: bit 16 says the host is down.
    const auto failing = [](Platform::HRESULT result) {
        // Writes no record and leaves the state alone, so the client has only the result to go by.
        return [result](Vorsk::BinaryStream&, std::int32_t&) { return result; };
    };
    Vorsk::SmartPtr<Document> document = Sent();
    // The upper half of 0x800706BA is 0x8007, which is odd, so bit 16 is set. E_FAIL, 0x80004005,
    // has 0x8000 there, so the bit is clear and the general COM exception is expected below.
    EXPECT_THROW(run(failing(static_cast<Platform::HRESULT>(0x800706BA)), document), Vorsk::RemoteHostIsDown);
    try {
        run(failing(Platform::E_FAIL), document);
        FAIL();
    } catch (const VorskCOM::Exception& error) {
        EXPECT_EQ(error.Error(), Platform::E_FAIL);
    }
    // The control calls must follow the same rule as Convert: 0x800706BE also has bit 16 set.
    client.host->controlResult = static_cast<Platform::HRESULT>(0x800706BE);
    EXPECT_THROW(converter->Stop(), Vorsk::RemoteHostIsDown);
    EXPECT_THROW(converter->Priority(VorskThread::ThreadPriority::NORMAL), Vorsk::RemoteHostIsDown);
    // S_FALSE is a success code, so UseNewConfig has to return normally; an exception would fail
    // the test.
    client.host->controlResult = Platform::S_FALSE;
    converter->UseNewConfig(ConvertersConfig());
    // Only the Stop that threw above is counted; Priority and UseNewConfig do not touch the
    // counter.
    EXPECT_EQ(client.host->stops, 1);
}

TEST(COMConverterClient, TheHostsClassificationRoundTripsThroughTheRecord)
{
    // What to throw, and the code and text that Classify must give for it.
    struct Case {
        std::function<void()> raise;
        std::uint32_t code;
        std::u16string text;
    };
    // Stands for a class the table does not know but whose base it does, so the expected code is
    // the base's 6.
    struct Unlisted : UnsupportedVersionException {
        using UnsupportedVersionException::UnsupportedVersionException;
    };
    const Case cases[] = {
        {[] { throw ConverterUnavailableException(u"t0"); }, 0, u"t0"},
        {[] { throw ConversionStoppedException(u"t1"); }, 1, u"t1"},
        {[] { throw EncryptedDocumentException(u"t2"); }, 2, u"t2"},
        {[] { throw CopyProtectedDocumentException(u"t3"); }, 3, u"t3"},
        {[] { throw CorruptedDocumentException(u"t4"); }, 4, u"t4"},
        {[] { throw UnsupportedCharsetException(u"t5"); }, 5, u"t5"},
        {[] { throw UnsupportedVersionException(u"t6"); }, 6, u"t6"},
        {[] { throw UnsupportedFileFormatException(u"t7"); }, 7, u"t7"},
        {[] { throw UnsupportedLanguageException(u"t8"); }, 8, u"t8"},
        {[] { throw UnsupportedSourceException(u"t9"); }, 9, u"t9"},
        {[] { throw InvalidBuildForRemoteConverter(u"t10"); }, 10, u"t10"},
        {[] { throw TimeoutConversionException(u"t11"); }, 11, u"t11"},
        {[] { throw UnhandledConversionException(u"t12"); }, 12, u"t12"},
        {[] { throw InvalidFormatCustomConversionException(u"t13"); }, 13, u"t13"},
        {[] { throw InvalidCustomConverterException(u"t14"); }, 14, u"t14"},
        // A class the table does not list: the first it derives from.
        {[] { throw RejectedDocumentException(u"rejected"); }, 15, u"rejected"},
        {[] { throw Unlisted(u"derived"); }, 6, u"derived"},
        {[] { throw CNVException(u"t15"); }, 15, u"t15"},
        // An empty text: the type's name.
        {[] { throw Vorsk::BinaryStreamGetEOFException(); }, 16, u"Vorsk::BinaryStreamGetEOFException"},
        {[] { throw std::runtime_error("caf\xE9"); }, 16, u"caf\u00E9"},
        {[] { throw std::runtime_error(""); }, 16, u"std::runtime_error"},
        {[] { throw 42; }, 16, u"Unknown Error..."},
    };
    for (const Case& c : cases) {
        FailureRecords::Failure failure;
        try {
            c.raise();
        } catch (...) {
            // Has to be called inside the handler, since std::current_exception gives null once no
            // exception is being handled.
            failure = FailureRecords::Classify(std::current_exception());
        }
        // The text labels a failed check because several cases share code 16.
        EXPECT_EQ(failure.code, c.code) << Platform::NarrowToUtf8(c.text);
        EXPECT_EQ(failure.text, c.text);
        // Written, read back and thrown again: the class of the code.
        VorskFile::MemoryBuffer bytes;
        Vorsk::BinaryStream stream(bytes);
        FailureRecords::Write(stream, failure);
        // Moves the read position back to the start, so that Read begins with the code Write put
        // first.
        bytes.SeekG(0);
        const FailureRecords::Failure read = FailureRecords::Read(stream);
        EXPECT_EQ(read.code, failure.code);
        EXPECT_EQ(read.text, failure.text);
        // Code 16 is left out because ThrowConversionFailure returns for it, which would be
        // reported as a failure here.
        if (c.code < 16) {
            try {
                FailureRecords::ThrowConversionFailure(read.code, read.text);
                ADD_FAILURE() << c.code;
            } catch (const CNVException& error) {
                // Compares the text only; the exact class for each code is checked in the test of
                // the failure records above.
                EXPECT_EQ(error.What(), c.text);
            }
        }
    }
}

TEST(COMConverterClient, RemoteHostsAreRefused)
{
    Temporary();
    // Three ways to name another machine: a domain name, an IP address, and a name led by two
    // backslashes. None is given a host object, so the refusal comes from the constructor that
    // takes only a name.
    for (const char16_t* host : {u"search-server.example.com", u"10.0.0.7", u"\\\\other"}) {
        try {
            COMConverterCallInterface refused(host, ConvertersConfig(), VorskThread::ThreadPriority::NORMAL);
            ADD_FAILURE() << Platform::NarrowToUtf8(host);
        } catch (const VorskCOM::Exception& error) {
            // HRESULT is signed and this value has its top bit set, so it is cast to unsigned to
            // match the literal.
            EXPECT_EQ(static_cast<std::uint32_t>(error.Error()), 0x80070032u);
            // Searching backwards from position 0 can match only at the start, so this checks the
            // beginning of the message and leaves the rest free.
            EXPECT_EQ(error.What().rfind(u"remote converter hosts are not supported", 0), 0u)
                << Platform::NarrowToUtf8(error.What());
        }
    }
}

} // namespace COMConverterClientTesting
