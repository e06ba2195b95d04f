// The PowerPoint converter: the text atoms of the document stream in
// stream order, master text left out, encryption, missing and cut
// streams, nesting, and the presentations LibreOffice wrote.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "XlsPptTestDevice.h"
#include "XlsPptTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoPPTConverter.h>

#include "OLETestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PPTConverterTesting {

using namespace ZorvoConverters::Testing;
using VorskFile::Testing::U16;
using VorskFile::Testing::U32;
using ZorvoConvertersNS::PPTConverter;
namespace fs = std::filesystem;

// Record types the tests name. Text is expected from the document, slide and notes containers,
// while the same kind of atom inside MAIN_MASTER must stay out of the output.
constexpr std::uint16_t DOCUMENT = 0x03E8;
constexpr std::uint16_t SLIDE = 0x03EE;
constexpr std::uint16_t NOTES = 0x03F0;
constexpr std::uint16_t MAIN_MASTER = 0x03F8;
constexpr std::uint16_t SLIDE_LIST = 0x0FF0;
constexpr std::uint16_t TEXT_HEADER = 0x0F9F;

// A record is an 8-byte header and its body: version and instance in 2 bytes, type in 2, body size
// in 4. The instance sits above the low four bits, which stay 0 here and so mark the record as an
// atom. Chars(u"first") is thus 8 + 10 = 18 bytes, a sum the cut and offset tests rely on.
std::string Atom(std::uint16_t type, const std::string& body, std::uint16_t instance = 0)
{
    return U16(static_cast<std::uint16_t>(instance << 4)) + U16(type) + U32(static_cast<std::uint32_t>(body.size())) +
           body;
}

// The low four bits of the first field are 0xF, which marks a record whose body is itself a row of
// records. The size counts the children with their headers but not the container's own 8 bytes.
std::string Container(std::uint16_t type, const std::string& children)
{
    return U16(0x000F) + U16(type) + U32(static_cast<std::uint32_t>(children.size())) + children;
}

// Text as UTF-16, two bytes a character, so the body size is twice the length of the text.
std::string Chars(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text)
        bytes += U16(unit);
    return Atom(0x0FA0, bytes);
}

// Text with one byte a character. The byte 0xE9 must come out as é, so the converter has to widen
// these bytes rather than take them for UTF-8.
std::string Bytes(const std::string& latin1)
{
    return Atom(0x0FA8, latin1);
}

// The body is 4 + 4 + 4 + 4 × 2 = 20 bytes, the same number its first field holds. The token tells
// plain from encrypted presentations, and currentEdit is the offset in the document stream of the
// newest user edit, where the chain of saves starts.
std::string CurrentUser(std::uint32_t token, std::uint32_t currentEdit = 0)
{
    return Atom(0x0FF6, U32(20) + U32(token) + U32(currentEdit) + U16(0) + U16(3) + U16(0) + U16(0));
}

// Wraps a document stream in a compound document. The default token is the one of an unencrypted
// file, and the default currentEdit of 0 points at no user edit, so tests that leave it out get
// the text of every record. With withStream false the document stream is absent, not empty.
std::string Document(const std::string& stream, std::uint32_t token = 0xE391C05F, bool withStream = true,
                     std::uint32_t currentEdit = 0)
{
    using W = VorskFile::Testing::PropertySetWriter;
    VorskFile::Testing::CompoundDocumentWriter writer;
    writer.AddStream(u"Current User", CurrentUser(token, currentEdit));
    if (withStream)
        writer.AddStream(u"PowerPoint Document", stream);
    // Property 2 is the title, which reaches the document information from this stream and not
    // from the slides.
    writer.AddStream(u"\x05SummaryInformation", W::Build({{W::SummaryId(), {{2, W::LpStr("Launch Deck")}}}}));
    return writer.Build();
}

// One conversion with its own output. The members must stay in this order: the device is built on
// the output and the conversion on the device, and members are constructed in the order of their
// declaration.
struct PptRun {
    explicit PptRun(const std::string& bytes, bool compressed = false)
        : device(output), conversion(device, compressed ? Deflated(bytes) : bytes)
    {
        conversion.uri = u"file:///decks/launch.ppt";
        conversion.compressed = compressed;
    }
    Vorsk::ByteStreamBuf output;
    StructureDevice device;
    Conversion conversion;
};

