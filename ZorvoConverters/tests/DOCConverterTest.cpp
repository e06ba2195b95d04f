// The Word converter: the committed documents' texts and properties,
// documents LibreOffice wrote from English, Greek, Russian and Japanese texts
// (tables, footnotes, headers, hyperlink fields), damaged and refused
// copies, and documents built here piece by piece for what LibreOffice does
// not write (compressed pieces, formatting runs before the piece table,
// nested fields, damaged pieces, long texts).

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "ConvertersTestSamples.h"
#include "ConvertersTestWords.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDOCConverter.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include "OLETestSupport.h"
#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskZipExtractor.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskOLEStorage.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace DOCConverterTesting {

using namespace ZorvoConverters::Testing;
namespace fs = std::filesystem;
using ZorvoConvertersNS::DOCConverter;
using VorskFile::Testing::PutU16;
using VorskFile::Testing::PutU32;

const fs::path SAMPLES = ZORVO_DOC_TEST_DATA;

class BareDOCConverter : public DOCConverter {
public:
    BareDOCConverter() : DOCConverter("") {}
    using DOCConverter::vConvert;
};

void DOC(const ZorvoConvertersNS::BaseConverter::ConvertParams& params)
{
    static const BareDOCConverter converter;
    converter.vConvert(params);
}

// A recording device that also keeps the document's classes and its whole text.
class WordDevice : public RecordingDevice {
public:
    explicit WordDevice(Vorsk::BinaryStreamBuf& output) : RecordingDevice(output) {}

    std::vector<std::string> classes;
    std::u16string text;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        classes = params.CSSClasses;
        RecordingDevice::vStartDocument(params);
    }
    void vWriteString(const ZorvoConvertersNS::ConverterString& string, const std::u16string& link) override
    {
        text += string.String();
        RecordingDevice::vWriteString(string, link);
    }
};

struct WordRun {
    explicit WordRun(const std::string& bytes, bool compressed = false)
        : device(output), conversion(device, compressed ? Deflated(bytes) : bytes)
    {
        conversion.uri = u"file:///docs/memo.doc";
        conversion.compressed = compressed;
    }
    // The converter's own conversion, outside the pipeline's analyses.
    const std::u16string& Text()
    {
        DOC(conversion.Params());
        return device.text;
    }
    Vorsk::ByteStreamBuf output;
    WordDevice device;
    Conversion conversion;
};

std::string Committed(const std::string& name)
{
    return VorskFile::Testing::ReadTestDocument(std::string(VORSK_FILE_TEST_DATA) + "/" + name);
}

// ---- Documents built here ----------------------------------------------------------

// One piece: Windows-1252 bytes (compressed) or UTF-16 text.
struct Piece {
    std::string bytes;
    bool compressed;
    std::uint32_t characters() const { return static_cast<std::uint32_t>(compressed ? bytes.size() : bytes.size() / 2); }
};

Piece Bytes(const std::string& bytes)
{
    return {bytes, true};
}

Piece Units(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return {bytes, false};
}

// A Word document: the FIB (Word 97's counts: 14 16-bit values, 22 32-bit
// values, 93 offset-length pairs) at the start of "WordDocument", each
// piece's bytes after it, and the CLX (`prc` then the piece table) at the
// start of "1Table".
struct WordDocumentBuilder {
    static constexpr std::size_t FIB_FLAGS = 10;
    static constexpr std::size_t FC_CLX = 32 + 2 + 28 + 2 + 88 + 2 + 33 * 8;
    static constexpr std::size_t TEXT_START = 1024;

    std::vector<Piece> pieces;
    std::uint16_t nFib = 0x00C1;
    std::uint16_t flags = 0x0200;
    std::string prc;
    // How many times the piece table lists the pieces over.
    std::uint32_t repeats = 1;
    // Changes made to the streams before they are stored.
    std::function<void(std::string& wordDocument, std::string& table)> damage;

