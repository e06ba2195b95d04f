// The ZIP converter: member names as text, members as attached documents
// holding one zlib stream each, progress, errors, and real archives beside
// Info-ZIP's unzip.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoZIPConverter.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskDateTime.h>

#include <Platform/ControlCharacters.h>
#include <Platform/Utf8.h>

#include "VorskTestSupport.h"
#include "ZipTestWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ZIPConverterTesting {

using namespace ZorvoConverters::Testing;
using VorskCompression::Testing::BuildZip;
using VorskCompression::Testing::ZipEntry;
using ZorvoConvertersNS::BaseConverter;
using ZorvoConvertersNS::ZIPConverter;

// One attachment as the device hands it back.
struct Attached {
    std::u16string uri;
    std::u16string fileName;
    Vorsk::DateTime date;
    // Size of the member before compression, so it must equal the length of the inflated data.
    std::uint32_t originalSize = 0;
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM bound = ZorvoConvertersNS::CONVERTER_TYPE_NONE;
    std::string data; // as stored: a zlib stream or nothing
};

// The inflated bytes of one whole zlib stream; "<bad stream>" otherwise.
std::string Inflate(const std::string& bytes)
{
    // Zeroed fields matter here: null allocator pointers make zlib use its own, and inflateInit
    // reads the input fields before they are set below.
    z_stream stream{};
    inflateInit(&stream);
    // zlib's input pointer is not const by default, but inflate only reads through it, so the cast
    // changes nothing in the string.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string output;
    char block[65536];
    int result = Z_OK;
    // Each round offers a fresh output block. The loop ends at the stream's end or at an error. A
    // truncated stream ends it too, because inflate returns Z_BUF_ERROR once it can make no
    // progress.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        result = inflate(&stream, Z_NO_FLUSH);
        // What inflate left of the block is subtracted, so a partly filled last block adds only
        // its real bytes.
        output.append(block, sizeof block - stream.avail_out);
    }
    // Bytes left over after the stream's end count as bad as well, which makes this a check for
    // exactly one stream.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? output : "<bad stream>";
}

// Collects the device's attachments in the order it hands them out. One Document serves as the
// target of every call, so the values are taken out of it before the next round.
std::vector<Attached> Attachments(const ZorvoConvertersNS::OutputDevice& device)
{
    std::vector<Attached> attached;
    ZorvoConvertersNS::Document document("");
    while (device.GetNextAttachment(document)) {
        Attached item{document.URI(), document.FileName(), document.LastModificationDate(), document.OriginalSize(),
                      document.BoundConverter(), {}};
        Vorsk::BinaryStreamBuf& data = document.CmpDocumentData();
        // Copying starts at the read position, so it is set to the first byte before the whole
        // buffer is taken.
        data.SeekG(0);
        data.Copy(item.data, data.Size());
        attached.push_back(item);
    }
    return attached;
}

// A recording device that also keeps the title of the document start.
class TitledDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    std::u16string title;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        title = params.Title;
        RecordingDevice::vStartDocument(params);
    }
};

// Converts `archive` with the given options; the device keeps the results.
struct ZipRun {
    // The default options value of 1 carries no case-sensitive bit, so names of attachments come
    // out lower-cased. With `compressed` set, the archive is deflated as a whole first, and the
    // flag below tells the pipeline to undo that.
    explicit ZipRun(const std::string& archive, std::uint32_t options = 1, bool compressed = false,
                    std::uint32_t limit = 0)
        : device(output, limit), conversion(device, compressed ? Deflated(archive) : archive), options(options)
    {
        // Every attachment's address is this one, a "?" and the member's name, so the expected
        // addresses in the tests start with it.
        conversion.uri = u"file:///share/Bundle.zip";
        conversion.compressed = compressed;
    }

    void Run()
    {
        // The parameters are rebuilt only to put this run's options in; all other values are
        // passed on as the conversion made them.
        const BaseConverter::ConvertParams base = conversion.Params();
        converter.Convert(BaseConverter::ConvertParams(base.URI, base.Input, base.Compressed, options, base.StopFlag,
                                                       base.Output, base.LogEntry, base.StemmingType,
                                                       base.SummarySize, base.StopWords, base.ShingleSize,
                                                       base.MaxShingles, base.PostConversionScript));
    }