std::string Presentation()
{
    // The 0x0FA1 atom sits between two text atoms and holds printable bytes, so a converter that
    // took it for text would show ten letters s. The \r and the \x0B both have to become line
    // breaks.
    const std::string list = Container(SLIDE_LIST, Atom(TEXT_HEADER, U32(0)) + Chars(u"Title one\rsecond paragraph") +
                                                       Atom(0x0FA1, std::string(10, 's')) +
                                                       Bytes("caf\xE9\x0Bline"));
    const std::string master = Container(MAIN_MASTER, Chars(u"Click to edit the title"));
    // The slide's text lies one container deeper than its SLIDE record, so it is found only by
    // descending into 0xF000.
    const std::string slide = Container(SLIDE, Container(0xF000, Bytes("shape text")));
    const std::string notes = Container(NOTES, Chars(u"Speaker note"));
    // The master comes before the slide and the notes, so skipping it must not end the walk. The
    // filler atoms in the document and at the end hold letters that would show up if they were
    // read as text.
    return Container(DOCUMENT, list + Atom(0x03E9, std::string(40, 'd'))) + master + slide + notes +
           Atom(0x0FF5, std::string(28, 'u'));
}

TEST(PPTConverter, TextAtomsInStreamOrderWithoutTheMasters)
{
    const PPTConverter converter("");
    // The compressed round feeds the same document deflated, and the results must not differ.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        PptRun run(Document(Presentation()), compressed);
        run.conversion.Run(converter);
        EXPECT_EQ(run.device.documentClasses, "powerPointDocument");
        EXPECT_TRUE(run.device.ended);
        // Each text atom gives one string with a line break added at its end. The three strings of
        // the other atoms and the master's "Click to edit the title" are missing.
        EXPECT_EQ(run.device.strings, (std::vector<std::u16string>{u"Title one\nsecond paragraph\n", u"café\nline\n",
                                                                    u"shape text\n", u"Speaker note\n"}));
        EXPECT_EQ(run.device.GetDocumentInfo()->Title(), u"Launch Deck");
        EXPECT_EQ(run.device.GetDocumentInfo()->FileType(), u"ppt");
    }
}

// A persist directory: one run of objects from `first`, at `offsets`.
std::string PersistDirectory(std::uint32_t first, const std::vector<std::uint32_t>& offsets)
{
    // The first number of the run takes the low 20 bits and the count the bits above. For first 1
    // and three offsets this is 1 | 3 << 20 = 0x300001, followed by 12 bytes of offsets.
    std::string body = U32(first | static_cast<std::uint32_t>(offsets.size()) << 20);
    for (const std::uint32_t offset : offsets)
        body += U32(offset);
    return Atom(0x1772, body);
}

std::string UserEdit(std::uint32_t previous, std::uint32_t directory)
{
    // The fields before `previous` take 4 + 2 + 1 + 1 = 8 bytes, so it starts 16 bytes into the
    // record, header included. The loop test below patches it there. A previous of 0 ends the
    // chain.
    return Atom(0x0FF5, U32(256) + U16(0) + '\0' + '\3' + U32(previous) + U32(directory) + U32(1) + U32(4) +
                            U16(1) + U16(0));
}

// A presentation saved, then fast-saved twice: each save appends the
// slides it changed and a directory of them; the older versions stay.
struct SavedTwice {
    std::string stream;
    // Offset of the newest user edit, to be handed to Document as currentEdit.
    std::uint32_t lastEdit = 0;
};

SavedTwice FastSavedPresentation()
{
    SavedTwice saved;
    std::string& s = saved.stream;
    // Gives the position of the next record, so it has to be called before that record is
    // appended. The document takes 8 + 8 + 12 + 34 = 62 bytes, which puts slide1 at 62.
    const auto offset = [&s] { return static_cast<std::uint32_t>(s.size()); };
    const std::uint32_t document = offset();
    s += Container(DOCUMENT, Container(SLIDE_LIST, Atom(TEXT_HEADER, U32(0)) + Chars(u"Search server")));
    const std::uint32_t slide1 = offset();
    s += Container(SLIDE, Container(0xF000, Bytes("first draft of the slide")));
    const std::uint32_t notes = offset();
    s += Container(NOTES, Chars(u"Speaker note kept"));
    const std::uint32_t directory1 = offset();
    // Numbers the objects from 1: document 1, slide 2, notes 3.
    s += PersistDirectory(1, {document, slide1, notes});
    const std::uint32_t edit1 = offset();
    s += UserEdit(0, directory1);
    // The slide changed: its new version, named by the second directory.
    const std::uint32_t slide2 = offset();
    s += Container(SLIDE, Container(0xF000, Bytes("second draft of the slide")));
    const std::uint32_t directory2 = offset();
    // Names object 2 again, so this offset takes the place of slide1 when the chain is read from
    // the newest edit back. The document and the notes are still known only from the first
    // directory.
    s += PersistDirectory(2, {slide2});
    const std::uint32_t edit2 = offset();
    s += UserEdit(edit1, directory2);
    const std::uint32_t slide3 = offset();
    s += Container(SLIDE, Container(0xF000, Bytes("final slide")));
    const std::uint32_t directory3 = offset();
    s += PersistDirectory(2, {slide3});
    saved.lastEdit = offset();
    s += UserEdit(edit2, directory3);
    return saved;
}

