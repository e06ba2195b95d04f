/*
 * Checks how character-map text is parsed into a converter, how a registry keeps such converters
 * by charset, and how the writers out of UTF-16 use them. A map line holds replacement bytes
 * before the colon and the characters they stand in for after it. The first tests build private
 * converters from string streams, so they cannot affect each other. The later ones go through the
 * registry singleton, where a loaded map outlives its test and a second load for 1252 or 28591
 * changes nothing. New tests that load a map therefore need a charset whose state no other test
 * relies on.
 */
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskUnicodeConverter.h>
#include <VorskCharset/VorskUnicodeConverterMappings.h>

#include "ConvTestHelpers.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace VorskCharset;
using namespace ConvTesting;
using Vorsk::Testing::Hex;

UnicodeConverter Load(const std::string& text)
{
    std::istringstream input(text);
    return UnicodeConverter(input);
}

// Runs the callable and turns the expected exception into its message, so that one comparison
// checks both the type and the text. An exception of another type passes through and fails the
// test in the framework. The fallback text makes a missing throw show up as a readable mismatch.
template <class Call>
std::string InvalidArgumentText(Call call)
{
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "nothing thrown";
}

TEST(UnicodeConverter, ReadsMapText)
{
    // Each line exercises one tolerance of the parser: junk before the first number, a comma as
    // separator, lower-case digits, CR LF or LF endings, and lines skipped for a leading # or a
    // missing colon.
    const UnicodeConverter map = Load("# a comment: 0041\n"
                                      "\n"
                                      "   >> 41:00C0 00C1,00c2\r\n"
                                      "2D 2D : 2013\n"
                                      "line without a colon 2014\n"
                                      "x=0145 0066 : FB00\n"
                                      "#2D : 2014\n"
                                      "0041 : 1234 5678");
    EXPECT_EQ(map.MinValue(), 0x00C0);
    for (char16_t c : {0x00C0, 0x00C1, 0x00C2})
        EXPECT_EQ(map.Convert(c), "A");
    // The 2014 lines are a comment and a line without a colon, so neither adds an entry next to
    // 2013.
    EXPECT_EQ(map.Convert(0x2013), "--");
    EXPECT_FALSE(map.HasAConversion(0x2014));
    // Each replacement number gives its low 8 bits.
    EXPECT_EQ(map.Convert(0xFB00), "Ef");
    // The last line has no LF.
    EXPECT_TRUE(map.HasAConversion(0x5678));
    // 0041 stands before the colon, which makes it a replacement and not a mapped character. 1235
    // lies between the mapped 1234 and 5678, so a lookup that settles for the nearest entry would
    // fail here.
    EXPECT_FALSE(map.HasAConversion(0x0041));
    EXPECT_FALSE(map.HasAConversion(0x1235));
    EXPECT_EQ(map.Convert(0x1235), "");
}

TEST(UnicodeConverter, MapWithoutEntries)
{
    const UnicodeConverter map = Load("# only a comment\n");
    // With no entries, the lowest value is that of the closing entry, 0xFFFF.
    EXPECT_EQ(map.MinValue(), 0xFFFF);
    for (char16_t c : {0x0000, 0x0041, 0x2013, 0xFFFE})
        EXPECT_FALSE(map.HasAConversion(c));
    // The closing entry answers for its own value, with nothing to write.
    EXPECT_TRUE(map.HasAConversion(0xFFFF));
    EXPECT_EQ(map.Convert(0xFFFF), "");

    const UnicodeConverter empty;
    EXPECT_EQ(empty.MinValue(), 0xFFFF);
    EXPECT_FALSE(empty.HasAConversion(0x0041));
}

TEST(UnicodeConverter, CharacterListedTwiceTakesTheLongestThenTheFirst)
{
    // U+0100 has candidates of one, two and one bytes, so the two-byte "BB" wins from the middle.
    // U+0101 has two of equal length, so the earlier "D" stays.
    const UnicodeConverter map = Load("41 : 0100\n42 42 : 0100\n43 : 0100\n"
                                      "44 : 0101\n45 : 0101\n");
    EXPECT_EQ(map.Convert(0x0100), "BB");
    EXPECT_EQ(map.Convert(0x0101), "D");
}

