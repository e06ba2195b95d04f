// The style registries and the shared style sheet: font families, ids in
// first-use order, shared and absent styles, the built-in text, loading and
// the stream form.

#include "ConvertersTestStreams.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskFnvHash.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <string>

namespace HTMLStylesTests {

using Vorsk::Testing::Bytes;
using ZorvoConvertersNS::CellStyle;
using ZorvoConvertersNS::HTMLGenerator;
using ZorvoConvertersNS::HTMLStyleManager;
using ZorvoConvertersNS::HTMLStyleSheet;
using ZorvoConvertersNS::NOT_SET;
using ZorvoConvertersNS::TableStyle;

// Gives a test its own registry, so the ids it expects can start from 0 whatever other tests have
// registered.
Vorsk::SmartPtr<HTMLStyleManager> NewManager()
{
    return Vorsk::SmartPtr<HTMLStyleManager>(new HTMLStyleManager);
}

// A new sheet starts out merged and with the built-in text, which the tests rely on as their
// starting state.
Vorsk::SmartPtr<HTMLStyleSheet> NewSheet()
{
    return Vorsk::SmartPtr<HTMLStyleSheet>(new HTMLStyleSheet);
}

// Lets the manager write its rules through a generator into a buffer. The result holds the rules
// alone, without a page or style element around them.
std::string Rules(const HTMLStyleManager& styles)
{
    Vorsk::ByteStreamBuf buffer;
    HTMLGenerator generator(buffer);
    styles.OutputStyles(generator);
    return buffer.Bytes();
}

// Returns the sheet's stream form: a 4-byte text length, the text, a byte for the merged flag, a
// 2-byte length of the file name and the name, with lengths stored low byte first.
std::string Encode(const HTMLStyleSheet& sheet)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << sheet;
    return buffer.Bytes();
}

TEST(HTMLStyleManager, FontFamilies)
{
    struct Case {
        const char* name;
        bool fixedPitch;
        bool serif;
        const char* family;
    };
    // The name decides first, whatever its case or further words, so "Times" stays times even with
    // the fixed-pitch flag. The flags count for names that aren't recognized, such as "Garamond"
    // with serif, and arial is the fallback.
    const Case cases[] = {
        {"Times New Roman", false, false, "times"}, {"ARIAL Narrow", false, false, "arial"},
        {"Courier New", false, false, "courier new"}, {"Wingdings", false, false, "arial"},
        {"Lucida Console", true, false, "courier new"}, {"Garamond", false, true, "times"},
        {"Times", true, false, "times"}, {"", false, false, "arial"},
    };
    for (const Case& c : cases) {
        const auto styles = NewManager();
        // Registering returns an id and FontFamily turns it back into the name, so both directions
        // are checked at once.
        EXPECT_EQ(styles->FontFamily(styles->RegisterFontFamily(c.name, c.fixedPitch, c.serif)), c.family) << c.name;
    }
}

TEST(HTMLStyleManager, IdsInFirstUseOrder)
{
    const auto styles = NewManager();
    EXPECT_EQ(styles->RegisterFontFamily("Times New Roman", false, false), 0u);
    EXPECT_EQ(styles->RegisterFontFamily("Arial", false, false), 1u);
    // Ids belong to the resulting family and not to the name passed in. Garamond resolves to
    // times, which already has id 0.
    EXPECT_EQ(styles->RegisterFontFamily("Garamond", false, true), 0u) << "serif: times again";
    EXPECT_EQ(styles->RegisterFontFamily("Courier", false, false), 2u);
    EXPECT_EQ(styles->RegisterFont(1, 10, NOT_SET), 0u);
    // The first argument is the family id from above. The colour 0xFF has only its low byte set,
    // which is red, hence #ff0000 below.
    EXPECT_EQ(styles->RegisterFont(0, 12, 0xFF), 1u);
    EXPECT_EQ(styles->RegisterFont(1, 10, NOT_SET), 0u);
    EXPECT_EQ(Rules(*styles), ".f0 { font-family:arial; font-size:10pt; }\n"
                              ".f1 { font-family:times; font-size:12pt; color:#ff0000; }\n");
    // Stops the test on a null pointer, which the next line would dereference.
    ASSERT_NE(styles->GetFont(1), nullptr);
    EXPECT_EQ(styles->GetFont(1)->Size, 12u);
    // Ids 0 and 1 are in use, so 2 is the first one past the end and gives null.
    EXPECT_EQ(styles->GetFont(2), nullptr);

    // A new document numbers from 0 again.
    styles->Clear();
    EXPECT_EQ(Rules(*styles), "");
    // Courier had id 2 before; getting 0 now shows that Clear empties the families as well as the
    // fonts.
    EXPECT_EQ(styles->RegisterFontFamily("Courier", false, false), 0u);
    EXPECT_EQ(styles->RegisterFont(0, 8, NOT_SET), 0u);
}

