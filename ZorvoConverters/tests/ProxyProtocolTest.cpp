// The records that cross the conversion module's pipes, byte for byte, the
// result codes both ways, and the module's command line.

#include "ConvertersTestDevices.h"
#include "ConvertersTestStreams.h"

#include <ZorvoConverters/ZorvoBufferFactory.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskTestSupport.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace ZorvoConvertersNS;
using Vorsk::Testing::Encode;

// Buffers in memory, owned by the factory.
class ProxyMemoryBuffers : public BufferFactory {
public:
    // The base declares this const, yet each call records a new buffer. The returned raw pointer
    // is good only while this object lives. Growing the vector moves the smart pointers, not the
    // buffers, so pointers handed out earlier stay valid.
    Vorsk::BinaryStreamBuf* CreateBuffer() const override
    {
        m_Buffers.emplace_back(new Vorsk::ByteStreamBuf());
        return m_Buffers.back().Get();
    }

private:
    // Mutable because CreateBuffer is const but has to append here.
    mutable std::vector<Vorsk::SmartPtr<Vorsk::ByteStreamBuf>> m_Buffers;
};

// The parameter type fixes the width: a bare literal such as 7 goes out as an unsigned 32-bit
// value, whatever type it had at the call.
std::string ProxyU32(std::uint32_t value)
{
    return Encode(value);
}

// Member order matters: the device is given the address of output, so output has to be built
// before it and destroyed after it.
struct ProxyClientRequest {
    Vorsk::ByteStreamBuf input;
    Vorsk::ByteStreamBuf output;
    Vorsk::SmartPtr<TextOutputDevice> device{new TextOutputDevice(&output, "", 0, 0)};
};

// Returns the request record alone. On a real factory pipe a 32-bit command code goes ahead of it.
std::string WriteProxyRequest(const ProxyStruct::ConversionRequest& request)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << request;
    return buffer.Bytes();
}

class ProxyRequestTest : public ::testing::Test {
protected:
    // Id 7 is the only configuration registered, so a request has to carry ConfigurationID 7 for
    // Read to get through it. The body runs after all members are built, so the scratch path
    // already exists.
    ProxyRequestTest() { m_Factories[7] = new ConvertersFactory(m_Scratch.Path(), nullptr); }

    // Reads `bytes` as the module does.
    std::unique_ptr<ProxyStruct::ConversionRequest> Read(const std::string& bytes)
    {
        // The reading side builds a request from the factory map, the buffer factory and a scratch
        // path. The client side builds one from its input, the compression flag and its device.
        auto request = std::make_unique<ProxyStruct::ConversionRequest>(m_Factories, m_Buffers, m_Scratch.Path());
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        stream >> *request;
        // The record has to be used up to its last byte, so a field written but not read shows up
        // here. When the extraction throws, this check is skipped and the exception goes on to the
        // caller's EXPECT_THROW.
        EXPECT_TRUE(buffer.EndOfFile());
        return request;
    }

    // Declared first, so it is destroyed last, after the factories that were given its path.
    Vorsk::Testing::ScratchDirectory m_Scratch;
    ProxyMemoryBuffers m_Buffers;
    ProxyStruct::ConversionRequest::FactoryMap m_Factories;
};

TEST_F(ProxyRequestTest, FreshRequestsTakeIdsAndDefaults)
{
    ProxyClientRequest client;
    // Peeking does not use up an id. The counter is shared by all requests of the process, so the
    // test compares with the peeked value instead of a fixed number.
    const std::uint32_t next = ProxyStruct::ConversionRequest::PeekNextConversionID();
    ProxyStruct::ConversionRequest first(&client.input, false, client.device.Get());
    ProxyStruct::ConversionRequest second(&client.input, true, client.device.Get());
    EXPECT_EQ(first.ConversionID, next);
    EXPECT_EQ(second.ConversionID, next + 1);
    EXPECT_EQ(first.ConfigurationID, 0u);
    EXPECT_EQ(first.ConverterType, CONVERTER_TYPE_NONE);
    EXPECT_EQ(static_cast<int>(first.StemmingType), 4);
    EXPECT_EQ(first.SummarySize, 0u);
    EXPECT_EQ(first.ShingleSize, 0u);
    EXPECT_EQ(first.MaxShingles, 0u);
    EXPECT_TRUE(second.Compressed);
}

