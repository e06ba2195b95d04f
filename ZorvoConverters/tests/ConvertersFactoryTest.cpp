// The converters factory: converters by converter type, document type and
// detected bytes (a compressed compound file read from its copy), devices
// by output type; its configuration's stream form; and devices rebuilt
// from their pre-conversion data.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "ConvertersTestStreams.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoBufferFactory.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>
#include <ZorvoConverters/ZorvoVoidOutputDevice.h>
#include <ZorvoConverters/ZorvoXMLOutputDevice.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskXML/VorskXMLDefinition.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace ConvertersFactoryTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::ConvertersFactory;
using ZorvoConvertersNS::ConvertersFactoryConfig;
using ZorvoConvertersNS::OutputDevice;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
namespace Detection = VorskDetection;

Vorsk::SmartPtr<ConvertersFactory> Factory(const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config = nullptr)
{
    return Vorsk::SmartPtr<ConvertersFactory>(new ConvertersFactory("/tmp/kyto-tests", config));
}

TEST(ConvertersFactory, ConvertersByType)
{
    const auto factory = Factory();
    using namespace ZorvoConvertersNS;
    const struct {
        CONVERTER_TYPE_ENUM type;
        const char16_t* fileType;
        bool summary;
    } made[] = {{CONVERTER_TYPE_VOID, u"", false}, {CONVERTER_TYPE_DOC, u"doc", true},
                {CONVERTER_TYPE_PDF, u"pdf", true}, {CONVERTER_TYPE_PPT, u"ppt", false},
                {CONVERTER_TYPE_TXT, u"txt", true},  {CONVERTER_TYPE_XLS, u"xls", false}};
    for (const auto& expected : made) {
        const auto converter = factory->CreateConverter(expected.type);
        ASSERT_FALSE(converter.IsNull()) << expected.type;
        EXPECT_EQ(converter->ConverterType(), expected.type);
        EXPECT_EQ(converter->FileType(), expected.fileType);
        EXPECT_EQ(converter->SummaryStep(), expected.summary) << expected.type;
        EXPECT_EQ(converter->LanguageDetection(), expected.type != CONVERTER_TYPE_VOID) << expected.type;
        EXPECT_EQ(converter->TemporaryPath(), "/tmp/kyto-tests");
    }
    // A type without a converter gives a null pointer and not an exception, also for -1, so
    // callers have to test IsNull before use.
    for (int type : {0, 5, 6, 16, 17, -1})
        EXPECT_TRUE(factory->CreateConverter(static_cast<CONVERTER_TYPE_ENUM>(type)).IsNull()) << type;
}

TEST(ConvertersFactory, TheDocumentTypeTable)
{
    using namespace ZorvoConvertersNS;
    const std::map<int, CONVERTER_TYPE_ENUM> table = {
        {1, CONVERTER_TYPE_HTML}, {2, CONVERTER_TYPE_DOC},     {5, CONVERTER_TYPE_XLS},  {10, CONVERTER_TYPE_PPT},
        {15, CONVERTER_TYPE_PDF}, {18, CONVERTER_TYPE_RTF},    {20, CONVERTER_TYPE_WP},  {21, CONVERTER_TYPE_TXT},
        {22, CONVERTER_TYPE_TXT}, {32, CONVERTER_TYPE_XML},    {33, CONVERTER_TYPE_RECORD},
        {34, CONVERTER_TYPE_VSD}, {35, CONVERTER_TYPE_ZIP}};
    const auto factory = Factory();
    // Numbers 0 to 80 take in the gaps as well: a document type without a row maps to
    // CONVERTER_TYPE_NONE. Types 21 and 22 share the plain-text converter.
    for (int type = 0; type <= 80; ++type) {
        const auto found = table.find(type);
        const CONVERTER_TYPE_ENUM expected = found == table.end() ? CONVERTER_TYPE_NONE : found->second;
        EXPECT_EQ(ConvertersFactory::DocumentTypeToConverterType(static_cast<Detection::DocumentTypes>(type)),
                  expected)
            << type;
        // The factory makes the converter of the row when the library has it.
        const auto converter = factory->CreateConverter(static_cast<Detection::DocumentTypes>(type));
        // Asked by converter type, so the test doesn't fix which converters the library has. Both
        // ways into the factory have to agree: either both give a converter or neither does.
        const bool available = !factory->CreateConverter(expected).IsNull();
        ASSERT_EQ(converter.IsNull(), !available) << type;
        if (available) {
            EXPECT_EQ(converter->ConverterType(), expected) << type;
        }
    }
    EXPECT_TRUE(factory->CreateConverter(Detection::DOC_TEXT_WITH_MARK).IsNull());
    EXPECT_EQ(factory->CreateConverter(Detection::DOC_UNICODE_TEXT)->ConverterType(), CONVERTER_TYPE_TXT);
}