    // The strings written, each member's name followed by a line feed.
    std::vector<std::u16string> Lines() const
    {
        std::vector<std::u16string> lines;
        // The strings must alternate between a name and a line feed. Feeds are skipped and names
        // collected, while the check fails for a name without its feed; the bound comes first
        // because the last name may have nothing after it.
        for (std::size_t i = 0; i < device.strings.size(); ++i) {
            if (device.strings[i] == u"\n")
                continue;
            lines.push_back(device.strings[i]);
            EXPECT_TRUE(i + 1 < device.strings.size() && device.strings[i + 1] == u"\n") << i;
        }
        return lines;
    }

    // Members are constructed in this order: the device needs the output, and the conversion needs
    // the device. Moving one of them up would hand out something not yet constructed.
    ZIPConverter converter{""};
    Vorsk::ByteStreamBuf output;
    TitledDevice device;
    Conversion conversion;
    std::uint32_t options;
};

// Makes repeatable lower-case letters, so a test can rebuild a member's content from its size and
// seed. With seed 7, indexes 0, 1 and 2 give 0, 7 and 14, thus "aho"; index 11 gives 77 + 1 = 78,
// which is 0 modulo 26, thus "a" again.
std::string Text(std::size_t size, unsigned seed)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * seed + i / 11) % 26);
    return text;
}

// Larger than the 65536-byte block in Inflate, so it takes at least four rounds there and
// exercises more than one buffer.
const std::string BIG = Text(200000, 7);

// Mixes what the converter must tell apart: stored (0) and compressed members, an empty one, a
// folder (the name ending in "/") and names in both cases. The entries are deliberately out of
// sorted order, so a listing in archive order would fail.
std::string SampleArchive()
{
    return BuildZip({{"Docs/ReadMe.TXT", "Read me first.\n"},
                     {"docs/", "", 0},
                     {"Data/Big.bin", BIG},
                     {"a.txt", "stored bytes", 0},
                     {"Empty.txt", ""}})
        .bytes;
}

TEST(ZIPConverter, ListsTheNamesAsStoredAndAttachesEveryMemberLowerCased)
{
    // Both rounds must give the same results, since decompressing the input happens before the
    // converter reads the archive.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ZipRun run(SampleArchive(), 1, compressed);
        run.Run();
        EXPECT_EQ(run.device.title, u"file:///share/Bundle.zip");
        EXPECT_EQ(run.device.events.front(), "start");
        EXPECT_EQ(run.device.events.back(), "end");
        // In the reader's order (UTF-16 code units), folders left out.
        EXPECT_EQ(run.Lines(),
                  (std::vector<std::u16string>{u"Data/Big.bin", u"Docs/ReadMe.TXT", u"Empty.txt", u"a.txt"}));

        const std::vector<Attached> attached = Attachments(run.device);
        // Stops the test here on a wrong count, because the fixed indexes below would otherwise
        // read past the end.
        ASSERT_EQ(attached.size(), 4u);
        const std::map<std::u16string, std::string> content = {{u"data/big.bin", BIG},
                                                                {u"docs/readme.txt", "Read me first.\n"},
                                                                {u"empty.txt", ""},
                                                                {u"a.txt", "stored bytes"}};
        // The order follows the stored names, not the lower-cased ones: "D" (0x44) and "E" (0x45)
        // come before "a" (0x61), so a.txt is last although it would sort first after
        // lower-casing.
        const std::u16string order[] = {u"data/big.bin", u"docs/readme.txt", u"empty.txt", u"a.txt"};
        for (std::size_t i = 0; i < attached.size(); ++i) {
            const Attached& item = attached[i];
            EXPECT_EQ(item.fileName, order[i]);
            EXPECT_EQ(item.uri, u"file:///share/Bundle.zip?" + order[i]);
            EXPECT_EQ(item.bound, ZorvoConvertersNS::CONVERTER_TYPE_NONE);
            // 2004-12-18 14:00:00 in this machine's local time, as the reader reads it.
            EXPECT_EQ(item.date, Vorsk::DateTime(2004, 11, 18, 14, 0, 0, false));
            const std::string& expected = content.at(order[i]);
            EXPECT_EQ(item.originalSize, expected.size());
            // An empty member is attached with no stream at all, not with a stream of nothing.
            // Inflate would report "<bad stream>" for it, so it is checked apart.
            if (expected.empty())
                EXPECT_TRUE(item.data.empty());
            else
                EXPECT_EQ(Inflate(item.data), expected);
        }
        // The compressor ran at level 1 with a 32 KiB window: zlib's header says so.
        EXPECT_EQ(static_cast<unsigned char>(attached[0].data[0]), 0x78);
        // The low five bits make the header a multiple of 31 (0x7801 = 30721 = 31 * 991), and the
        // top two bits, both 0, are the fastest level class.
        EXPECT_EQ(static_cast<unsigned char>(attached[0].data[1]), 0x01);
    }
}