TEST(UnicodeConverter, FailedStreamIsRefused)
{
    std::istringstream failed("41 : 0100");
    // The text itself is valid; the fail state alone must cause the refusal, in the constructor as
    // well as in Init.
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(InvalidArgumentText([&] { UnicodeConverter map(failed); }), "Could not load character map.");
    UnicodeConverter map;
    EXPECT_EQ(InvalidArgumentText([&] { map.Init(failed); }), "Could not load character map.");

    // A stream at its end is not a failed one: it gives an empty map.
    std::istringstream ended("");
    // Reading from the empty stream sets both eofbit and failbit. The clear call then replaces the
    // state with eofbit alone, which separates "at the end" from "failed".
    ended.get();
    ended.clear(std::ios::eofbit);
    map.Init(ended);
    EXPECT_EQ(map.MinValue(), 0xFFFF);

    // Init replaces the map.
    std::istringstream input("41 : 0100");
    map.Init(input);
    EXPECT_EQ(map.Convert(0x0100), "A");
    const UnicodeConverter copy = map;
    EXPECT_EQ(copy.Convert(0x0100), "A");
    EXPECT_EQ(copy.MinValue(), 0x0100);
}

TEST(UnicodeConverterMappings, BuiltInMapOfLatin1)
{
    // Nothing is loaded beforehand: the Latin-1 map is there as soon as the registry is asked for
    // it.
    const UnicodeConverter& map = UnicodeConverterMappings::GetInstance().FindMapping(28591);
    EXPECT_TRUE(UnicodeConverterMappings::IsCreated());
    // 0x0092 is the smallest character in the rows below, listed under replacement 27.
    EXPECT_EQ(map.MinValue(), 0x0092);
    EXPECT_FALSE(map.HasAConversion(0x0041));

    // The replacement is written the way Hex prints bytes, since the two are compared as text.
    struct Row {
        const char* replacement;
        std::initializer_list<char16_t> characters;
    };
    const Row rows[] = {
        {"20", {0x00A0, 0x200B, 0x3000, 0xFEFF, 0x2000, 0x200A}},
        {"21", {0x01C3, 0x203C, 0x203D, 0x2762}},
        {"22", {0x0093, 0x0094, 0x201C, 0x201D, 0x02BA, 0x2033, 0x3003, 0x2039, 0x203A}},
        {"27", {0x0092, 0x2018, 0x2019, 0x02B9, 0x02BC, 0x02C8, 0x2032}},
        {"2A", {0x066D, 0x2217, 0x2731}},
        {"2C", {0x060C, 0x201A, 0x3001}},
        {"2D", {0x2010, 0x2011, 0x2012, 0x2212}},
        {"2D 2D", {0x0096, 0x2013}},
        {"2D 2D 2D", {0x0097, 0x2014}},
        {"3A", {0x0589, 0x2236}},
        {"3B", {0x037E, 0x061B}},
        {"3F", {0x2048, 0x2049}},
        {"4F 45", {0x0152}},
        {"6F 65", {0x0153}},
        {"28 54 4D 29", {0x2122}},
        {"B7", {0x2022}},
        {"2E 2E 2E", {0x2026}},
        {"2C 2C", {0x201E}},
        {"5E", {0x02C6}},
        {"66 69", {0xFB01}},
        {"66 6C", {0xFB02}},
    };
    std::size_t characters = 0;
    for (const Row& row : rows) {
        for (char16_t c : row.characters) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << int{c});
            EXPECT_TRUE(map.HasAConversion(c));
            EXPECT_EQ(Hex(map.Convert(c)), row.replacement);
            ++characters;
        }
    }
    // 57 listed characters, two of them twice.
    EXPECT_EQ(characters + 2, 57u);

    // The text of the map is the external form: 21 lines ending in CR LF.
    const std::string text = UnicodeConverterMappings::BuiltInMapText();
    std::size_t lines = 0;
    // Stepping by 2 moves past the CR LF just found. A last line without that ending would not be
    // counted.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 21u);
    // The external form writes the replacement with four digits, 0020, although it yields the
    // single byte 20.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "0020 : 00A0 200B 3000 FEFF 2000 200A");
}