TEST_F(ProxyRequestTest, EmptyDocumentTravelsAsLengthZero)
{
    ProxyClientRequest client;
    ProxyStruct::ConversionRequest request(&client.input, false, client.device.Get());
    request.ConfigurationID = 7;
    const std::string bytes = WriteProxyRequest(request);
    // Order on the wire: conversion id, document length, document bytes (none here), one byte for
    // the compression flag, configuration id, the device's data, converter type, URI, options, the
    // two scripts, summary size, stop words, stemming type, shingle size and maximum shingles. A
    // default request writes its stop words as StopWords(true) does.
    const std::string expected = ProxyU32(request.ConversionID) + ProxyU32(0) + std::string(1, '\0') + ProxyU32(7) +
                                 ZorvoConverters::Testing::PreData(*client.device, true) + Encode(std::int32_t(0)) +
                                 Encode(std::u16string()) + ProxyU32(0) + Encode(VorskCOM::ScriptFile()) +
                                 Encode(VorskCOM::ScriptFile()) + ProxyU32(0) + Encode(VorskLanguage::StopWords(true)) +
                                 Encode(std::int32_t(4)) + ProxyU32(0) + ProxyU32(0);
    EXPECT_EQ(bytes, expected);
    const auto read = Read(bytes);
    EXPECT_EQ(read->ConversionID, request.ConversionID);
    EXPECT_EQ(read->Input()->Size(), 0u);
    ASSERT_NE(read->Output(), nullptr);
}

TEST_F(ProxyRequestTest, EveryFieldCrosses)
{
    ProxyClientRequest client;
    // 70000 is 65536 + 4464, so a length cut to 16 bits would come out as 4464.
    const std::string document(70000, 'd');  // past 65535: the length stays 32 bits
    client.input.Write(document.data(), static_cast<std::uint32_t>(document.size()));
    client.input.SeekG(123);  // sent from its start whatever was read
    // Set before the request is written, so the title travels in the device's data and has to turn
    // up on the device that the reading side makes.
    client.device->GetDocumentInfo()->Title(u"Before");
    const std::string script = m_Scratch.Create("convert.js", "var a = 1;\n");
    const std::string post = m_Scratch.Create("post.js", "var b = 2;\n");
    const std::string stopFile = m_Scratch.Create("stop.txt", "alpha\nbeta\n");

    ProxyStruct::ConversionRequest request(&client.input, true, client.device.Get());
    request.ConfigurationID = 7;
    request.ConverterType = CONVERTER_TYPE_CUSTOM;
    // The accented letters show that the URI keeps its UTF-16 units on the way.
    request.URI = u"file:///d\u00e9j\u00e0.txt";
    request.Options = 0x12345678;
    request.Script = VorskCOM::ScriptFile(Platform::WidenUtf8(script), u"JScript");
    request.PostConversionScript = VorskCOM::ScriptFile(Platform::WidenUtf8(post), u"JavaScript");
    request.SummarySize = 5;
    request.StopWords = VorskLanguage::StopWords(stopFile);
    request.StemmingType = VorskLanguage::Language::PORTER_STEMMING;
    request.ShingleSize = 4;
    request.MaxShingles = 100;
    const std::string bytes = WriteProxyRequest(request);
    // The enum values are spelled as numbers, 16 for the custom converter and 1 for Porter
    // stemming, so that renumbering an enum breaks this test instead of silently changing the
    // record.
    const std::string expected =
        ProxyU32(request.ConversionID) + ProxyU32(70000) + document + std::string(1, '\1') + ProxyU32(7) +
        ZorvoConverters::Testing::PreData(*client.device, true) + Encode(std::int32_t(16)) + Encode(request.URI) +
        ProxyU32(0x12345678) + Encode(request.Script) + Encode(request.PostConversionScript) + ProxyU32(5) +
        Encode(request.StopWords) + Encode(std::int32_t(1)) + ProxyU32(4) + ProxyU32(100);
    EXPECT_EQ(bytes, expected);

    const auto read = Read(bytes);
    EXPECT_EQ(read->ConversionID, request.ConversionID);
    EXPECT_TRUE(read->Compressed);
    EXPECT_EQ(read->ConfigurationID, 7u);
    EXPECT_EQ(read->ConverterType, CONVERTER_TYPE_CUSTOM);
    EXPECT_EQ(read->URI, request.URI);
    EXPECT_EQ(read->Options, 0x12345678u);
    EXPECT_EQ(read->Script, request.Script);
    EXPECT_EQ(read->PostConversionScript, request.PostConversionScript);
    // Equality alone would also hold between two scripts without code; this shows that code is
    // there after the read.
    EXPECT_FALSE(read->Script.GetCode().empty());
    EXPECT_EQ(read->SummarySize, 5u);
    // Stop words are compared through their encoded bytes.
    EXPECT_EQ(Encode(read->StopWords), Encode(request.StopWords));
    EXPECT_EQ(read->StemmingType, VorskLanguage::Language::PORTER_STEMMING);
    EXPECT_EQ(read->ShingleSize, 4u);
    EXPECT_EQ(read->MaxShingles, 100u);
    ASSERT_EQ(read->Input()->Size(), 70000u);
    std::string copied;
    // Back to the start, so the copy takes in the whole document wherever the read left the
    // position.
    read->Input()->SeekG(0);
    read->Input()->Copy(copied, 70000);
    EXPECT_EQ(copied, document);
    ASSERT_NE(read->Output(), nullptr);
    EXPECT_EQ(read->Output()->GetDocumentInfo()->Title(), u"Before");
}