// The option affects attachments only: the listed names are the same as in the run without it,
// while file name and address now keep their capitals.
TEST(ZIPConverter, ACaseSensitiveDocumentKeepsTheStoredCase)
{
    ZipRun run(SampleArchive(), 1 | ZIPConverter::OPTION_CASE_SENSITIVE);
    run.Run();
    EXPECT_EQ(run.Lines(), (std::vector<std::u16string>{u"Data/Big.bin", u"Docs/ReadMe.TXT", u"Empty.txt", u"a.txt"}));
    const std::vector<Attached> attached = Attachments(run.device);
    ASSERT_EQ(attached.size(), 4u);
    EXPECT_EQ(attached[1].fileName, u"Docs/ReadMe.TXT");
    EXPECT_EQ(attached[1].uri, u"file:///share/Bundle.zip?Docs/ReadMe.TXT");
    EXPECT_EQ(Inflate(attached[1].data), "Read me first.\n");
}

// Member names an archive's author wrote to drive a terminal (OSC 52, the
// clipboard, ended by BEL; CSI in its 7-bit form and as the C1 code point
// U+009B): the member's name, its title, has a blank for each control
// character, and its address percent-encodes them.
TEST(ZIPConverter, ControlCharactersOfANameAreBlankInItsTitleAndEncodedInItsAddress)
{
    // Bit 11 of a ZIP entry's flags declares the name to be UTF-8; the two bytes C2 9B then mean
    // the one character U+009B.
    const std::uint16_t UTF8 = 0x0800;
    // The literals are split after \x9B because a hex escape takes every hex digit that follows;
    // unsplit, the digits of "31m" and "2J" would become part of it.
    const std::string archive = BuildZip({{"x\x1b]52;c;YQ==\a \x1b[31mred \xC2\x9B" "31mC1.txt", "one", 8, UTF8},
                                          {"bad \x1b[2J \xC2\x9B" "2J.pdf", "two", 8, UTF8}})
                                    .bytes;
    struct Expected {
        std::u16string fileName;
        std::u16string uri;
    };
    // One control character becomes one blank, so "bad", a blank, ESC and "[2J" give two blanks in
    // a row. In the address, U+009B takes two escapes, one for each UTF-8 byte, while ordinary
    // blanks and brackets stay as they are. The second run lower-cases the name's letters but
    // leaves the escapes' digits in capitals.
    const std::pair<std::uint32_t, std::vector<Expected>> runs[] = {
        {1 | ZIPConverter::OPTION_CASE_SENSITIVE,
         {{u"bad  [2J  2J.pdf", u"file:///share/Bundle.zip?bad %1B[2J %C2%9B2J.pdf"},
          {u"x ]52;c;YQ==   [31mred  31mC1.txt", u"file:///share/Bundle.zip?x%1B]52;c;YQ==%07 %1B[31mred %C2%9B31mC1.txt"}}},
        {1,
         {{u"bad  [2j  2j.pdf", u"file:///share/Bundle.zip?bad %1B[2j %C2%9B2j.pdf"},
          {u"x ]52;c;yq==   [31mred  31mc1.txt", u"file:///share/Bundle.zip?x%1B]52;c;yq==%07 %1B[31mred %C2%9B31mc1.txt"}}},
    };
    for (const auto& [options, expected] : runs) {
        SCOPED_TRACE(options);
        ZipRun run(archive, options);
        run.Run();
        const std::vector<Attached> attached = Attachments(run.device);
        ASSERT_EQ(attached.size(), expected.size());
        for (std::size_t i = 0; i < attached.size(); ++i) {
            EXPECT_EQ(attached[i].fileName, expected[i].fileName);
            EXPECT_EQ(attached[i].uri, expected[i].uri);
            // "bad" sorts before "x", so the archive's second entry is the first attachment.
            EXPECT_EQ(Inflate(attached[i].data), i == 0 ? "two" : "one");
            // Checks title and address unit by unit, so a control character fails the test even if
            // an expected string above were to contain it.
            for (const std::u16string* text : {&attached[i].fileName, &attached[i].uri})
                for (const char16_t unit : *text)
                    EXPECT_FALSE(Platform::IsControlCharacter(unit)) << static_cast<unsigned>(unit);
        }
    }
}