TEST(UnicodeConverterMappings, Latin1WriterWithMappings)
{
    const Conv::ConversionFunction writer = Conv::WcToMbConversionFunction(28591);
    // The fourth argument of Call switches the map on. U+00A0 shows the difference: 20 through the
    // map, A0 from the table. U+0100 is in neither and becomes a space.
    EXPECT_EQ(Call(writer, Le(u"\u2122"), 100, true).bytes, "(TM)");
    EXPECT_EQ(Hex(Call(writer, Le(u"\u00A0"), 100, true).bytes), "20");
    EXPECT_EQ(Hex(Call(writer, Le(u"\u00A0"), 100, false).bytes), "A0");
    EXPECT_EQ(Hex(Call(writer, Le(u"\u0100"), 100, true).bytes), "20");
    EXPECT_EQ(Call(writer, Le(u"\u2013\u203D"), 100, true).bytes, "--!");
    // U+FFFF, the map's closing value, is written by the table as any other
    // character the map does not have.
    EXPECT_EQ(Hex(Call(writer, Le(u"\uFFFF"), 100, true).bytes), "20");

    // A replacement is written whole or not at all.
    const Outcome partial = Call(writer, Le(u"a\u2122b"), 4, true);
    EXPECT_EQ(partial.bytes, "a");
    EXPECT_EQ(partial.consumed, 2u);
    // The limit of one character counts source characters, not output bytes: three dots come out
    // for one unit consumed.
    const Outcome one = Call(writer, Le(u"\u2026\u2026"), 100, true, true);
    EXPECT_EQ(one.bytes, "...");
    EXPECT_EQ(one.consumed, 2u);
}

// Every step on the 1252 map in one test: the registry is process-wide.
TEST(UnicodeConverterMappings, Cp1252MapIsOptional)
{
    UnicodeConverterMappings& registry = UnicodeConverterMappings::GetInstance();
    // These two checks must precede the load below, because they need the charset to have no map.
    // FindMapping throws in that case, while FindMappingIfLoaded reports it with a null pointer.
    EXPECT_EQ(InvalidArgumentText([&] { registry.FindMapping(1252); }),
              "No character mapping data loaded for this charset");
    EXPECT_EQ(registry.FindMappingIfLoaded(1252), nullptr);

    // Without a map the writer uses its table: no conversion throws.
    const Conv::ConversionFunction writer = Conv::WcToMbConversionFunction(1252);
    EXPECT_EQ(Hex(Call(writer, Le(u"\u2122\u0100\u20AC"), 100, true).bytes), "99 20 80");

    std::istringstream map("# Windows-1252 look-alikes\n4F 45 : 0152\n2D 2D : 2014\n4C : 0141\n");
    registry.LoadCharacterMapping(1252, map);
    // The writer was fetched before the map was loaded and still uses it, so the map is looked up
    // when the writer runs. U+20AC is not in the map and falls back to the table's 0x80.
    EXPECT_EQ(Call(writer, Le(u"\u2014\u0141\u20AC"), 100, true).bytes, "--L\x80");
    // The map comes first, even for a character the table has.
    EXPECT_EQ(Call(writer, Le(u"\u0152"), 100, true).bytes, "OE");
    // With the map switched off, the same character gets its own byte from the table.
    EXPECT_EQ(Hex(Call(writer, Le(u"\u0152"), 100, false).bytes), "8C");

    // A second map for the charset leaves the first in use.
    std::istringstream second("58 : 0152\n");
    registry.LoadCharacterMapping(1252, second);
    EXPECT_EQ(Call(writer, Le(u"\u0152"), 100, true).bytes, "OE");
}

TEST(UnicodeConverterMappings, SecondLatin1MapLeavesTheBuiltInOne)
{
    UnicodeConverterMappings& registry = UnicodeConverterMappings::GetInstance();
    // Had this map replaced or been merged over the built-in one, U+2122 would give "X".
    std::istringstream map("58 : 2122\n");
    registry.LoadCharacterMapping(28591, map);
    EXPECT_EQ(registry.FindMapping(28591).Convert(0x2122), "(TM)");
}

TEST(UnicodeConverterMappings, LoadsMapFiles)
{
    UnicodeConverterMappings& registry = UnicodeConverterMappings::GetInstance();
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::string path = testing::TempDir() + "charset-map-" + std::to_string(::getpid()) + ".txt";
    {
        // The inner scope closes the file, so its content is on disk before the load. Binary mode
        // keeps the CR LF exactly as written.
        std::ofstream file(path, std::ios::binary);
        file << "3F : 2248\r\n";
    }
    registry.LoadCharacterMapping(850, path);
    // The file goes before the lookup, which shows that the registry holds the map itself. The
    // same path then serves as the missing file for 437.
    std::remove(path.c_str());
    EXPECT_EQ(registry.FindMapping(850).Convert(0x2248), "?");

    EXPECT_EQ(InvalidArgumentText([&] { registry.LoadCharacterMapping(437, path); }),
              "Could not load character map.");
    // A failed load leaves no entry behind, not even an empty map.
    EXPECT_EQ(registry.FindMappingIfLoaded(437), nullptr);
}

} // namespace
