// The Visio converter: a drawing's summary properties and its URI as its
// only text; what is no compound document, a damaged one, a stop flag, a
// compressed input.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoVSDConverter.h>

#include "OLETestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VSDConverterTesting {

using namespace ZorvoConverters::Testing;
using W = VorskFile::Testing::PropertySetWriter;
using ZorvoConvertersNS::DocumentInfo;
using ZorvoConvertersNS::VSDConverter;

// The converter's own conversion, callable outside the pipeline.
class BareVSDConverter : public VSDConverter {
public:
    BareVSDConverter() : VSDConverter("") {}
    using VSDConverter::vConvert;
};

// A drawing as Visio stores one: its document stream beside the two
// property sets.
std::string Drawing()
{
    VorskFile::Testing::CompoundDocumentWriter writer;
    // The content is filler. None of it may turn up in the result, whose only string is the URI.
    writer.AddStream(u"VisioDocument", std::string(5000, 'v'));
    writer.AddStream(u"\x05SummaryInformation",
                     W::Build({{W::SummaryId(),
                                {{2, W::LpStr("Network Plan")},
                                 {4, W::LpStr("Alan Turing")},
                                 {3, W::LpStr("Wiring")},
                                 {18, W::LpStr("Microsoft Visio")}}}}));
    // The name is split into two literals because D is a hexadecimal digit: "\x05D" would be read
    // as the single character 0x5D. The S of the other name is none, so that one needs no split.
    // Ids belong to their own set: 2 is the title in the first set and the category in this one.
    writer.AddStream(u"\x05" u"DocumentSummaryInformation",
                     W::Build({{W::DocSummaryId(), {{15, W::LpStr("Bletchley")}, {2, W::LpStr("Diagrams")}}}}));
    return writer.Build();
}

struct VisioRun {
    // `compressed` has to act twice, on the bytes here and on the conversion's flag below, so that
    // the flag matches what the input really holds.
    explicit VisioRun(const std::string& bytes, bool compressed = false)
        : device(output), conversion(device, compressed ? Deflated(bytes) : bytes)
    {
        conversion.uri = u"file:///plans/Network.vsd";
        conversion.compressed = compressed;
    }
    // Members are initialized in the order of declaration: the device is built on the output and
    // the conversion on the device, so this order must stay.
    Vorsk::ByteStreamBuf output;
    RecordingDevice device;
    Conversion conversion;
};

TEST(VSDConverter, TheDrawingsPropertiesAndItsURIAsTheOnlyText)
{
    const VSDConverter converter("");
    // Deflated input must give the same events, fields and progress as the plain bytes.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        VisioRun run(Drawing(), compressed);
        run.conversion.Run(converter);
        EXPECT_EQ(run.device.events, (std::vector<std::string>{"start", "string", "end"}));
        EXPECT_EQ(run.device.strings, (std::vector<std::u16string>{u"file:///plans/Network.vsd"}));
        const DocumentInfo& info = *run.device.GetDocumentInfo();
        EXPECT_EQ(info.Title(), u"Network Plan");
        EXPECT_EQ(info.Author(), u"Alan Turing");
        EXPECT_EQ(info.Field(DocumentInfo::SUBJECT).AsWString(), u"Wiring");
        EXPECT_EQ(info.Field(DocumentInfo::APP_NAME).AsWString(), u"Microsoft Visio");
        EXPECT_EQ(info.Field(DocumentInfo::COMPANY).AsWString(), u"Bletchley");
        EXPECT_EQ(info.Field(DocumentInfo::CATEGORY).AsWString(), u"Diagrams");
        EXPECT_EQ(info.FileType(), u"vsd");
        // Opened, then the rest of the work.
        EXPECT_EQ(run.conversion.entry->reports, (std::vector<double>{0.0, 0.5, 1.0}));
    }
}

TEST(VSDConverter, WhatIsNoCompoundDocumentIsUnsupportedAndDamageCorrupted)
{
    const VSDConverter converter("");
    const std::string drawing = Drawing();
    std::string badSectorSize = drawing;
    // The signature stays whole, so the file is still recognized as a compound document and the
    // failure is damage, not an unsupported type.
    badSectorSize[30] = 20; // 2^20-byte sectors
    // The three unsupported inputs either lack the signature or end before a full header of 512
    // bytes; 511 is the longest that still falls short.
    const struct {
        const char* what;
        std::string bytes;
        bool unsupported;
    } cases[] = {
        {"plain text", std::string(4000, 'x'), true},
        {"a compound document's first 511 bytes", drawing.substr(0, 511), true},
        {"the signature alone", drawing.substr(0, 8), true},
        {"a sector size out of range", badSectorSize, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        VisioRun run(test.bytes);
        // Stays empty when nothing is thrown, which then fails the comparison below. An exception
        // of another type leaves the loop and fails the test.
        std::string caught;
        try {
            run.conversion.Run(converter);
        } catch (const ZorvoConvertersNS::UnsupportedVersionException& error) {
            caught = "unsupported";
            EXPECT_TRUE(error.What().empty());
        } catch (const ZorvoConvertersNS::CorruptedDocumentException& error) {
            caught = "corrupted";
            EXPECT_TRUE(error.What().empty());
        }
        EXPECT_EQ(caught, test.unsupported ? "unsupported" : "corrupted");
        // The document is opened before the device hears of it, so a failure leaves no start event
        // without its end.
        EXPECT_TRUE(run.device.events.empty());
        EXPECT_TRUE(run.device.GetDocumentInfo()->Title().empty());
    }
}

TEST(VSDConverter, ARaisedStopFlagLeavesThePropertiesAndTheTextOut)
{
    // Outside the pipeline the input reads on: the document is opened
    // (so a bad one still fails) and nothing else happens.
    const BareVSDConverter bare;
    VisioRun direct(Drawing());
    direct.conversion.stop = true;
    // With the flag raised, vConvert returns without an exception; the StopException further down
    // comes only when the whole pipeline runs.
    bare.vConvert(direct.conversion.Params());
    EXPECT_TRUE(direct.device.events.empty());
    EXPECT_TRUE(direct.device.GetDocumentInfo()->Title().empty());
    // The 0.5 is reported once the document is open, even with the flag raised. The 0.0 and 1.0 of
    // a full run are absent.
    EXPECT_EQ(direct.conversion.entry->reports, (std::vector<double>{0.5}));

    VisioRun invalid("not a drawing");
    invalid.conversion.stop = true;
    // Opening comes before the look at the flag, so bad input is reported as such and not hidden
    // by the stop.
    EXPECT_THROW(bare.vConvert(invalid.conversion.Params()), ZorvoConvertersNS::UnsupportedVersionException);

    // In the pipeline the interruptible input refuses the first read.
    const VSDConverter converter("");
    VisioRun piped(Drawing());
    piped.conversion.stop = true;
    // The same valid drawing and flag as in the direct call, but here the stop surfaces as an
    // exception, before the device has received anything.
    EXPECT_THROW(piped.conversion.Run(converter), ZorvoConvertersNS::StopException);
    EXPECT_TRUE(piped.device.events.empty());
}

} // namespace VSDConverterTesting