TEST_F(ProxyRequestTest, LongUrisTakeTheLongLengthForm)
{
    ProxyClientRequest client;
    ProxyStruct::ConversionRequest request(&client.input, false, client.device.Get());
    request.ConfigurationID = 7;
    // 65535 is 0xFFFF, the value that marks the long form, so a string of this length cannot use
    // the plain 16-bit length.
    request.URI = std::u16string(65535, u'u');
    const std::string bytes = WriteProxyRequest(request);
    const std::string pre = ZorvoConverters::Testing::PreData(*client.device, true);
    // Offset of the URI: id 4, document length 4, no document bytes, flag 1, configuration id 4,
    // the device's data, then converter type 4. That makes 17 plus pre.size().
    const std::size_t at = 4 + 4 + 1 + 4 + pre.size() + 4;
    // An assertion that stops the test, because substr throws when its start lies past the end.
    ASSERT_GT(bytes.size(), at + 6);
    // The marker FF FF, then 65535 as a little-endian 32-bit number, FF FF 00 00. The explicit
    // size 6 is needed because the literal holds zero bytes, at which a plain C string would end
    // after four.
    EXPECT_EQ(bytes.substr(at, 6), std::string("\xFF\xFF\xFF\xFF\0\0", 6));
    EXPECT_EQ(Read(bytes)->URI, request.URI);
}

TEST_F(ProxyRequestTest, UnknownConfigurationsAndCutRequestsAreRefused)
{
    ProxyClientRequest client;
    ProxyStruct::ConversionRequest request(&client.input, false, client.device.Get());
    // Writing does not look the id up; the refusal comes on reading, where the map holds only 7.
    request.ConfigurationID = 8;
    EXPECT_THROW(Read(WriteProxyRequest(request)), CannotConvertException);
    request.ConfigurationID = 7;
    const std::string bytes = WriteProxyRequest(request);
    // A document that claims more bytes than arrive.
    std::string cut = ProxyU32(1) + ProxyU32(0x7FFFFFFF) + "abc";
    // The length claims 2147483647 bytes and three follow. The read has to end in the end-of-file
    // exception, not in a short document.
    EXPECT_THROW(Read(cut), Vorsk::BinaryStreamGetEOFException);
    // Dropping one byte leaves three of the four bytes of the last field, so even a cut at the
    // very end is noticed.
    EXPECT_THROW(Read(bytes.substr(0, bytes.size() - 1)), Vorsk::BinaryStreamGetEOFException);
}

