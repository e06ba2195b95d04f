// The WordPerfect converter on 5.x and 6.x documents built in the tests:
// header checks and their order, the 5.x index chain (the block at the
// largest packet end, cycles), both summary packets with their edge cases,
// the document area and the 6.x general text packets, damaged text that
// ends quietly, compressed input, the stop flag and the factory.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "WordPerfectTestDevice.h"
#include "WordPerfectTestDocuments.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoWPConverter.h>
#include <ZorvoConverters/ZorvoWPDocumentSummary.h>
#include <ZorvoConverters/ZorvoWPIndex.h>

#include <VorskCore/VorskVariant.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::DocumentInfo;
using ZorvoConvertersNS::WPConverter;
using WPStrings = std::vector<std::u16string>;

const WPConverter& WPTestConverter()
{
    static const WPConverter converter("");
    return converter;
}

// Converts `bytes` into `device`; the converter's exceptions pass on.
void ConvertWP(WPEventDevice& device, const std::string& bytes, bool compressed = false, bool stopped = false)
{
    Conversion conversion(device, compressed ? Deflated(bytes) : bytes);
    conversion.compressed = compressed;
    conversion.stop = stopped;
    conversion.Run(WPTestConverter());
}

const DocumentInfo& WPInfo(WPEventDevice& device)
{
    return *device.GetDocumentInfo();
}

std::u16string WPField(WPEventDevice& device, const char* name)
{
    return WPInfo(device).Field(name).AsWString();
}

std::int32_t WPCreationDate(WPEventDevice& device)
{
    return WPInfo(device).Field(DocumentInfo::CREATION_DATE).AsDateTime().UTCTime();
}

// The packed dates are local time: the tests read them in UTC.
class WordPerfectConverter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

const std::vector<std::string> WP_REPORT_STRINGS = {"file",    "Report",   "memo",    "Budget", "  Jane Doe  ",
                                                 "typist",  "abstract", "account", "alpha beta"};

TEST_F(WordPerfectConverter, A5xDocumentWithItsSummary)
{
    WPEventDevice device;
    const std::string text = "Hello" + WPBytes({0x0A}) + "world" + WPBytes({0xC0, 0x17, 0x01, 0xC0});
    ConvertWP(device, WP5Document(text, {{1, WP5Summary(WP_REPORT_STRINGS, WPDate{1995, 6, 15, 10, 30})}}));
    EXPECT_EQ(device.events, (std::vector<std::string>{"document", "define 12", "start", "Hello\nworld?|0|12", "end",
                                                       "/document"}));
    EXPECT_EQ(device.Text(), u"Hello\nworld\u00DF");
    EXPECT_EQ(device.documentClasses, (std::vector<std::string>{ZorvoConvertersNS::HTMLStyleSheet::CSS_WP_DOCUMENT}));
    EXPECT_EQ(WPInfo(device).Title(), u"Report");
    EXPECT_EQ(WPInfo(device).Author(), u"Jane Doe");
    EXPECT_EQ(WPInfo(device).FileType(), u"wp");
    EXPECT_EQ(WPField(device, DocumentInfo::SUBJECT), u"Budget");
    EXPECT_EQ(WPField(device, DocumentInfo::KEYWORDS), u"alpha beta");
    EXPECT_EQ(WPCreationDate(device), Vorsk::DateTime(1995, 5, 15, 10, 30, 0, true).UTCTime());
}

TEST_F(WordPerfectConverter, HeaderChecksInTheirOrder)
{
    enum Outcome { CORRUPTED, UNSUPPORTED, ENCRYPTED };
    const auto document = [](const WPHeaderFields& fields) { return WP5Document("text", {}, fields); };
    std::string badSignature = document({});
    badSignature[1] = 'X';
    std::string badSignatureAndKey = document({0, 1, 10, 0, 0, 0x1234});
    badSignatureAndKey[1] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"file type 11", document({0, 1, 11}), UNSUPPORTED},
        {"product type 2", document({0, 2, 10}), UNSUPPORTED},
        {"key 0x1234", document({0, 1, 10, 0, 0, 0x1234}), ENCRYPTED},
        {"file type 11 and a key", document({0, 1, 11, 0, 0, 0x1234}), UNSUPPORTED},
        {"signature", badSignature, CORRUPTED},
        {"signature and a key", badSignatureAndKey, CORRUPTED},
        {"document area at the end", WP5Document(""), CORRUPTED},
        {"short header", WP5Document("text").substr(0, 10), CORRUPTED},
        {"index block head", WP5Document("text").replace(16, 2, "\xFA\xFF"), CORRUPTED},
        {"6.x index header", WP6Document("text").replace(16, 1, "\x03"), CORRUPTED},
    };
    for (const auto& test : cases) {
        WPEventDevice device;
        try {
            ConvertWP(device, test.bytes);
            ADD_FAILURE() << test.name << ": converted";
        } catch (const ZorvoConvertersNS::UnsupportedVersionException&) {
            EXPECT_EQ(test.outcome, UNSUPPORTED) << test.name;
        } catch (const ZorvoConvertersNS::EncryptedDocumentException&) {
            EXPECT_EQ(test.outcome, ENCRYPTED) << test.name;
        } catch (const ZorvoConvertersNS::CorruptedDocumentException&) {
            EXPECT_EQ(test.outcome, CORRUPTED) << test.name;
        }
        // Started, never ended, no text.
        EXPECT_EQ(device.events, std::vector<std::string>{"document"}) << test.name;
    }
}