    std::string Build() const
    {
        std::string word(TEXT_START, '\0');
        PutU16(word, 0, 0xA5EC);
        PutU16(word, 2, nFib);
        PutU16(word, FIB_FLAGS, flags);
        PutU16(word, 32, 14);
        PutU16(word, 34 + 28, 22);
        PutU16(word, 34 + 28 + 2 + 88, 93);
        std::string cps = VorskFile::Testing::U32(0);
        std::string pcds;
        std::uint32_t cp = 0;
        std::vector<std::uint32_t> offsets;
        for (const Piece& piece : pieces) {
            offsets.push_back(static_cast<std::uint32_t>(word.size()));
            word += piece.bytes;
        }
        for (std::uint32_t index = 0; index < repeats * pieces.size(); ++index) {
            const Piece& piece = pieces[index % pieces.size()];
            const std::uint32_t offset = offsets[index % pieces.size()];
            cp += piece.characters();
            cps += VorskFile::Testing::U32(cp);
            pcds += VorskFile::Testing::U16(0);
            pcds += VorskFile::Testing::U32(piece.compressed ? (offset * 2) | 0x40000000 : offset);
            pcds += VorskFile::Testing::U16(0);
        }
        const std::string plcPcd = cps + pcds;
        std::string table = prc + '\x02' + VorskFile::Testing::U32(static_cast<std::uint32_t>(plcPcd.size())) + plcPcd;
        PutU32(word, FC_CLX, 0);
        PutU32(word, FC_CLX + 4, static_cast<std::uint32_t>(table.size()));
        if (damage)
            damage(word, table);
        VorskFile::Testing::CompoundDocumentWriter writer;
        writer.AddStream(u"WordDocument", word);
        writer.AddStream((flags & 0x0200) != 0 ? u"1Table" : u"0Table", table);
        return writer.Build();
    }
};

std::u16string TextOf(const std::vector<Piece>& pieces)
{
    WordDocumentBuilder builder;
    builder.pieces = pieces;
    WordRun run(builder.Build());
    return run.Text();
}

// ---- The committed documents ---------------------------------------------------------

std::string XmlText(const std::string& xml)
{
    std::string text = std::regex_replace(xml, std::regex("<[^>]*>"), "");
    for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, entity.size(), character);
    }
    return text;
}

// The paragraphs, title and creator of an OpenDocument text's XML.
struct SourceText {
    std::vector<std::u16string> paragraphs;
    std::u16string title;
    std::u16string author;

    void Read(const std::string& xml)
    {
        const std::regex paragraph("<text:[ph][ >][\\s\\S]*?</text:[ph]>");
        for (auto match = std::sregex_iterator(xml.begin(), xml.end(), paragraph); match != std::sregex_iterator();
             ++match)
            paragraphs.push_back(Folded(Platform::WidenUtf8(XmlText(match->str()))));
        std::smatch found;
        if (std::regex_search(xml, found, std::regex("<dc:title>([^<]*)</dc:title>")))
            title = Platform::WidenUtf8(XmlText(found[1]));
        if (std::regex_search(xml, found, std::regex("<dc:creator>([^<]*)</dc:creator>")))
            author = Platform::WidenUtf8(XmlText(found[1]));
    }
};

SourceText Source(const std::string& name)
{
    const std::string bytes = ReadFile(fs::path(VORSK_FILE_TEST_DATA) / "sources" / name);
    SourceText source;
    if (name.ends_with(".fodt")) {
        source.Read(bytes);
        return source;
    }
    Vorsk::ByteStreamBuf archive(bytes);
    VorskCompression::ZipExtractor extractor(archive);
    for (const std::u16string member : {u"meta.xml", u"content.xml"}) {
        Vorsk::ByteStreamBuf xml;
        Vorsk::BinaryStream stream(xml);
        EXPECT_TRUE(extractor.ExtractFile(member, stream));
        source.Read(xml.Bytes());
    }
    return source;
}

