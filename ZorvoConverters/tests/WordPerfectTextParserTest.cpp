// The WordPerfect 5.x and 6.x text parsers on byte codes written in the
// tests: characters of both versions, both extended character sets, the
// fixed- and variable-length functions, attributes, font sizes, the text
// switch, damaged and cut inputs, the stop flag and the writer's bound.

#include "WordPerfectTestDevice.h"
#include "WordPerfectTestDocuments.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoWPTextParser.h>

#include <VorskBase/VorskException.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using ZorvoConverters::Testing::PutWP16;
using ZorvoConverters::Testing::WPBytes;
using ZorvoConverters::Testing::WPCharacterSet1;
using ZorvoConverters::Testing::WPCharacterSet4;
using ZorvoConverters::Testing::WPEventDevice;
using ZorvoConvertersNS::WP5TextParser;
using ZorvoConvertersNS::WP6TextParser;
using WPEvents = std::vector<std::string>;

template <class Parser>
void WPParseInto(WPEventDevice& device, const std::string& bytes, bool stopped = false)
{
    const std::atomic<bool> stop{stopped};
    VorskFile::StaticMemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    Parser(input, 0, stop, device).Parse();
}

template <class Parser>
WPEvents WPEventsOf(const std::string& bytes)
{
    WPEventDevice device;
    WPParseInto<Parser>(device, bytes);
    return device.events;
}

template <class Parser>
std::u16string WPTextOf(const std::string& bytes)
{
    WPEventDevice device;
    WPParseInto<Parser>(device, bytes);
    return device.Text();
}

// A 5.x variable-length function: its length counts the bytes after it.
std::string WP5Variable(int code, int subfunction, const std::string& data)
{
    std::string bytes = WPBytes({code, subfunction});
    PutWP16(bytes, static_cast<std::uint32_t>(data.size()));
    return bytes + data;
}

// A 6.x variable-length function: its length is the whole function's.
std::string WP6Variable(int code, int subfunction, const std::string& data)
{
    std::string bytes = WPBytes({code, subfunction});
    PutWP16(bytes, static_cast<std::uint32_t>(data.size() + 4));
    return bytes + data;
}

std::string WPSize(std::uint32_t fiftieths)
{
    std::string bytes;
    PutWP16(bytes, fiftieths);
    return bytes;
}

TEST(WordPerfectTextParser, TextGoesOutAsOneRunInsideOneFont)
{
    EXPECT_EQ(WPEventsOf<WP5TextParser>("Hi\nthere"), (WPEvents{"define 12", "start", "Hi\nthere|0|12", "end"}));
    // Without text the font still opens and closes once.
    EXPECT_EQ(WPEventsOf<WP5TextParser>(""), (WPEvents{"define 12", "start", "end"}));
    EXPECT_EQ(WPEventsOf<WP6TextParser>(""), (WPEvents{"define 12", "start", "end"}));
}