// A 5.x file of two index blocks: the first lists a packet of filler at
// offset 36, length 20, and names `next` as the next block; the second, at
// 56 (the first block's largest packet end), lists the summary.
std::string WPTwoBlockDocument(std::uint32_t next)
{
    std::string bytes = WPHeaderBytes({147});
    PutWP16(bytes, 0xFFFB);
    PutWP16(bytes, 2);
    PutWP16(bytes, 20);
    PutWP32(bytes, next);
    PutWP16(bytes, 7);
    PutWP32(bytes, 20);
    PutWP32(bytes, 36);
    bytes += std::string(20, 'Z');
    PutWP16(bytes, 0xFFFB);
    PutWP16(bytes, 2);
    PutWP16(bytes, 20);
    PutWP32(bytes, 0);
    PutWP16(bytes, 1);
    PutWP32(bytes, 71);
    PutWP32(bytes, 76);
    bytes += WP5Summary(WP_REPORT_STRINGS);
    return bytes + "text";
}

// Reads the 5.x index of a document into `area`.
void ReadWP5Index(const std::string& bytes, ZorvoConvertersNS::WP5IndexArea& area)
{
    VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    buffer.SeekG(16);
    Vorsk::BinaryStream stream(buffer);
    stream >> area;
}

TEST_F(WordPerfectConverter, The5xIndexChain)
{
    // The next block where the first names it, and at the largest packet
    // end when the named bytes are no block.
    for (const std::uint32_t next : {56u, 40u}) {
        WPEventDevice device;
        ConvertWP(device, WPTwoBlockDocument(next));
        EXPECT_EQ(WPInfo(device).Title(), u"Report") << next;
        EXPECT_EQ(device.Text(), u"text") << next;
    }

    ZorvoConvertersNS::WP5IndexArea area;
    ReadWP5Index(WPTwoBlockDocument(40), area);
    ASSERT_EQ(area.Indexes().size(), 2u);
    EXPECT_EQ(area.Indexes()[0]->Type(), 7);
    ASSERT_EQ(area.GetIndexes(1).size(), 1u);
    EXPECT_EQ(area.GetIndexes(1)[0]->Offset(), 76u);
    EXPECT_EQ(area.GetIndexes(1)[0]->Length(), 71u);
}

TEST_F(WordPerfectConverter, CyclicIndexesEnd)
{
    // A block that names itself, and two that name each other: each block
    // is read once.
    std::string self = WP5Document("text", {{1, WP5Summary(WP_REPORT_STRINGS)}});
    self.replace(22, 4, WPBytes({16, 0, 0, 0}));
    std::string pair = WPTwoBlockDocument(56);
    pair.replace(62, 4, WPBytes({16, 0, 0, 0}));
    for (const std::string& bytes : {self, pair}) {
        WPEventDevice device;
        ConvertWP(device, bytes);
        EXPECT_EQ(WPInfo(device).Title(), u"Report");
        EXPECT_EQ(device.Text(), u"text");
    }
    ZorvoConvertersNS::WP5IndexArea area;
    ReadWP5Index(pair, area);
    EXPECT_EQ(area.Indexes().size(), 2u);
}