// Two kinds of empty are kept apart: no bytes give no document at all, not even a start, while a
// valid archive without members gives a start and an end.
TEST(ZIPConverter, AnEmptyInputSendsNothing)
{
    ZipRun run("");
    run.Run();
    EXPECT_TRUE(run.device.events.empty());
    EXPECT_TRUE(Attachments(run.device).empty());
    // An archive without members is a document of no text.
    ZipRun empty(BuildZip({}).bytes);
    empty.Run();
    EXPECT_EQ(empty.device.events, (std::vector<std::string>{"start", "end"}));
}

TEST(ZIPConverter, ProgressMovesInStepsAboveOnePercent)
{
    std::vector<ZipEntry> entries;
    // Members of equal size make the arithmetic plain: each one is 1/300 of the progress.
    // Numbering from 1000 keeps all names the same length, so sorted order equals creation order.
    for (int i = 0; i < 300; ++i)
        entries.emplace_back("m" + std::to_string(1000 + i), Text(100, static_cast<unsigned>(i)), 0);
    ZipRun run(BuildZip(entries).bytes);
    run.Run();
    EXPECT_EQ(Attachments(run.device).size(), 300u);
    const std::vector<double>& reports = run.conversion.entry->reports;
    // The pipeline's 0.0 and 1.0 around the converter's own reports.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0.0);
    EXPECT_EQ(reports.back(), 1.0);
    // Drops the first and last report; the size check above guarantees that this range is valid.
    const std::vector<double> own(reports.begin() + 1, reports.end() - 1);
    // 3 or 4 members of 300 make a step above 1 % (3 / 300 is 1 % give or
    // take the rounding).
    EXPECT_GE(own.size(), 75u);
    // The bounds are 300 / 4 = 75 reports, if each step takes four members, and 300 / 3 = 100, if
    // each takes three.
    EXPECT_LE(own.size(), 100u);
    double last = 0.0;
    for (const double report : own) {
        // The distance is measured from the last value reported, not from the last member
        // finished, and must be strictly above the step.
        EXPECT_GT(report - last, ZIPConverter::PROGRESS_STEP);
        last = report;
    }
    // The last members may not add a whole step: the pipeline reports 1.0.
    EXPECT_GT(last, 0.98);

    // Members that are all empty never report: 0 / 0 is no step.
    std::vector<ZipEntry> empties;
    // With a total size of zero there is no share to compute, so only the pipeline's two reports
    // may appear, though all five members are still attached.
    for (int i = 0; i < 5; ++i)
        empties.emplace_back("e" + std::to_string(i), "", 0);
    ZipRun none(BuildZip(empties).bytes);
    none.Run();
    EXPECT_EQ(Attachments(none.device).size(), 5u);
    EXPECT_EQ(none.conversion.entry->reports, (std::vector<double>{0.0, 1.0}));
}