TEST(WordPerfectTextParser, AttributesSplitTheRuns)
{
    // Each attribute function also brings a space.
    EXPECT_EQ(WPEventsOf<WP5TextParser>("a" + WPBytes({0xC3, 0x0C, 0xC3}) + "b" + WPBytes({0xC4, 0x0C, 0xC4}) + "c"),
              (WPEvents{"define 12", "start", "a |0|12", "b |1|12", "c|0|12", "end"}));
    EXPECT_EQ(WPEventsOf<WP6TextParser>("a" + WPBytes({0xF2, 0x08, 0xF2}) + "b" + WPBytes({0xF3, 0x08, 0xF3}) + "c"),
              (WPEvents{"define 12", "start", "a |0|12", "b |2|12", "c|0|12", "end"}));

    // The attribute bytes: 8 italic, 11 and 14 underline, 12 bold; others
    // change nothing and write nothing.
    const struct {
        int attribute;
        WPEvents events;
    } cases[] = {{8, {"define 12", "start", "a |0|12", "b|2|12", "end"}},
                 {11, {"define 12", "start", "a |0|12", "b|4|12", "end"}},
                 {14, {"define 12", "start", "a |0|12", "b|4|12", "end"}},
                 {12, {"define 12", "start", "a |0|12", "b|1|12", "end"}},
                 {5, {"define 12", "start", "a b|0|12", "end"}}};
    for (const auto& test : cases)
        EXPECT_EQ(WPEventsOf<WP5TextParser>("a" + WPBytes({0xC3, test.attribute, 0xC3}) + "b"), test.events)
            << test.attribute;

    // Setting a bit already set keeps the run; clearing one already clear
    // ends it.
    EXPECT_EQ(WPEventsOf<WP5TextParser>("a" + WPBytes({0xC3, 0x0C, 0xC3}) + "b" + WPBytes({0xC3, 0x0C, 0xC3}) + "c"),
              (WPEvents{"define 12", "start", "a |0|12", "b c|1|12", "end"}));
    EXPECT_EQ(WPEventsOf<WP5TextParser>("a" + WPBytes({0xC4, 0x0C, 0xC4}) + "b"),
              (WPEvents{"define 12", "start", "a |0|12", "b|0|12", "end"}));
}

TEST(WordPerfectTextParser, FontSizeChanges)
{
    const std::string wp5Size600 = WP5Variable(0xD1, 1, WPBytes({0}) + WPSize(600) + WPBytes({0, 0}));
    const std::string wp5Size1000 = WP5Variable(0xD1, 1, WPBytes({0}) + WPSize(1000) + WPBytes({0, 0}));
    // 600/50 is the size already in force: nothing but the font group's space.
    EXPECT_EQ(WPEventsOf<WP5TextParser>("a" + wp5Size600 + "b"), (WPEvents{"define 12", "start", "a b|0|12", "end"}));
    EXPECT_EQ(WPEventsOf<WP5TextParser>("a" + wp5Size1000 + "b"),
              (WPEvents{"define 12", "start", "a |0|12", "end", "define 20", "start", "b|0|20", "end"}));
    // Another font group subfunction only brings its space.
    EXPECT_EQ(WPTextOf<WP5TextParser>("a" + WP5Variable(0xD1, 2, WPBytes({0}) + WPSize(1000) + WPBytes({0, 0})) + "b"),
              u"a b");
    // A group of 4 bytes holds nothing.
    EXPECT_EQ(WPTextOf<WP5TextParser>("a" + WP5Variable(0xD1, 1, WPBytes({0, 0, 0, 0})) + "b"), u"ab");

    const std::string wp6Size1000 = WP6Variable(0xD4, 0x1B, std::string(6, '\0') + WPSize(1000) + WPBytes({0, 0, 0}));
    EXPECT_EQ(WPEventsOf<WP6TextParser>("a" + wp6Size1000 + "b"),
              (WPEvents{"define 12", "start", "a|0|12", "end", "define 20", "start", "b|0|20", "end"}));
    // A font size change too short to hold a size is only skipped.
    EXPECT_EQ(WPEventsOf<WP6TextParser>("a" + WP6Variable(0xD4, 0x1B, WPBytes({0, 0, 0, 0})) + "b"),
              (WPEvents{"define 12", "start", "ab|0|12", "end"}));
}