TEST(ConvertersFactory, ConvertersByTheDocumentsBytes)
{
    const auto factory = Factory();
    const std::string word = Vorsk::Testing::ReadFile(std::string(VORSK_FILE_TEST_DATA) + "/memo.doc");
    const std::string text = "Plain text of a document, long enough to be seen as text by the detection.\n";

    // Uncompressed: detected directly.
    VorskFile::MemoryBuffer plainWord(word.data(), static_cast<std::uint32_t>(word.size()));
    bool usedCopy = false;
    // The uncompressed document needs no copy, so null is passed for it and the flag stays false.
    auto converter = factory->CreateConverter(plainWord, false, nullptr, usedCopy);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_DOC);
    EXPECT_FALSE(usedCopy);

    // Compressed: the forward-only reading hides the streams; the copy
    // tells, and the caller is told to convert it.
    const std::string compressedWord = Deflated(word);
    VorskFile::MemoryBuffer packedWord(compressedWord.data(), static_cast<std::uint32_t>(compressedWord.size()));
    // The copy must seek for the compound-file reader, as the indexer's
    // memory and disk buffers do.
    VorskFile::MemoryBuffer copy;
    // Three results belong together: the converter, the filled copy and the flag. With the flag
    // true the caller has to convert `copy`, which holds the inflated document, and not
    // `packedWord`.
    converter = factory->CreateConverter(packedWord, true, &copy, usedCopy);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_DOC);
    EXPECT_TRUE(usedCopy);
    std::string copied;
    // The factory has worked on the copy, so reading is put back to the start; 0xFFFFFFFF then
    // asks for more than there is and takes everything.
    copy.SeekG(0);
    copy.Copy(copied, 0xFFFFFFFF);
    EXPECT_EQ(copied, word);

    // Other compressed types leave copy and flag alone.
    const std::string compressedText = Deflated(text);
    VorskFile::MemoryBuffer packedText(compressedText.data(), static_cast<std::uint32_t>(compressedText.size()));
    Vorsk::ByteStreamBuf untouched("kept");
    // Still true from the Word document. It is reset so that the check below shows the factory's
    // answer for this text.
    usedCopy = false;
    converter = factory->CreateConverter(packedText, true, &untouched, usedCopy);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    EXPECT_FALSE(usedCopy);
    EXPECT_EQ(untouched.Bytes(), "kept");
}

TEST(ConvertersFactory, DevicesByOutputType)
{
    Vorsk::SmartPtr<ConvertersFactoryConfig> config(new ConvertersFactoryConfig);
    // Three different limits, so a device that takes the limit of another type is noticed.
    config->MaxTextOutputSize(100);
    config->MaxHTMLOutputSize(200);
    config->MaxXMLOutputSize(300);
    config->HTMLDocType("about:legacy-compat");
    const auto factory = Factory(Vorsk::SmartPtrToConst<ConvertersFactoryConfig>(config));
    Vorsk::ByteStreamBuf output;
    Vorsk::ByteStreamBuf extra;
    const OutputDevice::Buffers buffers{&extra, nullptr, nullptr, nullptr, nullptr};
    const struct {
        std::uint32_t type;
        std::uint32_t limit;
    } devices[] = {{OutputDevice::OUTPUT_TEXT, 100}, {OutputDevice::OUTPUT_HTML, 200}, {OutputDevice::OUTPUT_XML, 300}};
    for (const auto& expected : devices) {
        // The limit and the temporary path come from the factory, flags and buffers from the
        // caller; the checks below cover both sources.
        const auto device = factory->CreateOutputDevice(expected.type, 0x1, &output, buffers);
        ASSERT_FALSE(device.IsNull()) << expected.type;
        EXPECT_EQ(device->GetOutputTypes(), expected.type);
        EXPECT_EQ(device->MaxOutputSize(), expected.limit);
        EXPECT_EQ(device->GetOutputFlags(), 0x1u);
        EXPECT_EQ(device->OutputBuffer(), &output);
        EXPECT_EQ(device->GetExtraBuffer(OutputDevice::ExtraBuffer(0)), &extra);
        EXPECT_EQ(device->TemporaryPath(), "/tmp/kyto-tests");
    }
    const auto html = factory->CreateOutputDevice(OutputDevice::OUTPUT_HTML, 0, &output, buffers);
    // The factory returns the base type. The cast holds because OUTPUT_HTML gives an
    // HTMLOutputDevice; static_cast doesn't check it, so the type asked for above has to be the
    // right one.
    EXPECT_EQ(static_cast<const ZorvoConvertersNS::HTMLOutputDevice&>(*html).DocumentType(), "about:legacy-compat");
    // A type that is none of the three gives null here, not an exception.
    for (std::uint32_t type : {0u, 3u, 7u, 8u})
        EXPECT_TRUE(factory->CreateOutputDevice(type, 0, &output, buffers).IsNull()) << type;
}

