// The single-byte charsets whose tables the build generates from glibc's
// iconv, compared byte by byte with Python's codecs, which come from the
// Unicode consortium's mapping files: every byte read, read back and
// written, and every other character refused.

#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>

#include "ConvTestHelpers.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

using namespace VorskCharset::Conv;
using namespace ConvTesting;

// One entry of the charset list. The codec is the key under which Python's reading of the charset
// is stored and found.
struct ListedCharset {
    Vorsk::CHARSET id;
    std::string iconvName;
    std::string codec;
};

// Takes three blank-separated fields from each line and skips lines that have fewer, such as empty
// ones. A list that can't be opened gives an empty result rather than an error; the count of 24 in
// the first test catches that.
std::vector<ListedCharset> ListedCharsets()
{
    std::vector<ListedCharset> charsets;
    std::ifstream list(VORSK_SINGLE_BYTE_CHARSETS);
    for (std::string line; std::getline(list, line);) {
        // Text from # on is a remark. Without a # find returns npos, and substr then takes the
        // whole line.
        std::istringstream fields(line.substr(0, line.find('#')));
        ListedCharset charset{};
        if (fields >> charset.id >> charset.iconvName >> charset.codec)
            charsets.push_back(charset);
    }
    return charsets;
}

// Python's reading of every byte of each codec: the code point, or -1.
std::map<std::string, std::array<int, 256>> PythonReadings(const std::vector<ListedCharset>& charsets)
{
    // All codecs go into a single command, so Python is started once. The parsing below expects
    // one line for each codec: its name, then 256 decimal numbers.
    std::string command = std::string(VORSK_PYTHON3) + " " + VORSK_SINGLE_BYTE_REFERENCE;
    for (const ListedCharset& charset : charsets)
        command += " " + charset.codec;
    std::map<std::string, std::array<int, 256>> readings;
    std::istringstream lines(Vorsk::Testing::CommandOutput(command));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string codec;
        std::array<int, 256> points{};
        fields >> codec;
        for (int& point : points)
            fields >> point;
        // The stream has failed if a number was missing or unreadable. Such a codec is left out of
        // the map, and the tests that look it up then stop with a failure instead of comparing
        // against zeros.
        if (fields)
            readings[codec] = points;
    }
    return readings;
}

class GeneratedSingleByte : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, which is why the tables are
    // static. The list must be read first, since its codecs make up the Python command. The tests
    // only read both tables.
    static void SetUpTestSuite()
    {
        charsets = ListedCharsets();
        readings = PythonReadings(charsets);
    }

    static std::vector<ListedCharset> charsets;
    static std::map<std::string, std::array<int, 256>> readings;
};

std::vector<ListedCharset> GeneratedSingleByte::charsets;
std::map<std::string, std::array<int, 256>> GeneratedSingleByte::readings;

TEST_F(GeneratedSingleByte, EveryListedCharsetIsNamedAndImplemented)
{
    ASSERT_EQ(charsets.size(), 24u);
    for (const ListedCharset& charset : charsets) {
        SCOPED_TRACE(charset.iconvName);
        EXPECT_TRUE(IsImplemented(charset.id));
        EXPECT_FALSE(IsWCCS(charset.id));
        ASSERT_FALSE(CharsetName(charset.id).empty());
        // The name must lead back to the same id; an alias claimed by two charsets would fail for
        // one of them.
        EXPECT_EQ(CharsetID(CharsetName(charset.id)), charset.id);
        // The unsupported id yields the fallback function, so an equal pointer would mean that
        // this charset has no reader of its own.
        EXPECT_NE(MbToWcConversionFunction(charset.id), MbToWcConversionFunction(Vorsk::CHARSET_UNSUPPORTED));
        EXPECT_NE(WcToMbConversionFunction(charset.id), WcToMbConversionFunction(Vorsk::CHARSET_UNSUPPORTED));
    }
}

// All 256 bytes in one call each way: read as Python reads them (an
// undefined byte gives a space), and written back to themselves (an
// undefined byte's space to 0x20).
TEST_F(GeneratedSingleByte, AllBytesRoundTripAsPythonReadsThem)
{
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.push_back(static_cast<char>(byte));
    for (const ListedCharset& charset : charsets) {
        SCOPED_TRACE(charset.iconvName);
        const auto found = readings.find(charset.codec);
        ASSERT_NE(found, readings.end()) << "Python has no codec " << charset.codec;
        const std::array<int, 256>& python = found->second;

        // Each byte becomes one UTF-16 unit of two bytes, so 256 bytes need exactly 512 of target.
        // The way back takes those 512 and gives 256.
        const Outcome read = Call(MbToWcConversionFunction(charset.id), bytes, 512);
        ASSERT_EQ(read.consumed, 256u);
        const std::u16string units = Units(read.bytes);
        // The sizes are asserted, not just expected, because the loop below indexes both results
        // up to 255.
        ASSERT_EQ(units.size(), 256u);
        const Outcome written = Call(WcToMbConversionFunction(charset.id), read.bytes, 256);
        ASSERT_EQ(written.consumed, 512u);
        ASSERT_EQ(written.bytes.size(), 256u);
        for (int byte = 0; byte < 256; ++byte) {
            SCOPED_TRACE(testing::Message() << "byte " << std::hex << byte);
            const bool defined = python[byte] >= 0;
            EXPECT_EQ(units[byte], defined ? python[byte] : 0x20);
            // The cast matters where char is signed: E9 would otherwise compare as -23. Getting
            // every defined byte back also proves that no two bytes of a charset read as the same
            // character.
            EXPECT_EQ(static_cast<unsigned char>(written.bytes[byte]), defined ? byte : 0x20);
        }
    }
}