TEST(PPTConverter, OnlyTheLastSavedVersionIsText)
{
    const SavedTwice saved = FastSavedPresentation();
    const PPTConverter converter("");
    PptRun run(Document(saved.stream, 0xE391C05F, true, saved.lastEdit));
    run.conversion.Run(converter);
    // The document and the notes come from the oldest directory and the slide from the newest. The
    // order is that of the stream, so the slide follows the notes although its number is lower.
    EXPECT_EQ(run.device.strings,
              (std::vector<std::u16string>{u"Search server\n", u"Speaker note kept\n", u"final slide\n"}));

    // A chain that cannot be read (an edit that is none, a loop): every
    // record of the stream is text.
    for (const std::uint32_t edit : {0u, saved.lastEdit + 1, static_cast<std::uint32_t>(saved.stream.size())}) {
        SCOPED_TRACE(edit);
        PptRun all(Document(saved.stream, 0xE391C05F, true, edit));
        all.conversion.Run(converter);
        // Five strings are the title, the note and all three versions of the slide.
        EXPECT_EQ(all.device.strings.size(), 5u);
    }
    // Makes the newest edit name itself as its predecessor. Following it without a check would
    // never end.
    std::string looped = saved.stream;
    const std::size_t previous = saved.lastEdit + 8 + 8;
    looped.replace(previous, 4, U32(saved.lastEdit));
    PptRun loop(Document(looped, 0xE391C05F, true, saved.lastEdit));
    loop.conversion.Run(converter);
    EXPECT_EQ(loop.device.strings.size(), 5u);
}

TEST(PPTConverter, EncryptionMissingStreamsAndNoCompoundDocument)
{
    // This stream is stored with the plain header token, so only the 0x2F14 container can give the
    // encryption away.
    const std::string encryptedStream = Container(DOCUMENT, std::string(64, '\x5A')) +
                                        Container(0x2F14, Atom(0x2F15, std::string(40, 'c')));
    const struct {
        const char* what;
        std::string bytes;
        const char* caught;
    } cases[] = {
        {"plain text", std::string(3000, 'x'), "unsupported"},
        {"the encrypted header token", Document(Presentation(), 0xF3D1C4DF), "encrypted"},
        {"an encryption container", Document(encryptedStream), "encrypted"},
        {"no document stream", Document("", 0xE391C05F, false), "corrupted"},
    };
    const PPTConverter converter("");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        PptRun run(test.bytes);
        EXPECT_EQ(FailureKind(run.conversion, converter), test.caught);
        // The failure has to come before any output. The title is checked as well because Document
        // stores "Launch Deck" in each compound document here, and a refused one must not leave it
        // behind.
        EXPECT_FALSE(run.device.started);
        EXPECT_TRUE(run.device.GetDocumentInfo()->Title().empty());
    }
}

TEST(PPTConverter, ACutStreamGivesTheTextBeforeTheCut)
{
    // The sizes are 8 for the container's header, then 18, 20 and 13 for the atoms, 59 in all.
    // Keeping 58 cuts the last letter, 46 leaves only the first two atoms, and 29 ends 3 bytes
    // into the second. An incomplete atom gives no text at all, not its first part.
    const std::string whole = Container(DOCUMENT, Chars(u"first") + Chars(u"second") + Bytes("third"));
    const struct {
        std::size_t keep;
        std::vector<std::u16string> strings;
    } cases[] = {
        {whole.size(), {u"first\n", u"second\n", u"third\n"}},
        {whole.size() - 1, {u"first\n", u"second\n"}},         // inside the last atom
        {whole.size() - 5 - 8, {u"first\n", u"second\n"}},     // inside its header
        {8 + 8 + 10 + 3, {u"first\n"}},                        // inside the second atom
        {5, {}},                                               // inside the container's header
        {0, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.keep);
        PptRun run(Document(whole.substr(0, test.keep)));
        run.conversion.Run(PPTConverter(""));
        // A cut is not an error: the document is ended properly even when nothing could be read.
        EXPECT_TRUE(run.device.ended);
        EXPECT_EQ(run.device.strings, test.strings);
    }

    // An atom longer than its container ends the container; the records
    // after the container still count.
    const std::string overlong = U16(0x000F) + U16(SLIDE) + U32(20) + U16(0) + U16(0x0FA8) + U32(100) + "abcdefghijkl" +
                                 Bytes("after");
    // The container's 20 bytes are the atom's header of 8 and 12 letters, while the atom claims
    // 100. Reading on by the claimed size would swallow the "after" record.
    PptRun run(Document(overlong));
    run.conversion.Run(PPTConverter(""));
    EXPECT_EQ(run.device.strings, (std::vector<std::u16string>{u"after\n"}));
}