// The converter turns the reader's errors into the framework's exceptions, which carry no text.
// What was attached before the failing member stays with the device.
TEST(ZIPConverter, ReaderErrorsBecomeTheFrameworksWithTheMembersBeforeThemAttached)
{
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* expected;
        std::size_t attached;
    };
    // The last value sets flag bit 0, which marks a ZIP entry as encrypted; the data itself need
    // not be encrypted for that.
    ZipEntry encrypted{"b.txt", "secret", 0, 1};
    // Method 12 is bzip2 in the ZIP format. The data is never decoded, so it need not be a real
    // bzip2 stream.
    ZipEntry unknownMethod{"b.bin", "bzip2 data", 12};
    ZipEntry badCrc{"b.txt", "damaged"};
    // A stated checksum that does not match the content makes the member damaged although its data
    // inflates.
    badCrc.crc = 1234;
    // The good member "a.txt" sorts before each faulty "b" member, so it is reached first. It is
    // attached in the two cases that fail at a member, but not when opening the archive fails.
    const Case cases[] = {
        {"an encrypted member fails when the archive opens", {{"a.txt", "fine"}, encrypted}, "encrypted", 0},
        {"an unknown method fails at its member", {{"a.txt", "fine"}, unknownMethod}, "unsupported", 1},
        {"a damaged member fails at its member", {{"a.txt", "fine"}, badCrc}, "corrupted", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ZipRun run(BuildZip(test.entries).bytes);
        // Stays empty if nothing is thrown, which then differs from every expected kind; an
        // exception of another type leaves the loop and fails the test.
        std::string caught;
        try {
            run.Run();
        } catch (const ZorvoConvertersNS::EncryptedDocumentException& error) {
            caught = "encrypted";
            EXPECT_TRUE(error.What().empty());
        } catch (const ZorvoConvertersNS::UnsupportedVersionException& error) {
            caught = "unsupported";
            EXPECT_TRUE(error.What().empty());
        } catch (const ZorvoConvertersNS::CorruptedDocumentException& error) {
            caught = "corrupted";
            EXPECT_TRUE(error.What().empty());
        }
        EXPECT_EQ(caught, test.expected);
        EXPECT_EQ(Attachments(run.device).size(), test.attached);
        // Started, never ended.
        EXPECT_EQ(run.device.events.front(), "start");
        EXPECT_NE(run.device.events.back(), "end");
    }

    // An archive cut before its end record is no archive.
    const std::string whole = SampleArchive();
    // The cuts fall inside the first member's header, in the middle, and near the end. A ZIP end
    // record without a comment takes 22 bytes, so removing 30 takes it and 8 bytes before it.
    for (const std::size_t keep : {std::size_t(10), whole.size() / 2, whole.size() - 30}) {
        ZipRun run(whole.substr(0, keep));
        EXPECT_THROW(run.Run(), ZorvoConvertersNS::CorruptedDocumentException) << keep;
    }
}