TEST(ConvertersFactory, ANullConfigurationIsTheDefaultOne)
{
    const auto factory = Factory();
    ASSERT_FALSE(factory->Config().IsNull());
    EXPECT_EQ(factory->Config()->HTMLDocType(), "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd");
    EXPECT_FALSE(factory->Config()->StyleSheet().IsNull());
    EXPECT_TRUE(factory->Config()->XMLDef().IsNull());
    EXPECT_EQ(factory->Config()->MaxTextOutputSize(), 0u);

    Vorsk::SmartPtr<ConvertersFactoryConfig> other(new ConvertersFactoryConfig);
    other->MaxTextOutputSize(7);
    factory->Config(Vorsk::SmartPtrToConst<ConvertersFactoryConfig>(other));
    EXPECT_EQ(factory->Config()->MaxTextOutputSize(), 7u);
}

// ---- The configuration's stream form ----

std::string Numbers()
{
    // Four 32-bit numbers, lowest byte first, in the order HTML limit, text limit, XML limit,
    // timeout. The values match those Numbered sets: 0x3C is its 60.
    return Bytes({0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0, 0, 0, 0x3C, 0, 0, 0});
}

Vorsk::SmartPtr<ConvertersFactoryConfig> Numbered()
{
    Vorsk::SmartPtr<ConvertersFactoryConfig> config(new ConvertersFactoryConfig);
    config->MaxHTMLOutputSize(0x10);
    config->MaxTextOutputSize(0x20);
    config->MaxXMLOutputSize(0x30);
    config->TimeoutValue(60);
    return config;
}

TEST(ConvertersFactoryConfig, StreamFormWithoutSheetOrDefinition)
{
    auto config = Numbered();
    config->StyleSheet(nullptr);
    config->HTMLDocType("dt");
    const std::string bytes = Encode(*config);
    // A byte for the sheet and one for the definition, both 0 for absent, then 16 bytes of
    // numbers, a two-byte length and the text: 2 + 16 + 2 + 2 = 22 bytes.
    EXPECT_EQ(bytes, Bytes({0, 0}) + Numbers() + Bytes({2, 0}) + "dt");

    // Read into a configuration that had a sheet and a definition: both go.
    auto into = Numbered();
    into->XMLDef(Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>(new VorskXML::XMLDefinition(true)));
    // 5 is there to be overwritten: the stream brings 0x20. Decoding replaces what was set and
    // doesn't merge with it.
    into->MaxTextOutputSize(5);
    DecodeInto(bytes, *into);
    EXPECT_TRUE(into->StyleSheet().IsNull());
    EXPECT_TRUE(into->XMLDef().IsNull());
    EXPECT_EQ(into->MaxTextOutputSize(), 0x20u);
    EXPECT_EQ(into->TimeoutValue(), 60u);
    EXPECT_EQ(into->HTMLDocType(), "dt");
}

TEST(ConvertersFactoryConfig, StreamFormWithSheetAndDefinition)
{
    auto config = Numbered();
    Vorsk::SmartPtr<VorskXML::XMLDefinition> definition(new VorskXML::XMLDefinition(true));
    definition->AddRecordDefinition(u"catalog/book", VorskXML::XMLRecordDefinitionPtr(new VorskXML::XMLRecordDefinition));
    config->XMLDef(Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>(definition));
    const std::string bytes = Encode(*config);
    const std::string docType = ConvertersFactoryConfig::DEFAULT_HTML_DOC_TYPE;
    // A 1 announces each part that follows, first the sheet, then the definition. The length's
    // high byte can be written as 0 because the default document type has 49 characters.
    EXPECT_EQ(bytes, Bytes({1}) + Encode(*config->StyleSheet()) + Bytes({1}) + Encode(*definition) + Numbers() +
                         Bytes({static_cast<int>(docType.size()), 0}) + docType);

    ConvertersFactoryConfig read;
    // A new configuration has a default sheet. Without removing it, the check that the sheet isn't
    // null would pass even if none had been read.
    read.StyleSheet(nullptr);
    DecodeInto(bytes, read);
    ASSERT_FALSE(read.StyleSheet().IsNull());
    ASSERT_FALSE(read.XMLDef().IsNull());
    // Writing the result again compares the streamed fields at once, nested sheet and definition
    // included.
    EXPECT_EQ(Encode(read), bytes);
}