TEST_F(WordPerfectConverter, CreationDateIsSetWheneverASummaryIsListed)
{
    {
        WPEventDevice device;
        ConvertWP(device, WP5Document("text", {{1, WP5Summary(WP_REPORT_STRINGS)}}));
        ASSERT_TRUE(WPInfo(device).FieldExists(DocumentInfo::CREATION_DATE));
        EXPECT_EQ(WPCreationDate(device), 0);
        EXPECT_EQ(WPInfo(device).Title(), u"Report");
    }
    {
        // Under 71 bytes nothing else is read.
        WPEventDevice device;
        ConvertWP(device, WP5Document("text", {{1, WP5Summary(WP_REPORT_STRINGS, std::nullopt, 0).substr(0, 70)}}));
        ASSERT_TRUE(WPInfo(device).FieldExists(DocumentInfo::CREATION_DATE));
        EXPECT_EQ(WPCreationDate(device), 0);
        EXPECT_EQ(WPInfo(device).Title(), u"");
    }
    {
        // An invalid date is dropped.
        WPEventDevice device;
        ConvertWP(device, WP5Document("text", {{1, WP5Summary(WP_REPORT_STRINGS, WPDate{1995, 13, 1, 0, 0})}}));
        EXPECT_EQ(WPCreationDate(device), 0);
    }
    {
        WPEventDevice device;
        ConvertWP(device, WP5Document("text"));
        EXPECT_FALSE(WPInfo(device).FieldExists(DocumentInfo::CREATION_DATE));
        EXPECT_EQ(WPInfo(device).Title(), u"");
    }
}

TEST_F(WordPerfectConverter, The5xSummaryStrings)
{
    const std::atomic<bool> stop{false};
    // The packet in a buffer after two other bytes; its entry gives the
    // packet's length, or `length`.
    const auto read = [&stop](const std::string& packet, std::uint32_t length = 0) {
        const std::string bytes = "xx" + packet;
        VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        const ZorvoConvertersNS::WP5GeneralIndex entry(
            1, length != 0 ? length : static_cast<std::uint32_t>(packet.size()), 2);
        return Vorsk::SmartPtr<ZorvoConvertersNS::WP5DocumentSummary>(
            new ZorvoConvertersNS::WP5DocumentSummary(buffer, "", entry, stop));
    };
    // A name of 68 bytes without its 0: the byte after it is consumed and
    // dropped, and the next string follows.
    std::string packet = "file" + std::string(1, '\0') + std::string(68, 'A') + "X" + "memo" + std::string(1, '\0') +
                         "Budget" + std::string(1, '\0');
    auto summary = read(packet + std::string(20, '\0'));
    EXPECT_EQ(summary->DescriptiveName(), std::u16string(68, u'A'));
    EXPECT_EQ(summary->DescriptiveType(), u"memo");
    EXPECT_EQ(summary->Subject(), u"Budget");

    // Strings are 5.x text: codes become characters, white space at the
    // ends goes.
    summary = read(WP5Summary({"", " Stra" + WPBytes({0xC0, 0x17, 0x01, 0xC0}) + "e ", "", "", "", "", "", "", "k"},
                              WPDate{2001, 2, 3, 4, 5}));
    EXPECT_EQ(summary->DescriptiveName(), u"Stra\u00DFe");
    EXPECT_EQ(summary->Keywords(), u"k");
    EXPECT_EQ(summary->CreationDate().UTCTime(), Vorsk::DateTime(2001, 1, 3, 4, 5, 0, true).UTCTime());

    // A packet whose bytes end early keeps what was read.
    const std::string full = WP5Summary(WP_REPORT_STRINGS);
    summary = read(full.substr(0, full.find("memo")), 71);
    EXPECT_EQ(summary->DescriptiveName(), u"Report");
    EXPECT_EQ(summary->DescriptiveType(), u"");

    // The date mark as the packet's last byte: the date after it is not read.
    const std::vector<std::string> strings = {"file", "Report", "memo", "Budget", "Jane Doe", "typist",
                                              std::string(60, 'a'), "account", "alpha beta"};
    const std::string dated = WP5Summary(strings, WPDate{1995, 6, 15, 10, 30});
    summary = read(dated, static_cast<std::uint32_t>(dated.find('\xFF') + 1));
    EXPECT_EQ(summary->CreationDate().UTCTime(), 0);
    summary = read(dated, static_cast<std::uint32_t>(dated.find('\xFF') + 2));
    EXPECT_EQ(summary->CreationDate().UTCTime(), Vorsk::DateTime(1995, 5, 15, 10, 30, 0, true).UTCTime());
}

std::string WP6TestText(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text)
        PutWP16(bytes, unit);
    PutWP16(bytes, 0);
    return bytes;
}