// The attachment allowance of the document information: each member is
// taken from it before it inflates, the first past a bound ends the
// attachments (every name is still listed) and the bound is recorded; the
// document ends normally.
TEST(ZIPConverter, TheAllowanceEndsTheAttachmentsAtTheFirstMemberPastABound)
{
    using Allowance = ZorvoConvertersNS::AttachmentAllowance;
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.emplace_back("m" + std::to_string(i), Text(1000, static_cast<unsigned>(i + 1)));
    // Declares more than the default allowance lets a crawled document
    // inflate in all; never inflated.
    ZipEntry bomb{"m6", "tiny", 0};
    // Only the declared size is raised, to 1342177280 bytes (1.25 GiB), while the data stays four
    // bytes long. The allowance must therefore be charged with the declared size.
    bomb.size = 0x50000000;
    entries.push_back(bomb);
    // This small member would fit into the remaining allowance, so its absence shows that a
    // reached bound ends the attachments rather than skipping one member.
    entries.emplace_back("m7", "after the bomb");
    const std::string archive = BuildZip(entries).bytes;

    struct Case {
        const char* what;
        Allowance allowance;
        std::size_t attached;
        Allowance::Bound reached;
    };
    const Allowance defaults;
    // The allowances list depth, count and bytes. With 2500 bytes, two members leave 500, too few
    // for the third one's 1000, so two are attached. In the last case the bytes are one short of
    // the bomb's size even before the six members take 6000 of them.
    const Case cases[] = {
        {"the default allowance stops at the bomb", defaults, 6, Allowance::BYTES_BOUND},
        {"three attachments left", {10, 3, defaults.Bytes}, 3, Allowance::COUNT_BOUND},
        {"bytes for two and a half members", {10, 100, 2500}, 2, Allowance::BYTES_BOUND},
        {"no level left below the archive", {0, 100, defaults.Bytes}, 0, Allowance::DEPTH_BOUND},
        {"room for all but the bomb's declared size", {1, 8, 0x50000000 - 1}, 6, Allowance::BYTES_BOUND},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ZipRun run(archive);
        // Must be set before Run, as the converter draws on the allowance in the device's document
        // information.
        run.device.GetDocumentInfo()->Attachments() = test.allowance;
        run.Run();
        EXPECT_EQ(run.device.events.back(), "end");
        EXPECT_EQ(run.Lines().size(), entries.size());
        const std::vector<Attached> attached = Attachments(run.device);
        ASSERT_EQ(attached.size(), test.attached);
        // Member m0 was made with seed 1, hence i + 1. Comparing contents shows that the first
        // members were attached and none in between was left out.
        for (std::size_t i = 0; i < attached.size(); ++i)
            EXPECT_EQ(Inflate(attached[i].data), Text(1000, static_cast<unsigned>(i + 1))) << i;
        const Allowance& left = run.device.GetDocumentInfo()->Attachments();
        EXPECT_EQ(left.Reached, test.reached);
        // The refused member takes nothing: count and bytes fall only by what was attached. In the
        // 2500-byte case, 98 attachments and 500 bytes remain.
        EXPECT_EQ(left.Count, test.allowance.Count - test.attached);
        EXPECT_EQ(left.Bytes, test.allowance.Bytes - 1000 * test.attached);
    }

    // Room for everything: every member attached, no bound reached.
    ZipRun whole(BuildZip({{"a", "1"}, {"b", ""}}).bytes);
    whole.Run();
    EXPECT_EQ(Attachments(whole.device).size(), 2u);
    EXPECT_EQ(whole.device.GetDocumentInfo()->Attachments().Reached, Allowance::NO_BOUND);
    // The empty member "b" uses up one attachment as well, although it takes no bytes.
    EXPECT_EQ(whole.device.GetDocumentInfo()->Attachments().Count, Allowance::DEFAULT_COUNT - 2);
}

TEST(ZIPConverter, StopAndFullDeviceEndTheConversionAsThePipelineSays)
{
    // Each member is 0.5 % of the total, so a step above 1 % is reached after two or three of
    // them, long before the archive ends.
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.emplace_back("m" + std::to_string(1000 + i), Text(1000, static_cast<unsigned>(i)));
    const std::string archive = BuildZip(entries).bytes;

    // Raised at the first report: the input refuses the next read.
    ZipRun stopped(archive);
    // The pipeline's opening report of 0.0 is passed over; raising the flag there would end the
    // run before any member was attached.
    stopped.conversion.entry->onProgress = [&](double progress) {
        if (progress > 0.0)
            stopped.conversion.stop = true;
    };
    EXPECT_THROW(stopped.Run(), ZorvoConvertersNS::StopException);
    // At least one member precedes the first report, and fewer than ten of 200 show that the stop
    // took effect soon after it.
    const std::size_t attached = Attachments(stopped.device).size();
    EXPECT_GE(attached, 1u);
    EXPECT_LT(attached, 10u);

    // A device full after a few names ends the document with what it holds.
    ZipRun full(archive, 1, false, 64);
    // Unlike a stop, a full device is not an error for the caller: Run returns normally and the
    // document gets its end. The attachments cease early too.
    full.Run();
    EXPECT_EQ(full.device.events.back(), "end");
    EXPECT_LT(Attachments(full.device).size(), 10u);
}