TEST(ProxyResultTest, SuccessCarriesPostConversionDataOnly)
{
    Vorsk::ByteStreamBuf output;
    Vorsk::SmartPtr<TextOutputDevice> device(new TextOutputDevice(&output, "", 0, 0));
    ZorvoConverters::Testing::Write(*device, u"converted text");
    device->GetDocumentInfo()->Title(u"After");
    // Zero is the success case; the others stand for failures, where the record ends after the
    // message.
    for (const std::uint32_t code : {0u, 3u, 14u, 15u}) {
        ProxyStruct::ConversionResult result(device.Get());
        result.Code = code;
        result.Message = code == 0 ? u"" : u"why";
        const std::string bytes = Encode(result);
        std::string expected = ProxyU32(code) + Encode(result.Message);
        // The device's data follows the message only on success, so a reader has to look at the
        // code before it expects more bytes.
        if (code == 0)
            expected += ZorvoConverters::Testing::PostData(*device, true);
        EXPECT_EQ(bytes, expected) << code;

        // A fresh device for each code, so a title set by the success case cannot show up in a
        // failure case.
        Vorsk::ByteStreamBuf into;
        Vorsk::SmartPtr<TextOutputDevice> caller(new TextOutputDevice(&into, "", 0, 0));
        ProxyStruct::ConversionResult read(caller.Get());
        ZorvoConverters::Testing::DecodeInto(bytes, read);
        EXPECT_EQ(read.Code, code);
        EXPECT_EQ(read.Message, result.Message);
        // After a failure the caller's device keeps its empty title, since no device data came
        // with the result.
        EXPECT_EQ(caller->GetDocumentInfo()->Title(), code == 0 ? u"After" : u"");
    }
}

// Checks that a result code raises exactly E with the given text. An exception unrelated to E is
// not caught here and fails the test by leaving it.
template <class E>
void ExpectProxyRaised(std::uint32_t code, const std::u16string& message, const std::u16string& text)
{
    try {
        ProxyProtocol::RaiseResult(code, message);
        ADD_FAILURE() << "code " << code << " raised nothing";
    } catch (const E& error) {
        // The handler also accepts classes derived from E; comparing the dynamic type rules those
        // out.
        EXPECT_EQ(typeid(error), typeid(E)) << code;
        EXPECT_EQ(error.What(), text) << code;
    }
}