TEST_F(WordPerfectConverter, The6xSummary)
{
    const std::string report = WP6SummaryEntry(17, "Descriptive Name", WP6Units("Report"));
    const std::string author = WP6SummaryEntry(5, "Author", WP6TestText(u"Jane\u0020Doe"));
    const std::string date = WP6SummaryEntry(14, "Creation Date", WPPackedDate({1995, 6, 15, 10, 30}));
    {
        WPEventDevice device;
        ConvertWP(device, WP6Document("a" + WPBytes({0x80}) + "b",
                                    {{0x12, report + author + date +
                                                WP6SummaryEntry(46, "Subject", WP6TestText(u"Stra\u0117e")) +
                                                WP6SummaryEntry(26, "Keywords", WP6Units(" k ")) +
                                                WP6SummaryEntry(99, "Other", WP6Units("x"))}}));
        EXPECT_EQ(device.Text(), u"a b");
        EXPECT_EQ(WPInfo(device).Title(), u"Report");
        EXPECT_EQ(WPInfo(device).Author(), u"Jane Doe");
        EXPECT_EQ(WPField(device, DocumentInfo::SUBJECT), u"Stra\u00DFe");
        EXPECT_EQ(WPField(device, DocumentInfo::KEYWORDS), u"k");
        EXPECT_EQ(WPCreationDate(device), Vorsk::DateTime(1995, 5, 15, 10, 30, 0, true).UTCTime());
    }
    // An entry with empty data, an entry of length 4 and one whose name runs
    // past its length end the summary; a packet under 8 bytes reads nothing.
    std::string shortEntry;
    PutWP16(shortEntry, 4);
    shortEntry += std::string(20, '\0');
    std::string longName = WP6SummaryEntry(18, "A long name", WP6Units("x"));
    longName[0] = 12;
    const struct {
        const char* name;
        std::string packet;
        const char16_t* title;
    } cases[] = {
        {"empty data", report + WP6SummaryEntry(2, "Account", "") + author, u"Report"},
        {"length 4", report + shortEntry + author, u"Report"},
        {"name past the entry", report + longName + author, u"Report"},
        {"packet of 7 bytes", report.substr(0, 7), u""},
    };
    for (const auto& test : cases) {
        WPEventDevice device;
        ConvertWP(device, WP6Document("a", {{0x12, test.packet}}));
        EXPECT_EQ(WPInfo(device).Title(), test.title) << test.name;
        EXPECT_EQ(WPInfo(device).Author(), u"") << test.name;
        EXPECT_EQ(WPCreationDate(device), 0) << test.name;
        EXPECT_EQ(device.Text(), u"a") << test.name;
    }
    {
        // Read errors of a 6.x summary are not caught: the packet runs past
        // the end of the file.
        std::string bytes = WP6Document("abcd", {{0x12, report}});
        bytes.replace(16 + 14 + 10, 4, WPBytes({static_cast<int>(bytes.size() - 3), 0, 0, 0}));
        WPEventDevice device;
        EXPECT_THROW(ConvertWP(device, bytes), ZorvoConvertersNS::CorruptedDocumentException);
        EXPECT_EQ(device.events, std::vector<std::string>{"document"});
    }
    {
        // Index header offset 0: the index follows the file header.
        WPHeaderFields fields;
        fields.indexHeaderOffset = 0;
        WPEventDevice device;
        ConvertWP(device, WP6Document("a", {{0x12, report}}, fields));
        EXPECT_EQ(WPInfo(device).Title(), u"Report");
    }
}

// A general text packet whose block sizes are given, over `text`.
std::string WPGeneralTextWithSizes(const std::vector<std::uint32_t>& sizes, const std::string& text)
{
    std::string bytes;
    PutWP16(bytes, static_cast<std::uint32_t>(sizes.size()));
    PutWP32(bytes, 6 + 4 * static_cast<std::uint32_t>(sizes.size()));
    for (const std::uint32_t size : sizes)
        PutWP32(bytes, size);
    return bytes + text;
}