TEST(ZIPConverter, TheFactoryMakesTheZIPAndVisioConverters)
{
    using namespace ZorvoConvertersNS;
    const Vorsk::SmartPtr<ConvertersFactory> factory(new ConvertersFactory("/tmp/kyto-tests", nullptr));
    const struct {
        CONVERTER_TYPE_ENUM type;
        const char16_t* fileType;
        VorskDetection::DocumentTypes detected;
    } made[] = {{CONVERTER_TYPE_ZIP, u"zip", VorskDetection::DOC_ZIP},
                {CONVERTER_TYPE_VSD, u"vsd", VorskDetection::DOC_VISIO}};
    // Asks the factory both ways, by converter type and by detected document type, and expects the
    // same converter from each.
    for (const auto& expected : made) {
        const auto converter = factory->CreateConverter(expected.type);
        ASSERT_FALSE(converter.IsNull()) << expected.type;
        EXPECT_EQ(converter->FileType(), expected.fileType);
        // The folder given to the factory must reach the converters it makes.
        EXPECT_EQ(converter->TemporaryPath(), "/tmp/kyto-tests");
        // Neither has text worth analysing: only the input's wrappers and the script.
        EXPECT_FALSE(converter->SummaryStep() || converter->LanguageDetection() || converter->ExcerptStep() ||
                     converter->ShingleExtraction());
        EXPECT_TRUE(converter->InputDecompression() && converter->InterruptibleInput() &&
                    converter->PostConversionStep());
        EXPECT_EQ(factory->CreateConverter(expected.detected)->ConverterType(), expected.type);
    }
}

// An archive whose members Info-ZIP stored uncompressed (zip -0), a workbook
// among them: the factory's detection finds an archive, not the workbook's
// compound document, and the workbook comes out as a member.
TEST(ZIPConverter, AnArchiveOfStoredMembersIsDetectedAsAnArchive)
{
    using namespace ZorvoConvertersNS;
    const std::string archive = Vorsk::Testing::ReadFile(ZORVO_ZIP_TEST_DATA "/stored-members.zip");
    const std::string workbook = Vorsk::Testing::ReadFile(ZORVO_OFFICE_TEST_DATA "/formats.xls");
    // Empty contents would make the comparisons below meaningless, so the test ends here if either
    // file yields no bytes.
    ASSERT_FALSE(archive.empty());
    ASSERT_FALSE(workbook.empty());
    const Vorsk::SmartPtr<ConvertersFactory> factory(new ConvertersFactory("/tmp", nullptr));
    ZipRun run(archive);
    bool usedCopy = false;
    // Detection works on the same input object that Run reads afterwards, so it must leave that
    // input usable from its beginning. Run uses the ZipRun's own converter; the one made here only
    // shows what was detected.
    const auto converter = factory->CreateConverter(run.conversion.input, false, nullptr, usedCopy);
    ASSERT_FALSE(converter.IsNull());
    ASSERT_EQ(converter->ConverterType(), CONVERTER_TYPE_ZIP);
    run.Run();
    EXPECT_EQ(run.Lines(), (std::vector<std::u16string>{u"formats.xls", u"notes.txt"}));
    const std::vector<Attached> attached = Attachments(run.device);
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[0].fileName, u"formats.xls");
    EXPECT_EQ(Inflate(attached[0].data), workbook);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(Inflate(attached[1].data).rfind("Stored members:", 0), 0u);
}

// ---- Real archives beside Info-ZIP ----------------------------------------------------------

bool HaveInfoZip()
{
    return std::filesystem::exists("/usr/bin/unzip") && std::filesystem::exists("/usr/bin/zip");
}

// Single quotes keep blanks and shell characters in a path literal. The path must not contain a
// single quote itself, since that would end the quoting.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