TEST(ConvertersFactoryConfig, LongDocumentTypesTakeTheEscape)
{
    auto config = Numbered();
    config->StyleSheet(nullptr);
    // 65534 is the last length in two bytes, FE FF. 65535 would read as the escape FF FF, so it
    // takes the escape and four bytes more: FF FF FF FF 00 00. 70000 is 0x11170 and becomes FF FF
    // 70 11 01 00.
    for (std::size_t size : {65534u, 65535u, 70000u}) {
        config->HTMLDocType(std::string(size, 'd'));
        const std::string bytes = Encode(*config);
        const std::string head = Bytes({0, 0}) + Numbers();
        const std::string length =
            size < 65535 ? Bytes({static_cast<int>(size & 0xFF), static_cast<int>(size >> 8)})
                         : Bytes({0xFF, 0xFF, static_cast<int>(size & 0xFF), static_cast<int>((size >> 8) & 0xFF),
                                  static_cast<int>(size >> 16), 0});
        EXPECT_EQ(bytes, head + length + std::string(size, 'd')) << size;
        ConvertersFactoryConfig read;
        DecodeInto(bytes, read);
        EXPECT_EQ(read.HTMLDocType().size(), size);
    }
}

TEST(ConvertersFactoryConfig, AShortStreamEndsInTheEndOfData)
{
    auto config = Numbered();
    config->StyleSheet(nullptr);
    const std::string bytes = Encode(*config);
    // The stream has 2 + 16 + 2 + 49 = 69 bytes, so the cuts run from 0 to 63: before the two
    // marks, in the numbers at 7 and 14, and in the document type from 21 on.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        ConvertersFactoryConfig read;
        EXPECT_THROW(DecodeInto(bytes.substr(0, cut), read), Vorsk::BinaryStreamGetEOFException) << cut;
    }
    // A document type that claims 4 GiB - 1 bytes and brings three.
    ConvertersFactoryConfig read;
    // The escape is followed by 0xFFFFFFFF as the length. The reader has to come to the end of the
    // data after three bytes, whatever the length says.
    EXPECT_THROW(DecodeInto(Bytes({0, 0}) + Numbers() + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + "abc", read),
                 Vorsk::BinaryStreamGetEOFException);
}

// ---- Devices rebuilt from their pre-conversion data ----

// Memory buffers owned by the factory, as the conversion module's are.
class MemoryBufferFactory : public ZorvoConvertersNS::BufferFactory {
public:
    // Hands out raw pointers while the factory keeps the buffers. They are held through
    // unique_ptr, so their addresses stay the same when the vector grows. A device made with them
    // mustn't write after the factory is gone.
    Vorsk::BinaryStreamBuf* CreateBuffer() const override
    {
        m_Buffers.push_back(std::make_unique<Vorsk::ByteStreamBuf>());
        return m_Buffers.back().get();
    }
    // Mutable because CreateBuffer is const and still has to record each buffer. The tests read
    // its size as the number of buffers asked for.
    mutable std::vector<std::unique_ptr<Vorsk::ByteStreamBuf>> m_Buffers;
};

Vorsk::SmartPtr<OutputDevice> Rebuilt(const std::string& preData, const ConvertersFactory& factory,
                                      const MemoryBufferFactory& buffers)
{
    Vorsk::ByteStreamBuf buffer(preData);
    Vorsk::BinaryStream stream(buffer);
    // "/tmp/module" differs from the factory's own path, so a test can tell which of the two a
    // rebuilt device took.
    return ZorvoConvertersNS::CreateOutputDeviceFromStream(stream, factory, buffers, "/tmp/module");
}