TEST(DOCConverter, CommittedDocumentsGiveTheirSourcesTextTitleAndAuthor)
{
    const DOCConverter converter("");
    for (const auto& [document, source] :
         std::vector<std::pair<std::string, std::string>>{{"memo.doc", "memo.fodt"}, {"report.doc", "report.odt"}}) {
        SCOPED_TRACE(document);
        const SourceText expected = Source(source);
        ASSERT_FALSE(expected.paragraphs.empty());
        for (const bool compressed : {false, true}) {
            WordRun run(Committed(document), compressed);
            run.conversion.Run(converter);
            EXPECT_EQ(run.device.events.front(), "start");
            EXPECT_EQ(run.device.events.back(), "end");
            EXPECT_EQ(run.device.classes, std::vector<std::string>{ZorvoConvertersNS::HTMLStyleSheet::CSS_WORD_DOCUMENT});
            const std::u16string text = Folded(run.device.text);
            for (const std::u16string& paragraph : expected.paragraphs)
                EXPECT_NE(text.find(paragraph), std::u16string::npos) << Platform::NarrowToUtf8(paragraph);
            const auto& info = *run.device.GetDocumentInfo();
            EXPECT_EQ(info.Title(), expected.title);
            EXPECT_EQ(info.Author(), expected.author);
            EXPECT_EQ(info.FileType(), u"doc");
            const auto& reports = run.conversion.entry->reports;
            EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        }
    }
}

// ---- Documents LibreOffice wrote -------------------------------------------------

// Every paragraph, the title and the author, and no field instruction.
void CheckWordSamples(const fs::path& folder, std::size_t atLeast)
{
    const std::vector<fs::path> samples = Samples(folder, ".doc");
    EXPECT_GE(samples.size(), atLeast);
    for (const fs::path& sample : samples) {
        EXPECT_GT(CheckSample(sample, DOC), 8u);
        WordRun run(ReadFile(sample));
        EXPECT_EQ(run.Text().find(u"HYPERLINK"), std::u16string::npos) << sample;
        EXPECT_EQ(run.device.text.find(u'\x13'), std::u16string::npos) << sample;
    }
}

TEST(DOCConverterSamples, CommittedSamples)
{
    CheckWordSamples(SAMPLES, 4);
}

TEST(DOCConverterSamples, WrittenByLibreOffice)
{
    if (!HasProgram("soffice") || !HasProgram("groff") || !HasProgram("python3"))
        GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui), groff or python3 is not installed";
    char pattern[] = "/tmp/kyto-doc-samples-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const std::string command =
        "python3 '" + (SAMPLES / "make_doc_samples.py").string() + "' '" + folder.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    CheckWordSamples(folder, 7);
    fs::remove_all(folder);
}

// The words of antiword (an optional peer) on the committed samples: ours
// hold its text, less the line breaks it puts inside the words of wrapped
// table cells (Japanese has no spaces to break at).
TEST(DOCConverterSamples, WordsAgreeWithAntiword)
{
    if (!HasProgram("antiword"))
        GTEST_SKIP() << "antiword is not installed";
    // Words are runs of what the character type calls letters and digits:
    // Greek, Cyrillic and Japanese ones too, under a UTF-8 locale.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const fs::path& sample : Samples(SAMPLES, ".doc")) {
        SCOPED_TRACE(sample.filename().string());
        WordRun run(ReadFile(sample));
        const std::string peer =
            Vorsk::Testing::CommandOutput("antiword -m UTF-8.txt -w 0 '" + sample.string() + "' 2>/dev/null");
        ASSERT_FALSE(peer.empty());
        EXPECT_GE(WordF1(run.Text(), Platform::WidenUtf8(peer)), 0.95);
    }
    std::setlocale(LC_CTYPE, previous.c_str());
}

// ---- Refused and damaged documents -----------------------------------------------