TEST(WordPerfectTextParser, VariableLengthFunctions)
{
    EXPECT_EQ(WPTextOf<WP5TextParser>("a" + WP5Variable(0xDC, 0, "\1\1\1\1\1") + "b"), u"a b");
    EXPECT_EQ(WPTextOf<WP5TextParser>("a" + WP5Variable(0xDC, 1, "\1\1\1\1\1") + "b"), u"a\nb");
    EXPECT_EQ(WPTextOf<WP5TextParser>("a" + WP5Variable(0xDC, 2, "\1\1\1\1\1") + "b"), u"ab");
    // Codes 0xD0-0xFF are all variable-length in 5.x; only their length counts.
    for (const int code : {0xD0, 0xE5, 0xFF})
        EXPECT_EQ(WPTextOf<WP5TextParser>("a" + WP5Variable(code, 0, "xxxx") + "b"), u"ab") << code;
    EXPECT_THROW(WPTextOf<WP5TextParser>("a" + WP5Variable(0xD1, 1, "xx")), ZorvoConvertersNS::CorruptedDocumentException);

    EXPECT_EQ(WPTextOf<WP6TextParser>("a" + WP6Variable(0xD0, 0, "xxxx") + "b"), u"a\nb");
    EXPECT_EQ(WPTextOf<WP6TextParser>("a" + WP6Variable(0xE0, 0, "xxxx") + "b"), u"a b");
    // A function of exactly 7 bytes holds nothing.
    EXPECT_EQ(WPTextOf<WP6TextParser>("a" + WP6Variable(0xD0, 0, "xxx") + "b"), u"ab");
    EXPECT_EQ(WPTextOf<WP6TextParser>("a" + WP6Variable(0xE2, 0, "xxxxxxxx") + "b"), u"ab");
    EXPECT_THROW(WPTextOf<WP6TextParser>("a" + WP6Variable(0xD0, 0, "xx")), ZorvoConvertersNS::CorruptedDocumentException);
    for (int code = 0xE3; code <= 0xEF; ++code)
        EXPECT_THROW(WPTextOf<WP6TextParser>(WPBytes({code})), ZorvoConvertersNS::CorruptedDocumentException) << code;
}

TEST(WordPerfectTextParser, FixedLengthFunctionsAreSkippedWhole)
{
    // Filler bytes that would show as text if a skip were short, and an x
    // that a long skip would swallow.
    const struct {
        int code;
        int length;
    } wp5[] = {{0xC1, 9}, {0xC2, 11}, {0xC5, 5}, {0xC6, 6}, {0xC7, 7}, {0xC8, 4},  {0xC9, 5},
               {0xCA, 6}, {0xCB, 6},  {0xCC, 8}, {0xCD, 10}, {0xCE, 10}, {0xCF, 12}},
      wp6[] = {{0xF4, 3}, {0xF5, 3}, {0xF6, 4}, {0xF7, 4}, {0xF8, 4}, {0xF9, 5},
               {0xFA, 5}, {0xFB, 6}, {0xFC, 6}, {0xFD, 8}, {0xFE, 8}, {0xFF, 255}};
    for (const auto& function : wp5)
        EXPECT_EQ(WPTextOf<WP5TextParser>(WPBytes({function.code}) + std::string(function.length - 1, 'Z') + "x"), u"x")
            << function.code;
    for (const auto& function : wp6)
        EXPECT_EQ(WPTextOf<WP6TextParser>(WPBytes({function.code}) + std::string(function.length - 1, 'Z') + "x"), u"x")
            << function.code;
}

TEST(WordPerfectTextParser, CharacterCodes)
{
    // What each character byte gives, as the device writes it.
    std::u16string wp5[0xC0], wp6[0xD0];
    for (int byte = 0x21; byte <= 0x7E; ++byte)
        wp5[byte] = wp6[byte] = std::u16string(1, static_cast<char16_t>(byte));
    wp5[0x0A] = wp5[0x0C] = u"\n";
    wp5[0x0B] = wp5[0x0D] = u"\r";
    wp5[0x20] = wp5[0xA0] = u" ";
    wp5[0xA9] = wp5[0xAA] = wp5[0xAB] = u"-";
    const std::u16string international = u"åÅæÆäÄáàâãÃçÇëéÉèéíñÑøØõÕöÖüÜúùß";
    for (int byte = 0x01; byte <= 0x20; ++byte)
        wp6[byte] = international.substr(byte - 1, 1);
    wp6[0x7F] = u" "; // U+0000, which the device cleans to a blank
    wp6[0x80] = wp6[0x81] = wp6[0xA0] = u" ";
    wp6[0x84] = wp6[0xA9] = u"-";
    for (int byte = 0xB0; byte <= 0xCF; ++byte)
        wp6[byte] = u"\n";
    for (int byte = 0; byte < 0xC0; ++byte)
        EXPECT_EQ(WPTextOf<WP5TextParser>(WPBytes({byte})), wp5[byte]) << byte;
    for (int byte = 0; byte < 0xD0; ++byte)
        EXPECT_EQ(WPTextOf<WP6TextParser>(WPBytes({byte})), wp6[byte]) << byte;
}