TEST(HTMLStyleManager, SharedAndAbsentStyles)
{
    const auto styles = NewManager();
    CellStyle bordered;
    bordered.Width = 100;
    bordered.TopBorderWidth = 1;
    bordered.TopBorderColor = 0;
    // Differs from the first style in its width alone, which is enough for a class of its own.
    CellStyle other = bordered;
    other.Width = 101;
    EXPECT_EQ(styles->RegisterCellStyle(bordered), 0u);
    EXPECT_EQ(styles->RegisterCellStyle(other), 1u);
    EXPECT_EQ(styles->RegisterCellStyle(bordered), 0u) << "equal cells share a class";
    EXPECT_EQ(styles->RegisterCellStyle(CellStyle()), NOT_SET) << "an empty cell style has none";
    EXPECT_EQ(styles->RegisterTableStyle(TableStyle()), NOT_SET);
    // A single set field is enough for a class, even if its value is 0 and it yields no property:
    // the rule below comes out as an empty block.
    EXPECT_EQ(styles->RegisterTableStyle(TableStyle{NOT_SET, NOT_SET, 0}), 0u);
    EXPECT_EQ(styles->RegisterTableStyle(TableStyle{NOT_SET, NOT_SET, 0}), 0u);
    EXPECT_EQ(styles->RegisterRowStyle(NOT_SET), NOT_SET);
    EXPECT_EQ(styles->RegisterRowStyle(12), 0u);
    // A height of 0 is a real value and differs from NOT_SET, so it gets a class and a rule.
    EXPECT_EQ(styles->RegisterRowStyle(0), 1u);
    // Tables come first, then rows, then cells, although the cells were registered first; within a
    // kind the rules follow the ids.
    EXPECT_EQ(Rules(*styles), ".tS0 { }\n"
                              ".rS0 { height:12px; }\n"
                              ".rS1 { height:0px; }\n"
                              ".cS0 { width:100px; border-top:1px solid #000000; }\n"
                              ".cS1 { width:101px; border-top:1px solid #000000; }\n");
}

TEST(HTMLStyleSheet, ClassNames)
{
    // The flags are passed as top, bottom, left, right, and the letters in the name keep that
    // order: true, false, true, false gives TL.
    EXPECT_EQ(HTMLStyleSheet::CSS_CellBorder(true, false, true, false), "cellBorderTL");
    EXPECT_EQ(HTMLStyleSheet::CSS_CellBorder(true, true, true, true), "cellBorderTBLR");
    EXPECT_EQ(HTMLStyleSheet::CSS_CellBorder(false, true, false, true), "cellBorderBR");
    EXPECT_EQ(HTMLStyleSheet::CSS_CellBorder(false, false, false, false), "");
    EXPECT_STREQ(HTMLStyleSheet::CSS_Alignment(ZorvoConvertersNS::ALIGN_LEFT), "aL");
    EXPECT_STREQ(HTMLStyleSheet::CSS_Alignment(ZorvoConvertersNS::ALIGN_JUSTIFY), "aJ");
    EXPECT_STREQ(HTMLStyleSheet::CSS_Alignment(ZorvoConvertersNS::ALIGN_NONE), "");
    EXPECT_STREQ(HTMLStyleSheet::CSS_VertAlignment(ZorvoConvertersNS::VERT_ALIGN_MIDDLE), "vaM");
    // 9 is cast to the enumeration without a matching class and must give an empty string, just as
    // no alignment does.
    EXPECT_STREQ(HTMLStyleSheet::CSS_VertAlignment(ZorvoConvertersNS::VerticalAlignmentTypes(9)), "");
}

TEST(HTMLStyleSheet, BuiltInText)
{
    const auto sheet = NewSheet();
    EXPECT_TRUE(sheet->IsMerged());
    EXPECT_EQ(sheet->FileName(), "");
    const std::string_view text = sheet->Text();
    // Compares addresses and not characters, so a copy with equal text would fail.
    EXPECT_EQ(text.data(), HTMLStyleSheet::DEFAULT_TEXT.data()) << "the static block is never copied";
    // The size is asserted because the checks below take pieces relative to it.
    ASSERT_EQ(text.size(), 1813u);
    // The hash pins the complete text, so any edit to the built-in sheet needs a new value here,
    // and usually new sizes and line counts too.
    EXPECT_EQ(Vorsk::Fnv1Hash(text.data(), text.size()), 0xFE83E6F4u);
    EXPECT_EQ(text.substr(0, 30), "/***************************\r\n");
    EXPECT_EQ(text.substr(text.size() - 5), "}\r\n\r\n") << "ends with one empty line";
    EXPECT_NE(text.find(".vaM { vertical-align: middle; }\r\n"), std::string_view::npos);
    std::size_t lineFeeds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lineFeeds;
            // Line ends must be CR LF throughout. The look back stays in range because the text
            // begins with a slash and not with a line feed.
            EXPECT_EQ(text[i - 1], '\r') << "line " << lineFeeds;
        }
    }
    EXPECT_EQ(lineFeeds, 101u);

    Vorsk::ByteStreamBuf buffer;
    HTMLGenerator generator(buffer);
    sheet->Output(generator);
    EXPECT_EQ(buffer.Bytes(), text);
}