TEST(PPTConverter, NestingIsCappedAndOddBytesDropped)
{
    // Text 31 containers deep is read, 32 deep is not.
    const auto nested = [](std::uint32_t depth, const std::string& inner) {
        // Wraps from the inside out, so the text ends up below exactly `depth` containers.
        std::string bytes = inner;
        for (std::uint32_t i = 0; i < depth; ++i)
            bytes = Container(0x1000, bytes);
        return bytes;
    };
    // The last atom has 5 bytes: two whole UTF-16 units and one byte left over, which is dropped
    // to give "od". The length is passed explicitly because the literal contains zero bytes.
    const std::string stream = nested(PPTConverter::MAX_DEPTH - 1, Bytes("deep")) +
                               nested(PPTConverter::MAX_DEPTH, Bytes("too deep")) +
                               Atom(0x0FA0, std::string("o\0d\0d", 5));
    PptRun run(Document(stream));
    run.conversion.Run(PPTConverter(""));
    EXPECT_EQ(run.device.strings, (std::vector<std::u16string>{u"deep\n", u"od\n"}));
}

TEST(PPTConverter, ARaisedStopFlagEndsTheConversion)
{
    PptRun run(Document(Presentation()));
    // The flag is up before the run, so the exception has to come before the document is started.
    run.conversion.stop = true;
    EXPECT_THROW(run.conversion.Run(PPTConverter("")), ZorvoConvertersNS::StopException);
    EXPECT_FALSE(run.device.started);
}

// Every expected text appears, in order, in the converter's text.
void CheckSample(const fs::path& path)
{
    SCOPED_TRACE(path.string());
    const auto expected = ExpectedItems(ExpectedPath(path));
    // Without this check an empty list of expected items would let the sample pass untested. A
    // failed ASSERT leaves only this function, so the caller goes on with its next sample.
    ASSERT_FALSE(expected.empty());
    PptRun run(VorskFile::Testing::ReadTestDocument(path.string()));
    run.conversion.Run(PPTConverter(""));
    // The strings are joined first, so an item is found wherever the device split the text. The
    // line break added to the search makes sure the item ends its line.
    std::u16string all;
    for (const std::u16string& text : run.device.strings)
        all += text;
    for (const auto& [kind, text] : expected) {
        EXPECT_EQ(kind, "text");
        EXPECT_NE(all.find(text + u"\n"), std::u16string::npos) << Platform::NarrowToUtf8(text);
    }
}

TEST(PPTConverterSamples, CommittedPresentations)
{
    PptRun slides(VorskFile::Testing::ReadTestDocument(VORSK_FILE_TEST_DATA "/slides.ppt.gz"));
    slides.conversion.Run(PPTConverter(""));
    std::u16string all;
    for (const std::u16string& text : slides.device.strings)
        all += text;
    EXPECT_NE(all.find(u"Hello slides\n"), std::u16string::npos);
    EXPECT_EQ(slides.device.GetDocumentInfo()->Title(), u"Launch Slides");

    const std::vector<fs::path> samples = OfficeSamples(ZORVO_OFFICE_TEST_DATA, ".ppt");
    // An empty sample folder would otherwise pass with nothing checked.
    ASSERT_GE(samples.size(), 1u);
    for (const fs::path& sample : samples)
        CheckSample(sample);
}

TEST(PPTConverterSamples, WrittenByLibreOffice)
{
    if (!HasOfficeWriter())
        GTEST_SKIP() << "LibreOffice (libreoffice-impress-nogui) or python3 is not installed";
    const fs::path folder = WriteOfficeSamples("ppt");
    ASSERT_FALSE(folder.empty());
    const std::vector<fs::path> samples = OfficeSamples(folder, ".ppt");
    EXPECT_GE(samples.size(), 1u);
    for (const fs::path& sample : samples)
        CheckSample(sample);
    // Reached even if a sample failed, because the ASSERT in CheckSample returns only to the loop
    // above.
    fs::remove_all(folder);
}

} // namespace PPTConverterTesting