TEST(WordPerfectTextParser, ExtendedCharacters)
{
    EXPECT_EQ(WPTextOf<WP5TextParser>(WPBytes({0xC0, 0x17, 0x01, 0xC0})), u"\u00DF");
    EXPECT_EQ(WPTextOf<WP5TextParser>(WPBytes({0xC0, 0x17, 0x02, 0xC0})), u" ");
    EXPECT_EQ(WPTextOf<WP6TextParser>(WPBytes({0xF0, 0x17, 0x01, 0xF0})), u"\u00DF");

    // Both sets in full, in both versions: places past each table are spaces.
    for (const int set : {1, 4}) {
        const std::u16string& table = set == 1 ? WPCharacterSet1() : WPCharacterSet4();
        std::u16string expected;
        std::string wp5, wp6;
        for (int number = 0; number < 256; ++number) {
            expected += number < static_cast<int>(table.size()) ? table[number] : u' ';
            wp5 += WPBytes({0xC0, number, set, 0xC0});
            wp6 += WPBytes({0xF0, number, set, 0xF0});
        }
        EXPECT_EQ(WPTextOf<WP5TextParser>(wp5), expected) << set;
        EXPECT_EQ(WPTextOf<WP6TextParser>(wp6), expected) << set;
    }
}

TEST(WordPerfectTextParser, TextSwitch)
{
    const std::string off = WPBytes({0xF1, 0, 0, 0, 0xF1});
    const std::string on = WPBytes({0xF1, 1, 0, 0, 0xF1});
    // Off, the attribute functions' spaces are dropped too.
    EXPECT_EQ(WPTextOf<WP6TextParser>("a" + off + "hidden" + WPBytes({0xF2, 0x0C, 0xF2}) + on + "b"), u"ab");
    EXPECT_EQ(WPTextOf<WP6TextParser>("a" + off + "hidden"), u"a");
}

TEST(WordPerfectTextParser, CutAndStoppedInputsWriteNothingPending)
{
    WPEventDevice cut;
    EXPECT_THROW(WPParseInto<WP5TextParser>(cut, "ab" + WPBytes({0xC0, 0x17})), Vorsk::BinaryStreamGetEOFException);
    EXPECT_THROW(WPParseInto<WP5TextParser>(cut, "ab" + WPBytes({0xC5, 0})), VorskFile::SeekOutOfRangeException);
    EXPECT_THROW(WPParseInto<WP6TextParser>(cut, "ab" + WPBytes({0xD0, 0})), Vorsk::BinaryStreamGetEOFException);
    EXPECT_THROW(WPParseInto<WP6TextParser>(cut, "ab" + WP6Variable(0xD0, 0, "xxxx").substr(0, 6)),
                 VorskFile::SeekOutOfRangeException);
    EXPECT_TRUE(cut.events.empty());

    WPEventDevice stopped;
    EXPECT_THROW(WPParseInto<WP5TextParser>(stopped, "text", true), ZorvoConvertersNS::StopException);
    EXPECT_TRUE(stopped.events.empty());
}

TEST(WordPerfectTextParser, LongRunsAreWrittenInBoundedStrings)
{
    const std::size_t bound = ZorvoConvertersNS::WPTextWriter::MAX_PENDING_UNITS;
    WPEventDevice device;
    WPParseInto<WP5TextParser>(device, std::string(bound + 1000, 'a'));
    ASSERT_EQ(device.strings.size(), 2u);
    EXPECT_EQ(device.strings[0].size(), bound);
    EXPECT_EQ(device.strings[1].size(), 1000u);
}

} // namespace