TEST(ProxyResultTest, EveryCodeFromTheModuleAndBack)
{
    // An exception_ptr lets exceptions of unrelated types, even a plain int, share one table and
    // one call.
    struct Case {
        std::exception_ptr error;
        std::uint32_t code;
    };
    // No exception here maps to 7. Code 14 is shared by TimeoutException and by exceptions from
    // outside the module's own types, such as std::runtime_error, whose narrow text arrives
    // widened.
    const Case cases[] = {
        {std::make_exception_ptr(EncryptedDocumentException(u"m")), 1},
        {std::make_exception_ptr(CopyProtectedDocumentException(u"m")), 2},
        {std::make_exception_ptr(CorruptedDocumentException(u"m")), 3},
        {std::make_exception_ptr(UnsupportedCharsetException(u"m")), 4},
        {std::make_exception_ptr(UnsupportedVersionException(u"m")), 5},
        {std::make_exception_ptr(NoOutputDeviceException(u"m")), 6},
        {std::make_exception_ptr(StopException(u"m")), 8},
        {std::make_exception_ptr(CannotConvertException(u"m")), 9},
        {std::make_exception_ptr(InvalidFormatCustomConversionException(u"m")), 10},
        {std::make_exception_ptr(InvalidCustomConverterException(u"m")), 11},
        {std::make_exception_ptr(InvalidPostConversionException(u"m")), 12},
        {std::make_exception_ptr(RejectedPostConversionException(u"m")), 13},
        {std::make_exception_ptr(TimeoutException(u"m")), 14},
        {std::make_exception_ptr(std::runtime_error("m")), 14},
    };
    for (const Case& c : cases) {
        std::u16string message;
        EXPECT_EQ(ProxyProtocol::ResultCodeOf(c.error, false, message), c.code);
        EXPECT_EQ(message, u"m");
    }
    std::u16string message;
    // With the flag set, a StopException gives 15 instead of the 8 it gives in the table.
    EXPECT_EQ(ProxyProtocol::ResultCodeOf(std::make_exception_ptr(StopException()), true, message), 15u);
    // Without a text: the type's name, else "Unknown exception".
    EXPECT_EQ(ProxyProtocol::ResultCodeOf(std::make_exception_ptr(TimeoutException()), false, message), 14u);
    EXPECT_EQ(message, u"ZorvoConvertersNS::TimeoutException");
    EXPECT_EQ(ProxyProtocol::ResultCodeOf(std::make_exception_ptr(42), false, message), 14u);
    EXPECT_EQ(message, u"Unknown exception");

    ExpectProxyRaised<EncryptedDocumentException>(1, u"t", u"t");
    ExpectProxyRaised<CopyProtectedDocumentException>(2, u"t", u"t");
    ExpectProxyRaised<CorruptedDocumentException>(3, u"t", u"t");
    ExpectProxyRaised<UnsupportedCharsetException>(4, u"t", u"t");
    ExpectProxyRaised<UnsupportedVersionException>(5, u"t", u"t");
    ExpectProxyRaised<NoOutputDeviceException>(6, u"t", u"t");
    ExpectProxyRaised<StopException>(8, u"t", u"t");
    ExpectProxyRaised<CannotConvertException>(9, u"t", u"t");
    ExpectProxyRaised<InvalidFormatCustomConversionException>(10, u"t", u"t");
    ExpectProxyRaised<InvalidCustomConverterException>(11, u"t", u"t");
    ExpectProxyRaised<InvalidPostConversionException>(12, u"t", u"t");
    ExpectProxyRaised<RejectedPostConversionException>(13, u"t", u"t");
    // The way back is not a mirror image: a TimeoutException leaves as 14 but is raised again as
    // UnhandledException.
    ExpectProxyRaised<UnhandledException>(14, u"t", u"t");
    // For 15 the text passed in is replaced by a fixed one.
    ExpectProxyRaised<ModuleLostException>(15, u"t", u"The conversion module has been shut down.");
    // Codes no module sends fail, never pass as a success without output.
    ExpectProxyRaised<UnhandledException>(7, u"t", u"t");
    // An empty message gets the fallback text, so the raised exception still says something.
    ExpectProxyRaised<UnhandledException>(16, u"", u"Unknown exception");
    EXPECT_NO_THROW(ProxyProtocol::RaiseResult(0, u""));
}

TEST(ProxyNamesTest, NamesAreBounded)
{
    EXPECT_EQ(Vorsk::Testing::Decode<std::string>(Encode(std::string(ProxyProtocol::VERSION))), "2004101501");
    // The longest name that is accepted; one more character has to fail.
    const std::string fits(ProxyProtocol::MAX_NAME_LENGTH, 'n');
    // Both names lie in one buffer, so the second read also depends on the first having stopped at
    // the right byte.
    Vorsk::ByteStreamBuf buffer(Encode(fits) + Encode(fits + "x"));
    Vorsk::BinaryStream stream(buffer);
    EXPECT_EQ(ProxyProtocol::ReadName(stream), fits);
    // An overlong name is treated as a broken pipe, the same exception type a lost connection
    // would give, not as a shortened name.
    EXPECT_THROW(ProxyProtocol::ReadName(stream), VorskWindows::NamedPipe::BrokenPipeException);
}

