/*
 * Checks how a configuration value turns its stored text into numbers, booleans, dates and
 * strings, and how typed writes turn those back into text. The fixture builds one section, Net,
 * with one value, V, and most tests go through handles to it. A write or typed creation changes
 * the text held by the configuration and a read parses that text again, so the expected results
 * are texts and parsed values. The accessed flag is shared state that reads and writes both set,
 * so tests clear it just before the operation they examine.
 */
#include "TimeZone.h"

#include <VorskCore/VorskConfig.h>
#include <VorskCore/VorskDateTime.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

// Each test gets its own fixture, so texts and flags left by one test do not reach the next. The
// members are public because ExpectReads, a free function, calls With on the fixture.
class ConfigAccessTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The date tests expect local times, so the zone is pinned; without this line their texts
        // would depend on the machine.
        UseTimeZone(ZONE_PARIS);
        section = config.CreateSection(u"Net");
        section.CreateValue(u"V");
    }

    // The value V holding `text`, its flag cleared.
    Config::Value With(const std::u16string& text)
    {
        // The handle is const yet assignable, because assignment writes to the configuration and
        // not to the handle. The reset must come after the write, which itself sets the flag.
        const Config::Value value = section[u"V"];
        value = text;
        config.ResetAccessedFlags();
        return value;
    }

    Config config;
    Config::Section section;
};

// Runs `read` on each text; nullopt where it must throw InvalidConversionException.
template <class T, class Read>
void ExpectReads(ConfigAccessTest& test, Read read,
                 std::initializer_list<std::pair<std::u16string, std::optional<T>>> cases)
{
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(Utf8(text));
        const Config::Value value = test.With(text);
        if (expected) {
            EXPECT_EQ(read(value), *expected);
        } else {
            // Catching by hand instead of using EXPECT_THROW lets the message be compared.
            // ADD_FAILURE does not leave the function, so the flag check below still runs after an
            // unexpected conversion.
            try {
                read(value);
                ADD_FAILURE() << "converted";
            } catch (const Config::InvalidConversionException& error) {
                // The message holds the section and value names from SetUp, so renaming either
                // there breaks this text.
                EXPECT_EQ(error.What(), u"Unable to convert the value Net::V to the requested type.");
            }
        }
        // Every read marks the value, a failed one too.
        EXPECT_TRUE(value.IsAccessed());
    }
}

TEST_F(ConfigAccessTest, SignedIntegers)
{
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    // Leading blanks and a sign are accepted, trailing characters are not, and numbers out of
    // range clamp: 99999999999 gives 2147483647. The text with an embedded null needs the explicit
    // length 3 to keep its tail, and its literal is split because "\02" would be read as one octal
    // escape.
    ExpectReads<std::int32_t>(*this, [](const Config::Value& v) { return v.AsInt(); },
                              {
                                  {u"42", 42},
                                  {u"+7", 7},
                                  {u"  -3", -3},
                                  {u"\t8", 8},
                                  {u"-2147483648", min},
                                  {u"99999999999", max},
                                  {u"-99999999999", min},
                                  {u"42 ", std::nullopt},
                                  {u"4x", std::nullopt},
                                  {u"0x10", std::nullopt},
                                  {u"", std::nullopt},
                                  {u" ", std::nullopt},
                                  {u"-", std::nullopt},
                                  {std::u16string(u"1\0" u"2", 3), std::nullopt},
                              });
}