TEST(ZIPConverter, EveryPythonWheelListsAndInflatesAsUnzipDoes)
{
    const std::filesystem::path wheels = "/usr/share/python-wheels";
    if (!HaveInfoZip() || !std::filesystem::is_directory(wheels))
        GTEST_SKIP() << "needs unzip and python3-pip-whl";
    Vorsk::Testing::ScratchDirectory scratch;
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(wheels)) {
        if (entry.path().extension() != ".whl")
            continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        // unzip prints names as stored, so the case-sensitive option is needed for the names to
        // match.
        ZipRun run(Vorsk::Testing::ReadFile(path), 1 | ZIPConverter::OPTION_CASE_SENSITIVE);
        run.Run();
        // Keyed by name because the converter delivers sorted names and unzip uses archive order.
        // The values are still zlib streams.
        std::map<std::string, std::string> ours;
        for (const Attached& item : Attachments(run.device))
            ours[Platform::NarrowToUtf8(item.fileName)] = item.data;

        // unzip's names in archive order, folders aside, and all the
        // members' bytes in that order.
        const std::string listing = Vorsk::Testing::CommandOutput("unzip -Z1 " + Quoted(path));
        std::vector<std::string> names;
        std::size_t start = 0;
        while (start < listing.size()) {
            const std::size_t end = listing.find('\n', start);
            // If the last line has no line feed, `end` is npos and the huge length is cut to the
            // rest of the listing; the next line then ends the loop.
            const std::string name = listing.substr(start, end - start);
            start = end == std::string::npos ? listing.size() : end + 1;
            if (!name.empty() && name.back() != '/')
                names.push_back(name);
        }
        // Equal counts together with the lookup of each name below show that both sides have the
        // same members, with none extra on ours.
        ASSERT_EQ(names.size(), ours.size());
        std::string concatenated;
        for (const std::string& name : names) {
            ASSERT_EQ(ours.count(name), 1u) << name;
            const std::string& data = ours[name];
            // Empty members have no stream to inflate and add nothing to unzip's output either.
            if (!data.empty())
                concatenated += Inflate(data);
        }
        // Through a file: the members' bytes hold NULs.
        Vorsk::Testing::CommandOutput("unzip -p " + Quoted(path) + " > " + Quoted(scratch.File("peer")));
        const std::string peer = Vorsk::Testing::ReadFile(scratch.File("peer"));
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes instead of the
        // binary contents.
        EXPECT_TRUE(concatenated == peer) << concatenated.size() << " bytes, unzip -p " << peer.size();
        EXPECT_EQ(run.Lines().size(), names.size());
        ++checked;
    }
    // A folder without wheels is reported as skipped, so the test does not pass without having
    // compared anything.
    if (checked == 0)
        GTEST_SKIP() << "no wheel found";
}

TEST(ZIPConverter, ArchivesInfoZipCannotShareGiveTheTranslatedErrors)
{
    if (!HaveInfoZip())
        GTEST_SKIP() << "needs zip and unzip";
    Vorsk::Testing::ScratchDirectory scratch;
    scratch.Create("notes.txt", Text(50000, 3));
    scratch.Create("more.txt", Text(20000, 5));
    // Changing into the folder first makes zip store bare names and write the archives beside the
    // inputs.
    const std::string in = "cd " + Quoted(scratch.Path()) + " && ";
    Vorsk::Testing::CommandOutput(in + "zip -q -P secret encrypted.zip notes.txt more.txt");
    Vorsk::Testing::CommandOutput(in + "zip -q -Z bzip2 bzip2.zip notes.txt");
    Vorsk::Testing::CommandOutput(in + "zip -q plain.zip notes.txt more.txt");

    ZipRun encrypted(Vorsk::Testing::ReadFile(scratch.File("encrypted.zip")));
    EXPECT_THROW(encrypted.Run(), ZorvoConvertersNS::EncryptedDocumentException);

    const std::string bzip2 = Vorsk::Testing::ReadFile(scratch.File("bzip2.zip"));
    // Without this check a failed zip command could go unnoticed until the conversion, where an
    // empty input throws nothing.
    ASSERT_FALSE(bzip2.empty());
    ZipRun unsupported(bzip2);
    EXPECT_THROW(unsupported.Run(), ZorvoConvertersNS::UnsupportedVersionException);

    const std::string plain = Vorsk::Testing::ReadFile(scratch.File("plain.zip"));
    // Keeps the cut of 40 bytes and the altered offsets 100 to 139 inside the archive.
    ASSERT_GT(plain.size(), 200u);
    ZipRun cut(plain.substr(0, plain.size() - 40));
    EXPECT_THROW(cut.Run(), ZorvoConvertersNS::CorruptedDocumentException);
    // Bytes of the first member's deflated data turned over: its CRC fails.
    std::string damaged = plain;
    // Inverting every bit guarantees that each of the 40 bytes changes. The central directory at
    // the end stays intact, so the archive still opens and the failure comes from the member.
    for (std::size_t i = 100; i < 140; ++i)
        damaged[i] = static_cast<char>(~damaged[i]);
    ZipRun bad(damaged);
    EXPECT_THROW(bad.Run(), ZorvoConvertersNS::CorruptedDocumentException);
}

} // namespace ZIPConverterTesting