TEST_F(WordPerfectConverter, GeneralTextPackets)
{
    const std::string first = WP6GeneralText({"First", WPBytes({0x80}) + "note"});
    const std::string second = WP6GeneralText({"Second"});
    const struct {
        const char* name;
        std::vector<WPPacket> packets;
        WPStrings strings;
    } cases[] = {
        {"two packets", {{8, first}, {8, second}}, {u"Body", u" ", u"First note", u" ", u"Second"}},
        {"sizes that do not add up", {{8, WPGeneralTextWithSizes({3}, "Second")}, {8, second}}, {u"Body", u" ", u" ", u"Second"}},
        // 0xFFFFFFFF + 6 wraps to 5 in 32 bits, which would match the length.
        {"sizes that wrap", {{8, WPGeneralTextWithSizes({0xFFFFFFFF, 6}, "abcde")}}, {u"Body", u" "}},
        {"no blocks", {{8, WPGeneralTextWithSizes({}, "")}}, {u"Body", u" "}},
        // A text cut inside a function ends the packets quietly.
        {"cut function", {{8, WP6GeneralText({"Cut" + WPBytes({0xF0, 0x17})})}, {8, second}}, {u"Body", u" "}},
    };
    for (const auto& test : cases) {
        WPEventDevice device;
        ConvertWP(device, WP6Document("Body" + std::string(16, '\0'), test.packets));
        EXPECT_EQ(device.strings, test.strings) << test.name;
        EXPECT_EQ(device.events.back(), "/document") << test.name;
    }
    {
        // A first block past the end of the input ends the packets.
        std::string packet = first;
        packet.replace(2, 4, WPBytes({0xFF, 0xFF, 0, 0}));
        WPEventDevice device;
        ConvertWP(device, WP6Document("Body" + std::string(16, '\0'), {{8, packet}, {8, second}}));
        EXPECT_EQ(device.strings, (WPStrings{u"Body", u" "}));
    }
    {
        // The bytes left after the block sizes must exceed the packet's
        // length: a packet that ends within ten bytes of the end of the
        // input sends only its space.
        WPEventDevice device;
        ConvertWP(device, WP6Document("Body", {{8, second}}));
        EXPECT_EQ(device.strings, (WPStrings{u"Body", u" "}));
    }
}

TEST_F(WordPerfectConverter, DamagedTextEndsQuietly)
{
    // The text written before the damage stays; the rest is lost; the
    // document still ends.
    const std::string bold = WPBytes({0xC3, 0x0C, 0xC3});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"5.x cut in a function", WP5Document("Hello" + bold + "bold" + WPBytes({0xC0, 0x17}))},
        {"5.x short variable function", WP5Document("Hello" + bold + "bold" + WPBytes({0xD1, 1, 2, 0, 0, 0}))},
        {"6.x invalid code", WP6Document("Hello" + WPBytes({0xF2, 0x0C, 0xF2}) + "bold" + WPBytes({0xE5}))},
    };
    for (const auto& test : cases) {
        WPEventDevice device;
        ConvertWP(device, test.bytes);
        EXPECT_EQ(device.Text(), u"Hello ") << test.name;
        EXPECT_EQ(device.events.back(), "/document") << test.name;
    }
}

TEST_F(WordPerfectConverter, CompressedInput)
{
    WPEventDevice device;
    ConvertWP(device, WP6Document("Body" + WPBytes({0xCC}) + "text" + std::string(16, '\0'), {{8, WP6GeneralText({"note"})}}),
              true);
    EXPECT_EQ(device.Text(), u"Body\ntext note");
}

TEST_F(WordPerfectConverter, StopFlag)
{
    WPEventDevice device;
    EXPECT_THROW(ConvertWP(device, WP5Document("text"), false, true), ZorvoConvertersNS::StopException);
    EXPECT_TRUE(device.strings.empty());
}

TEST_F(WordPerfectConverter, TheFactoryMakesItForTypeAndContent)
{
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory("/tmp/kyto-tests", nullptr));
    const auto converter = factory->CreateConverter(ZorvoConvertersNS::CONVERTER_TYPE_WP);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_WP);
    EXPECT_EQ(converter->FileType(), u"wp");
    EXPECT_TRUE(converter->SummaryStep() && converter->LanguageDetection() && converter->ExcerptStep() &&
                converter->ShingleExtraction() && converter->InputDecompression() && converter->InterruptibleInput() &&
                converter->PostConversionStep());
    EXPECT_EQ(converter->TemporaryPath(), "/tmp/kyto-tests");

    for (const std::string& bytes : {WP5Document("Some text"), WP6Document("Some text")}) {
        VorskFile::MemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        bool usedCopy = false;
        const auto detected = factory->CreateConverter(input, false, nullptr, usedCopy);
        ASSERT_FALSE(detected.IsNull());
        EXPECT_EQ(detected->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_WP);
    }
}

} // namespace