// Every other character of the Basic Multilingual Plane has no byte and
// is written as 0x20: the writers are the exact inverses of Python's
// tables, with no fallback the readers would not give back.
TEST_F(GeneratedSingleByte, CharactersWithoutAByteBecomeSpaces)
{
    std::u16string plane;
    // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
    // loop would never end. Leaving out the 2,048 surrogates, which are no characters by
    // themselves, gives 65,536 - 2,048 = 63,488 units.
    for (char32_t c = 0; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            plane.push_back(static_cast<char16_t>(c));
    const std::string source = Le(plane);
    for (const ListedCharset& charset : charsets) {
        SCOPED_TRACE(charset.iconvName);
        const auto found = readings.find(charset.codec);
        ASSERT_NE(found, readings.end());
        std::map<char16_t, int> byteOf;
        // Later assignments overwrite earlier ones, so counting down lets the lowest byte win if a
        // codec reads two bytes as the same character.
        for (int byte = 255; byte >= 0; --byte)
            if (found->second[byte] >= 0)
                byteOf[static_cast<char16_t>(found->second[byte])] = byte;
        // Every character gives one byte, a space if nothing else, so the number of units is the
        // exact room needed. The default room of 4096 would end the call early.
        const Outcome written =
            Call(WcToMbConversionFunction(charset.id), source, static_cast<std::uint32_t>(plane.size()));
        ASSERT_EQ(written.consumed, source.size());
        ASSERT_EQ(written.bytes.size(), plane.size());
        int wrong = 0;
        // Stops after five mismatches in a charset, as a wrong table could otherwise report tens
        // of thousands.
        for (std::size_t i = 0; i < plane.size() && wrong < 5; ++i) {
            const auto byte = byteOf.find(plane[i]);
            const int expected = byte != byteOf.end() ? byte->second : 0x20;
            if (static_cast<unsigned char>(written.bytes[i]) != expected) {
                ADD_FAILURE() << "U+" << UnitsHex(plane.substr(i, 1)) << " written as "
                              << int{static_cast<unsigned char>(written.bytes[i])} << ", expected " << expected;
                ++wrong;
            }
        }
    }
}

// A word of each script, by name as a document or a mail declares it, to
// UTF-8 and back.
TEST(GeneratedSingleByteWords, WordsByTheirCharsetNames)
{
    struct Row {
        const char16_t* name;
        std::string bytes;
        std::string utf8;
    };
    // The last column holds the expected UTF-8 as plain literals, so the compiler must take and
    // emit this source as UTF-8. In the CP1258 row, D2 is a combining mark and stays a separate
    // U+0309; it is not merged with the letter before it.
    const Row rows[] = {
        {u"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {u"koi8-u", "\xA4\xA6\xA7\xAD", "єіїґ"},
        {u"Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2 \x88", "Привет €"},
        {u"IBM866", "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
        {u"ISO-8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
        {u"ISO-8859-7", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "Καλημέρα"},
        {u"windows-1253", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "Καλημέρα"},
        {u"ISO-8859-8", "\xF9\xEC\xE5\xED", "שלום"},
        {u"CP1255", "\xF9\xEC\xE5\xED \xA4", "שלום ₪"},
        {u"cp1256", "\xE3\xD1\xCD\xC8\xC7", "مرحبا"},
        {u"ISO-8859-9", "\xDE\xFE\xDD\xFD\xD0\xF0", "ŞşİıĞğ"},
        {u"windows-1254", "\xDE\xFE\xDD\xFD\xD0\xF0", "ŞşİıĞğ"},
        {u"ISO-8859-13", "\xC0\xE0\xD0\xF0", "ĄąŠš"},
        {u"Windows-1257", "\xC0\xE0\xD0\xF0", "ĄąŠš"},
        {u"ISO-8859-15", "\xA4\xBC\xBD", "€Œœ"},
        {u"ISO-8859-16", "\xAA\xBA\xDE\xFE", "ȘșȚț"},
        {u"ISO-8859-14", "\xA1\xA2\xD0", "ḂḃŴ"},
        {u"ISO-8859-11", "\xA1\xD2", "กา"},
        {u"windows-874", "\x80\xA1", "€ก"},
        {u"CP1258", "Vi\xD2t", "Vi\u0309t"},
        {u"ISO-8859-3", "\xA6\xB6", "Ĥĥ"},
        {u"ISO-8859-4", "\xA2\xBD", "ĸŊ"},
        {u"ISO-8859-6", "\xC7", "ا"},
        {u"ISO-8859-10", "\xAF\xBF", "Ŋŋ"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(row.name));
        // The lookup is part of the test: names come in mixed case and as both ISO and Windows or
        // CP spellings, and an unknown one ends the test before any conversion.
        const Vorsk::CHARSET id = CharsetID(row.name);
        ASSERT_NE(id, Vorsk::CHARSET_UNSUPPORTED);
        std::string utf8;
        // The count is in source bytes, not in what was written: the ISO-8859-15 row consumes 3
        // bytes and produces 3 + 2 + 2 = 7.
        EXPECT_EQ(Convert(id, Vorsk::CHARSET_UTF8, row.bytes, utf8), row.bytes.size());
        EXPECT_EQ(utf8, row.utf8);
        std::string back;
        Convert(Vorsk::CHARSET_UTF8, id, utf8, back);
        EXPECT_EQ(back, row.bytes);
    }
}

} // namespace