// The committed memo rebuilt stream by stream; `change` may alter a stream
// or return false to leave it out.
std::string RebuiltMemo(const std::function<bool(const std::u16string& name, std::string& data)>& change)
{
    const std::string memo = Committed("memo.doc");
    VorskFile::MemoryBuffer buffer(memo.data(), static_cast<std::uint32_t>(memo.size()));
    const Vorsk::SmartPtr<VorskFile::OLE::Storage> root(new VorskFile::OLE::Storage("", buffer));
    EXPECT_TRUE(root->Storages().empty());
    VorskFile::Testing::CompoundDocumentWriter writer;
    for (const auto& item : root->Streams()) {
        Vorsk::ByteStreamBuf data;
        root->ReadStream(item.m_Index, data);
        std::string bytes = data.Bytes();
        if (change(item.m_Name, bytes))
            writer.AddStream(item.m_Name, bytes);
    }
    return writer.Build();
}

TEST(DOCConverter, RefusedAndDamagedCopiesGiveTheirExceptionsBeforeAnyEvent)
{
    using namespace ZorvoConvertersNS;
    const auto patchWord = [](std::size_t offset, std::uint16_t value) {
        return RebuiltMemo([offset, value](const std::u16string& name, std::string& data) {
            if (name == u"WordDocument")
                PutU16(data, offset, static_cast<std::uint16_t>(VorskFile::Testing::GetU32(data, offset) | value));
            return true;
        });
    };
    const auto version = RebuiltMemo([](const std::u16string& name, std::string& data) {
        if (name == u"WordDocument")
            PutU16(data, 2, 0x0065);
        return true;
    });
    const auto cutTable = RebuiltMemo([](const std::u16string& name, std::string& data) {
        if (name == u"1Table" || name == u"0Table")
            data.resize(data.size() / 4);
        return true;
    });
    const auto noWordDocument = RebuiltMemo([](const std::u16string& name, std::string&) {
        return name != u"WordDocument";
    });
    const auto noIdentifier = RebuiltMemo([](const std::u16string& name, std::string& data) {
        if (name == u"WordDocument")
            PutU16(data, 0, 0xA5DC);
        return true;
    });
    const auto expect = [](const std::string& bytes, const std::function<void(WordRun&)>& run) {
        for (const bool compressed : {false, true}) {
            WordRun word(bytes, compressed);
            run(word);
            EXPECT_TRUE(word.device.events.empty());
            EXPECT_TRUE(word.device.text.empty());
        }
    };
    const DOCConverter converter("");
    // The rebuilt memo itself reads.
    {
        WordRun run(RebuiltMemo([](const std::u16string&, std::string&) { return true; }));
        EXPECT_NE(run.Text().find(u"Hello compound world."), std::u16string::npos);
    }
    expect(patchWord(WordDocumentBuilder::FIB_FLAGS, 0x0100),
           [&](WordRun& run) { EXPECT_THROW(run.conversion.Run(converter), EncryptedDocumentException); });
    expect(patchWord(WordDocumentBuilder::FIB_FLAGS, 0x8000),
           [&](WordRun& run) { EXPECT_THROW(run.conversion.Run(converter), EncryptedDocumentException); });
    expect(version, [&](WordRun& run) { EXPECT_THROW(run.conversion.Run(converter), UnsupportedVersionException); });
    expect(cutTable, [&](WordRun& run) { EXPECT_THROW(run.conversion.Run(converter), CorruptedDocumentException); });
    expect(noWordDocument,
           [&](WordRun& run) { EXPECT_THROW(run.conversion.Run(converter), CorruptedDocumentException); });
    expect(noIdentifier,
           [&](WordRun& run) { EXPECT_THROW(run.conversion.Run(converter), CorruptedDocumentException); });
    // No compound document at all.
    expect("Plain text, not a compound document, but long enough to be read as one would be read." +
               std::string(600, ' '),
           [&](WordRun& run) { EXPECT_THROW(run.conversion.Run(converter), UnsupportedVersionException); });
}