TEST(ProxyCommandLineTest, EveryCombination)
{
    struct Case {
        std::string log;
        std::uint32_t idle;
        bool verbose;
        const char16_t* text;
        std::vector<std::string> arguments;
    };
    // Text is one command line, in which the quotes around a path are escaped and the whole value
    // is quoted again; Arguments holds the same switches with that outer layer removed. An empty
    // log file, an idle time of 0 and verbose false each leave their switch out.
    const Case cases[] = {
        {"", 0, false, u"/opt/kyto/KytoConverter -p:PIPE -t:\"\\\"/tmp/k t\\\"\"",
         {"/opt/kyto/KytoConverter", "-p:PIPE", "-t:\"/tmp/k t\""}},
        {"/var/log/c.log", 0, false,
         u"/opt/kyto/KytoConverter -p:PIPE -t:\"\\\"/tmp/k t\\\"\" -l:\"\\\"/var/log/c.log\\\"\"",
         {"/opt/kyto/KytoConverter", "-p:PIPE", "-t:\"/tmp/k t\"", "-l:\"/var/log/c.log\""}},
        {"", 300, false, u"/opt/kyto/KytoConverter -p:PIPE -t:\"\\\"/tmp/k t\\\"\" -i:300",
         {"/opt/kyto/KytoConverter", "-p:PIPE", "-t:\"/tmp/k t\"", "-i:300"}},
        {"", 0, true, u"/opt/kyto/KytoConverter -p:PIPE -t:\"\\\"/tmp/k t\\\"\" -v",
         {"/opt/kyto/KytoConverter", "-p:PIPE", "-t:\"/tmp/k t\"", "-v"}},
        {"l", 5, true, u"/opt/kyto/KytoConverter -p:PIPE -t:\"\\\"/tmp/k t\\\"\" -l:\"\\\"l\\\"\" -i:5 -v",
         {"/opt/kyto/KytoConverter", "-p:PIPE", "-t:\"/tmp/k t\"", "-l:\"l\"", "-i:5", "-v"}},
    };
    for (const Case& c : cases) {
        ProxyCommandLine line;
        line.ModulePath = "/opt/kyto/KytoConverter";
        line.PipeName = "PIPE";
        line.TemporaryPath = "/tmp/k t";
        line.LogFile = c.log;
        line.IdleTime = c.idle;
        line.Verbose = c.verbose;
        EXPECT_EQ(line.Text(), c.text);
        EXPECT_EQ(line.Arguments(), c.arguments);
        // What the module reads back.
        std::vector<const char*> argv;
        for (const std::string& argument : c.arguments)
            argv.push_back(argument.c_str());
        // New for each case, so the values of switches left out come from the defaults and not
        // from the case before.
        ProxyCommandLine parsed;
        // The count includes the module path at index 0. The pointers refer to strings held by the
        // table, which outlives the call.
        ASSERT_TRUE(ProxyCommandLine::Parse(static_cast<int>(argv.size()), argv.data(), parsed));
        EXPECT_EQ(parsed.PipeName, "PIPE");
        // Parse takes off the remaining quotes, so -t:"/tmp/k t" gives back the path with its
        // space.
        EXPECT_EQ(parsed.TemporaryPath, "/tmp/k t");
        EXPECT_EQ(parsed.LogFile, c.log);
        EXPECT_EQ(parsed.IdleTime, c.idle);
        EXPECT_EQ(parsed.Verbose, c.verbose);
    }
    // One reason for refusal each: the pipe name is missing, the idle time has a letter after its
    // digits, the switch is unknown.
    const char* noPipe[] = {"m", "-t:\"x\""};
    const char* badIdle[] = {"m", "-p:P", "-i:5s"};
    const char* unknown[] = {"m", "-p:P", "-x"};
    ProxyCommandLine parsed;
    EXPECT_FALSE(ProxyCommandLine::Parse(2, noPipe, parsed));
    EXPECT_FALSE(ProxyCommandLine::Parse(3, badIdle, parsed));
    EXPECT_FALSE(ProxyCommandLine::Parse(3, unknown, parsed));
}

} // namespace