TEST(HTMLStyleSheet, Loading)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::string path = scratch.Create("site.css", ".x { color: red; }\n");
    const auto sheet = NewSheet();

    // Merging takes over the file's text and keeps no file name, since the page won't refer to the
    // file.
    sheet->LoadFromFile(path, true);
    EXPECT_TRUE(sheet->IsMerged());
    EXPECT_EQ(sheet->FileName(), "");
    EXPECT_EQ(sheet->Text(), ".x { color: red; }\n");

    // A file that does not open: its error, merged, the rest unchanged.
    EXPECT_THROW(sheet->LoadFromFile(scratch.File("missing.css"), true), VorskFile::FileException);
    EXPECT_EQ(sheet->Text(), ".x { color: red; }\n");

    // Not merged: a link, no text, the file not even opened.
    sheet->LoadFromFile(scratch.File("elsewhere.css"), false);
    EXPECT_FALSE(sheet->IsMerged());
    EXPECT_EQ(sheet->FileName(), scratch.File("elsewhere.css"));
    EXPECT_EQ(sheet->Text(), "");
    const std::string name = scratch.File("elsewhere.css");
    // The text length is 0 and so is the merged flag. The name's length is written into the low
    // byte with 0 above it, so this expectation holds for scratch paths of up to 255 characters.
    std::string expected = Bytes({0, 0, 0, 0, 0, static_cast<int>(name.size()), 0});
    EXPECT_EQ(Encode(*sheet), expected + name);

    // A buffer after an unmerged file: the text, no file name, still not
    // merged, so a page has neither the link nor the text.
    Vorsk::ByteStreamBuf source("skip.y { }");
    char skipped[4];
    // Reads the four characters "skip" first, to show that loading starts at the buffer's current
    // read position and not at its beginning.
    source.Get(skipped, 4);
    sheet->LoadFromBuffer(source);
    EXPECT_EQ(sheet->Text(), ".y { }");
    EXPECT_EQ(sheet->FileName(), "");
    EXPECT_FALSE(sheet->IsMerged());

    // Goes back to the built-in text and also sets the merged flag again, which loading from the
    // buffer had left off.
    sheet->LoadDefault();
    EXPECT_TRUE(sheet->IsMerged());
    EXPECT_EQ(sheet->Text(), HTMLStyleSheet::DEFAULT_TEXT);
}

TEST(HTMLStyleSheet, StreamForm)
{
    const auto sheet = NewSheet();
    Vorsk::ByteStreamBuf source("a{}");
    sheet->LoadFromBuffer(source);
    const std::string bytes = Encode(*sheet);
    // Length 3 in four bytes, the three characters, 1 for merged, and a file name length of 0 in
    // two bytes.
    EXPECT_EQ(bytes, Bytes({3, 0, 0, 0, 'a', '{', '}', 1, 0, 0}));

    const auto copy = NewSheet();
    ZorvoConverters::Testing::DecodeInto(bytes, *copy);
    EXPECT_EQ(copy->Text(), "a{}");
    EXPECT_TRUE(copy->IsMerged());
    EXPECT_EQ(Encode(*copy), bytes);

    // The default sheet travels whole.
    const auto standard = NewSheet();
    const std::string defaultBytes = Encode(*standard);
    // The length field, the text, the merged flag and the empty name's length add up to 1820
    // bytes.
    EXPECT_EQ(defaultBytes.size(), 4u + 1813u + 1u + 2u);

    // A 0-length text read into a default sheet: no text, nothing output.
    const auto empty = NewSheet();
    // The target starts with the built-in text, so an empty result proves that a length of 0
    // replaces the text and isn't skipped.
    ZorvoConverters::Testing::DecodeInto(Bytes({0, 0, 0, 0, 1, 0, 0}), *empty);
    EXPECT_EQ(empty->Text(), "");
    Vorsk::ByteStreamBuf out;
    HTMLGenerator generator(out);
    empty->Output(generator);
    EXPECT_EQ(out.Bytes(), "");

    // Short streams: the end-of-data error, no allocation from the length,
    // and the sheet as it was.
    const std::string shorts[] = {
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
        Bytes({3, 0, 0, 0, 'a', '{', '}'}),
        Bytes({0, 0, 0, 0, 1, 5, 0, 'x'}),
        Bytes({0, 0}),
    };
    for (const std::string& data : shorts) {
        const auto target = NewSheet();
        EXPECT_THROW(ZorvoConverters::Testing::DecodeInto(data, *target), Vorsk::BinaryStreamGetEOFException)
            << Vorsk::Testing::Hex(data);
        // In the third case the text and the flag were already readable when the name ran out. The
        // sheet must still be unchanged, so decoding may not store any field before the last one
        // has been read.
        EXPECT_EQ(target->Text(), HTMLStyleSheet::DEFAULT_TEXT);
        EXPECT_TRUE(target->IsMerged());
    }
}

} // namespace HTMLStylesTests