TEST(CreateOutputDeviceFromStream, RebuildsEveryKindOfDevice)
{
    Vorsk::SmartPtr<ConvertersFactoryConfig> config(new ConvertersFactoryConfig);
    // The text device below isn't given this 1000. Finding it in the rebuilt one shows that the
    // limit comes from the factory's configuration and not from the stream.
    config->MaxTextOutputSize(1000);
    const auto factory = Factory(Vorsk::SmartPtrToConst<ConvertersFactoryConfig>(config));
    Vorsk::ByteStreamBuf output;
    Vorsk::ByteStreamBuf extra;
    const OutputDevice::Buffers someExtra{nullptr, &extra, nullptr, nullptr, &extra};

    std::vector<Vorsk::SmartPtr<OutputDevice>> originals = {
        new ZorvoConvertersNS::TextOutputDevice(&output, "", 0x1, 0, someExtra),
        new ZorvoConvertersNS::HTMLOutputDevice(&output, "", 0, config->StyleSheet(), "about:legacy-compat", 0),
        new ZorvoConvertersNS::XMLOutputDevice(&output, "", 0, 0, someExtra),
        new ZorvoConvertersNS::VoidOutputDevice(""),
    };
    Vorsk::SmartPtr<ZorvoConvertersNS::MultipleOutputDevice> multiple(new ZorvoConvertersNS::MultipleOutputDevice(""));
    multiple->AddOutputDevice(new ZorvoConvertersNS::HTMLOutputDevice(&output, "", 0, config->StyleSheet(), "x", 0));
    multiple->AddOutputDevice(new ZorvoConvertersNS::TextOutputDevice(&output, "", 0, 0, someExtra));
    originals.push_back(multiple.Get());

    for (const auto& original : originals) {
        original->GetDocumentInfo()->Title(u"A title that crosses");
        const std::string preData = PreData(*original, true);
        // Declared ahead of the copy and so destroyed after it: the rebuilt device refers to
        // buffers that this factory owns.
        MemoryBufferFactory buffers;
        const auto copy = Rebuilt(preData, *factory, buffers);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_EQ(copy->GetOutputTypes(), original->GetOutputTypes());
        EXPECT_EQ(copy->GetOutputFlags(), original->GetOutputFlags());
        // Comparing the bytes written again also covers streamed state that has no check of its
        // own here.
        EXPECT_EQ(PreData(*copy, true), preData) << original->GetOutputTypes();
        EXPECT_EQ(copy->GetDocumentInfo()->Title(), u"A title that crosses");
        if (original->GetOutputTypes() == OutputDevice::OUTPUT_TEXT) {
            EXPECT_EQ(copy->MaxOutputSize(), 1000u);
            EXPECT_EQ(copy->TemporaryPath(), "/tmp/kyto-tests");
            // One for the output and one for each of the two extra buffers set in someExtra.
            EXPECT_EQ(buffers.m_Buffers.size(), 3u);
        }
        if (original->GetOutputTypes() == OutputDevice::OUTPUT_VOID) {
            // A void device asks for no buffer, and it takes the path argument in place of the
            // factory's path.
            EXPECT_TRUE(buffers.m_Buffers.empty());
            EXPECT_EQ(copy->TemporaryPath(), "/tmp/module");
        }
    }

    // The rebuilt multiple device takes its members' post-conversion data.
    MemoryBufferFactory buffers;
    const auto copy = Rebuilt(PreData(*multiple, false), *factory, buffers);
    copy->StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    Write(*copy, u"converted in the module");
    copy->EndDocument();
    // Emptied first, so that the text found afterwards can have come only from the data read back.
    multiple->Clear();
    ReadPostData(*multiple, PostData(*copy, true));
    EXPECT_TRUE(multiple->HasTextData());
}

TEST(CreateOutputDeviceFromStream, RefusesWhatNoDeviceIs)
{
    const auto factory = Factory();
    MemoryBufferFactory buffers;
    // Output types 3, 7 and 16: no device.
    for (int type : {3, 7, 16, 0}) {
        // 15 bytes with the type second. The zeros after it leave enough to read, so the refusal
        // is about the type and not about an early end of the data.
        const std::string preData = Bytes({0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_THROW(Rebuilt(preData, *factory, buffers), ZorvoConvertersNS::NoOutputDeviceException) << type;
    }
    // Multiple devices nested without end.
    std::string nested;
    // Each level is ten bytes that open the next. The 640 bytes run out as well, which would give
    // the end-of-data exception; getting CorruptedDocumentException shows that the depth is
    // refused before that.
    for (int level = 0; level < 64; ++level)
        nested += Bytes({1, 7, 0, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_THROW(Rebuilt(nested, *factory, buffers), ZorvoConvertersNS::CorruptedDocumentException);
    // Data that stop early.
    const std::string text = Bytes({0, 1, 0, 0, 0, 0, 0, 0, 0});
    // Nine bytes with type 1, which unlike the four above is accepted, so here the shortness
    // itself is reported.
    EXPECT_THROW(Rebuilt(text, *factory, buffers), Vorsk::BinaryStreamGetEOFException);
}

} // namespace ConvertersFactoryTests