TEST_F(ConfigAccessTest, UnsignedIntegers)
{
    // A minus sign negates modulo 2^32, so -4294967295 becomes 4294967296 - 4294967295 = 1. A
    // magnitude above 4294967295 clamps to that maximum whatever its sign, which is why
    // -4294967296 does not give 0.
    ExpectReads<std::uint32_t>(*this, [](const Config::Value& v) { return v.AsUInt(); },
                               {
                                   {u"4294967295", 4294967295u},
                                   {u"-1", 4294967295u},
                                   {u" -4294967295", 1u},
                                   {u"4294967296", 4294967295u},
                                   {u"-4294967296", 4294967295u},
                                   {u"123456789012345678901234567890", 4294967295u},
                                   {u"+12", 12u},
                                   {u"12.0", std::nullopt},
                                   {u"", std::nullopt},
                               });
    // The 16-bit read wraps instead of clamping: 65537 - 65536 = 1, and -1 becomes 65535.
    ExpectReads<std::uint16_t>(*this, [](const Config::Value& v) { return v.AsUShort(); },
                               {
                                   {u"65537", std::uint16_t(1)},
                                   {u"80", std::uint16_t(80)},
                                   {u"-1", std::uint16_t(65535)},
                                   {u"x", std::nullopt},
                               });
}

TEST_F(ConfigAccessTest, DoublesAndBooleans)
{
    ExpectReads<double>(*this, [](const Config::Value& v) { return v.AsDouble(); },
                        {
                            {u"0.5", 0.5},
                            {u" -1e3", -1000.0},
                            {u"3", 3.0},
                            {u"0.5x", std::nullopt},
                            {u"", std::nullopt},
                        });
    // A number is true when it is not zero, and the words true and false match in any case shown
    // here. Unlike the numeric reads, a leading blank before a word is refused.
    ExpectReads<bool>(*this, [](const Config::Value& v) { return v.AsBool(); },
                      {
                          {u"0", false},
                          {u"2", true},
                          {u"-1", true},
                          {u"TRUE", true},
                          {u"True", true},
                          {u"False", false},
                          {u"yes", std::nullopt},
                          {u"", std::nullopt},
                          {u" true", std::nullopt},
                      });
}

TEST_F(ConfigAccessTest, NumberWrites)
{
    const Config::Value value = section[u"V"];
    struct Case {
        // The write is deferred in a closure so that the loop can clear the flags first; running
        // it while the table is built would leave only the last text.
        std::function<void()> write;
        std::u16string stored;
    };
    // The casts choose the assignment overload under test. Doubles are written with six
    // significant digits, so 1234567.0 is stored as 1.23457e+06 and does not read back exactly,
    // while 3.0 loses its decimal point.
    const Case cases[] = {
        {[&] { value = std::int32_t(-12); }, u"-12"},
        {[&] { value = std::uint32_t(4294967295u); }, u"4294967295"},
        {[&] { value = std::uint16_t(65535); }, u"65535"},
        {[&] { value = 0.5; }, u"0.5"},
        {[&] { value = 3.0; }, u"3"},
        {[&] { value = 1234567.0; }, u"1.23457e+06"},
        {[&] { value = -0.000125; }, u"-0.000125"},
        {[&] { value = true; }, u"true"},
        {[&] { value = false; }, u"false"},
    };
    for (const Case& c : cases) {
        config.ResetAccessedFlags();
        c.write();
        // The flag has to be checked before AsWString, since that read would set it as well.
        EXPECT_TRUE(value.IsAccessed());
        EXPECT_EQ(value.AsWString(), c.stored);
    }
    value = true;
    EXPECT_TRUE(value.AsBool());
}

TEST_F(ConfigAccessTest, Texts)
{
    const Config::Value value = section[u"V"];
    // Narrow strings are taken as UTF-8 and stored as UTF-16: the two bytes C3 A9 become the
    // single unit 00E9, and AsString encodes them back.
    value = std::string("\xC3\xA9");
    EXPECT_EQ(value.AsWString(), std::u16string(1, char16_t(0x00E9)));
    EXPECT_EQ(value.AsString(), "\xC3\xA9");
    value = "caf\xC3\xA9";
    EXPECT_EQ(value.AsWString(), u"caf\u00e9");
    value = u"\U0001F600";
    EXPECT_EQ(value.AsString(), "\xF0\x9F\x98\x80");
    value = std::u16string(u"wide");
    EXPECT_EQ(value.AsWString(), u"wide");
    // The cast selects the const char* overload, where a null pointer stores an empty text.
    value = static_cast<const char*>(nullptr);
    EXPECT_TRUE(value.IsEmpty());
}