TEST(DOCConverter, DamagedFIBAndPieceTablesAreCorrupted)
{
    using ZorvoConvertersNS::CorruptedDocumentException;
    const std::vector<std::pair<const char*, std::function<void(std::string&, std::string&)>>> damages = {
        {"CLX past the table stream", [](std::string& word, std::string&) {
             PutU32(word, WordDocumentBuilder::FC_CLX, 0xFFFFFFF0);
         }},
        {"CLX length past the table stream", [](std::string& word, std::string& table) {
             PutU32(word, WordDocumentBuilder::FC_CLX + 4, static_cast<std::uint32_t>(table.size() + 1));
         }},
        {"no piece table", [](std::string&, std::string& table) { table[0] = '\x03'; }},
        {"piece table length past the CLX", [](std::string&, std::string& table) { PutU32(table, 1, 0x7FFFFFFF); }},
        {"piece table of no whole number of pieces", [](std::string& word, std::string& table) {
             PutU32(table, 1, VorskFile::Testing::GetU32(table, 1) - 1);
             PutU32(word, WordDocumentBuilder::FC_CLX + 4, static_cast<std::uint32_t>(table.size() - 1));
         }},
        {"too few offset-length pairs", [](std::string& word, std::string&) { PutU16(word, 34 + 28 + 2 + 88, 33); }},
        {"16-bit values past the stream", [](std::string& word, std::string&) { PutU16(word, 32, 0xFFFF); }},
        {"32-bit values past the stream", [](std::string& word, std::string&) { PutU16(word, 34 + 28, 0xFFFF); }},
        {"a negative formatting run", [](std::string&, std::string& table) { table.insert(0, "\x01\xFF\xFF", 3); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        WordDocumentBuilder builder;
        builder.pieces = {Units(u"Sound text.")};
        builder.damage = damage;
        WordRun run(builder.Build());
        EXPECT_THROW(run.Text(), CorruptedDocumentException);
        EXPECT_TRUE(run.device.events.empty());
    }
}

TEST(DOCConverter, DamagedPiecesAreSkippedAndTheOthersKept)
{
    WordDocumentBuilder builder;
    builder.pieces = {Units(u"First. "), Bytes("Second. "), Units(u"Third.")};
    // The second piece's offset leaves the stream; then positions that go back.
    builder.damage = [](std::string& word, std::string& table) {
        const std::size_t pcds = 5 + 4 * 4;
        PutU32(table, pcds + 8 + 2, 0x40000000 | 0x3FFFFFF0);
        (void)word;
    };
    WordRun run(builder.Build());
    EXPECT_EQ(run.Text(), u"First. Third.");
    EXPECT_EQ(run.device.events.back(), "end");

    WordDocumentBuilder backwards;
    backwards.pieces = {Units(u"One. "), Units(u"Two. "), Units(u"Three.")};
    // The second piece ends before it starts; the third covers "Three.".
    backwards.damage = [](std::string&, std::string& table) {
        PutU32(table, 5 + 8, 2);
        PutU32(table, 5 + 12, 8);
    };
    WordRun second(backwards.Build());
    EXPECT_EQ(second.Text(), u"One. Three.");
}

// ---- Text ------------------------------------------------------------------------

TEST(DOCConverter, CompressedAndUnicodePiecesFormOneText)
{
    // Windows-1252 bytes: euro sign, curly quotes, e acute; then Greek and a
    // supplementary character in UTF-16 (whose halves the device's cleaning
    // makes blanks).
    EXPECT_EQ(TextOf({Bytes("Price \x80 5, \x93quoted\x94 caf\xE9 "), Units(u"\u03b1\u03b2\u03b3 \U0001F600.")}),
              u"Price \u20ac 5, \u201cquoted\u201d caf\u00e9 \u03b1\u03b2\u03b3   .");
    // Formatting runs before the piece table are skipped.
    WordDocumentBuilder builder;
    builder.pieces = {Bytes("After runs.")};
    builder.prc = std::string("\x01\x03\x00" "abc" "\x01\x00\x00", 9);
    WordRun run(builder.Build());
    EXPECT_EQ(run.Text(), u"After runs.");
    // An empty piece table gives an empty document.
    EXPECT_EQ(TextOf({}), u"");
}

TEST(DOCConverter, ControlCharactersBecomeWhiteSpaceOrAreDropped)
{
    const struct {
        std::u16string units;
        std::u16string text;
    } cases[] = {
        {u"Para\rLine\vPage\x0C" u"End", u"Para\nLine\nPage\nEnd"},
        {u"Cell\x07Row\x07\tTab", u"Cell\tRow\t\tTab"},
        {u"non\x1E" u"breaking\u00A0space", u"non-breaking space"},
        {u"a\x01" u"b\x02" u"c\x05" u"d\x08" u"e\x1F" u"f", u"abcdef"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(TextOf({Units(item.units)}), item.text);
        // The same bytes in a compressed piece.
        std::string bytes(item.units.begin(), item.units.end());
        EXPECT_EQ(TextOf({Bytes(bytes)}), item.text);
    }
}

TEST(DOCConverter, FieldInstructionsAreDroppedAndResultsKeptNestingIncluded)
{
    const struct {
        std::u16string units;
        std::u16string text;
    } cases[] = {
        {u"See \x13 HYPERLINK \"https://x.org\" \x14our site\x15.", u"See our site."},
        {u"Page \x13 PAGE \x15 end", u"Page  end"},
        // A field inside an instruction, a field inside a result.
        {u"\x13 IF \x13 DATE \x14 2024\x15 = 1 \"yes\" \x14yes\x15!", u"yes!"},
        {u"\x13 REF a \x14R\x13 SEQ \x14" u"1\x15R\x15.", u"R1R."},
        // Stray separators and ends are dropped.
        {u"a\x14" u"b\x15" u"c", u"abc"},
        // A field left open drops the rest.
        {u"open \x13 never closed", u"open "},
    };
    for (const auto& item : cases)
        EXPECT_EQ(TextOf({Units(item.units)}), item.text) << Platform::NarrowToUtf8(item.text);
    // A field across pieces, one compressed.
    EXPECT_EQ(TextOf({Units(u"x \x13 HYPER"), Bytes("LINK \"y\" \x14" "shown"), Units(u"\x15 z")}), u"x shown z");
    // Nesting deeper than the stack is counted: its text stays dropped to the
    // matching end.
    std::u16string deep(5000, u'\x13');
    deep += u"inner";
    deep += std::u16string(5000, u'\x15');
    EXPECT_EQ(TextOf({Units(u"<" + deep + u">")}), u"<>");
}

TEST(DOCConverter, LongTextsGoInStringsOfAtMost512KiBWithoutSplittingAPair)
{
    // 14 pieces over one run of 20000 units (the test's compound writer
    // holds 64 KiB at most): 280000 units, the 14th run's surrogate pair
    // across the first string's limit (13 x 20000 + 2144 = 262144).
    std::u16string run(20000, u'a');
    run[2143] = 0xD83D;
    run[2144] = 0xDE00;
    WordDocumentBuilder builder;
    builder.pieces = {Units(run)};
    builder.repeats = 14;
    WordRun word(builder.Build());
    EXPECT_EQ(word.Text().size(), 280000u);
    ASSERT_EQ(word.device.strings.size(), 2u);
    EXPECT_EQ(word.device.strings[0].size(), DOCConverter::MAX_STRING_UNITS - 1);
    // The pair went whole into the second string (where the device's
    // cleaning makes its halves blanks).
    EXPECT_EQ(word.device.strings[1].substr(0, 3), u"  a");
}

// ---- Pipeline -----------------------------------------------------------------------

TEST(DOCConverter, StopFlagEndsTheConversion)
{
    const DOCConverter converter("");
    WordRun run(Committed("memo.doc"));
    run.conversion.stop = true;
    EXPECT_THROW(run.conversion.Run(converter), ZorvoConvertersNS::StopException);
    EXPECT_TRUE(run.device.text.empty());
}

} // namespace DOCConverterTesting