TEST_F(ConfigAccessTest, DateTimes)
{
    const Config::Value value = section[u"V"];
    // 2004-12-10 13:05:09 UTC is 14:05:09 in Paris.
    const DateTime date(2004, 11, 10, 13, 5, 9, true);
    // Months count from zero in this constructor, so 11 is December. The stored text carries no
    // zone; reading takes it as local time, which restores the same instant only while the zone is
    // unchanged.
    value = date;
    EXPECT_EQ(value.AsWString(), u"2004/12/10 14:05:09");
    EXPECT_EQ(value.AsDateTime(), date);

    // The free-form grammar reads other spellings too.
    value = u"10 Dec 2004 14:05:09";
    EXPECT_EQ(value.AsDateTime(), date);

    value = u"not a date";
    config.ResetAccessedFlags();
    EXPECT_THROW(value.AsDateTime(), Config::InvalidConversionException);
    EXPECT_TRUE(value.IsAccessed());

    // An invalid date-time does not format; the flag is set all the same.
    config.ResetAccessedFlags();
    // Formatting fails before the text is replaced, so the value still holds the earlier text
    // afterwards.
    EXPECT_THROW(value = DateTime(-5), DateTimeException);
    EXPECT_TRUE(value.IsAccessed());
    EXPECT_EQ(value.AsWString(), u"not a date");
}

TEST_F(ConfigAccessTest, TypedCreation)
{
    section.CreateValue(u"I", std::int32_t(-1));
    section.CreateValue(u"U", std::uint32_t(7));
    section.CreateValue(u"S", std::uint16_t(8));
    section.CreateValue(u"D", 2.5);
    section.CreateValue(u"B", false);
    // Zero is midnight UTC on 1970/01/01, which the Paris zone shows as 01:00:00.
    section.CreateValue(u"T", DateTime(0));
    section.CreateValue(u"N", std::string("n"));
    section.CreateValue(u"C", "c");
    section.CreateValue(u"W", std::u16string(u"w"));
    section.CreateValue(u"P", u"p");
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        {u"I", u"-1"}, {u"U", u"7"}, {u"S", u"8"}, {u"D", u"2.5"}, {u"B", u"false"},
        {u"T", u"1970/01/01 01:00:00"}, {u"N", u"n"}, {u"C", u"c"}, {u"W", u"w"}, {u"P", u"p"},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_TRUE(section[name].IsAccessed()) << Utf8(name);
        EXPECT_EQ(section[name].AsWString(), text) << Utf8(name);
    }

    try {
        // Names ignore case, so "i" collides with "I". The message quotes the spelling passed in,
        // and the failed call leaves the existing text alone.
        section.CreateValue(u"i", std::int32_t(5));
        FAIL() << "created twice";
    } catch (const Config::ValueAlreadyExistsException& error) {
        EXPECT_EQ(error.What(), u"The value Net::i already exists.");
    }
    EXPECT_EQ(section[u"I"].AsWString(), u"-1");
}

TEST_F(ConfigAccessTest, MissingSectionsAndValues)
{
    // Building a handle looks nothing up, so these constructors succeed for names that do not
    // exist; the exception comes from the first operation. Writing through such a handle throws
    // too and does not create the section.
    const Config::ConstValue missingValue(&config, u"Net", u"Nope");
    const Config::Value missingSection(&config, u"Gone", u"V");
    EXPECT_THROW(missingValue.AsInt(), Config::CannotFindValueException);
    EXPECT_THROW(missingSection.AsBool(), Config::CannotFindSectionException);
    EXPECT_THROW(missingSection = 1, Config::CannotFindSectionException);
    EXPECT_THROW(Config::Section(&config, u"Gone").CreateValue(u"X", 1.0), Config::CannotFindSectionException);
    EXPECT_FALSE(config.SectionExists(u"Gone"));
}

} // namespace
