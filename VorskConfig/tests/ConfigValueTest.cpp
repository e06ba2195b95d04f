// Configuration values: typed reads, typed assignments, recording.

#include "VorskTestSupport.h"

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskXML/VorskXMLFormatRules.h>
#include <VorskXML/VorskXMLRangeRules.h>

#include <VorskCore/VorskDateTime.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ConfigValueTests {

using namespace VorskConfig;
using namespace std::string_literals;
using Vorsk::Testing::Utf8;
using Section = XMLConfig::Section;
using SectionPtr = XMLConfig::SectionPtr;
using ValuePtr = XMLConfig::ValuePtr;

// A committed root with one value.
struct Fixture {
    SectionPtr root{new Section(u"X", u"Config", u"/", u"")};
    ValuePtr value;
    explicit Fixture(const std::u16string& text = u"")
    {
        value = root->CreateValue(u"v", text);
        // Drops the record of the creation and makes the section a committed one, so that a test
        // sees records of its own assignments only.
        root->CommitModifications();
    }
};

TEST(ConfigValue, TypedReads)
{
    // The temporary Fixture is gone once the lambda returns; the returned pointer alone keeps the
    // value alive.
    auto read = [](const char16_t* text) { return Fixture(text).value; };
    EXPECT_EQ(read(u"12")->AsInt(), 12);
    // Blanks before a number are skipped, but anything left after it, even a blank, makes the read
    // fail.
    EXPECT_EQ(read(u" 12")->AsInt(), 12);
    for (const char16_t* bad : {u"12 ", u"", u"1e3", u"x"})
        EXPECT_THROW(read(bad)->AsInt(), XMLConfig::InvalidConversionException) << Utf8(bad);
    // The exponent is valid for a double, while AsInt stops at the "e" and refuses the rest.
    EXPECT_EQ(read(u"1e3")->AsDouble(), 1000.0);
    EXPECT_THROW(read(u"1e3 ")->AsDouble(), XMLConfig::InvalidConversionException);
    // The number is cut to 16 bits without an error: 70000 - 65536 = 4464.
    EXPECT_EQ(read(u"70000")->AsUShort(), 4464);
    // A negative number wraps around: 2^32 - 1 = 4294967295.
    EXPECT_EQ(read(u"-1")->AsUInt(), 4294967295U);
    EXPECT_EQ(read(u"3000000000")->AsUInt(), 3000000000U);
    // A number counts as true unless it is zero, and "00" is read as the number 0. Of words, true
    // and false are taken in any case, and "yes" is refused.
    EXPECT_TRUE(read(u"-1")->AsBool());
    EXPECT_FALSE(read(u"0")->AsBool());
    EXPECT_FALSE(read(u"00")->AsBool());
    EXPECT_TRUE(read(u"TRUE")->AsBool());
    EXPECT_FALSE(read(u"False")->AsBool());
    EXPECT_THROW(read(u"yes")->AsBool(), XMLConfig::InvalidConversionException);
    // The narrow read gives UTF-8, so the one UTF-16 unit 00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(read(u"caf\u00e9")->AsString(), "caf\xC3\xA9");
    EXPECT_EQ(Utf8(read(u"text")->AsWString()), "text");
    EXPECT_EQ(read(u"2004/12/10 10:20:30")->AsDateTime("").UTCTime(),
              Vorsk::DateTime("2004/12/10 10:20:30").UTCTime());
    EXPECT_THROW(read(u"not a date")->AsDateTime(""), XMLConfig::InvalidConversionException);
}

TEST(ConfigValue, AccessedFlag)
{
    Fixture fixture(u"5");
    EXPECT_FALSE(fixture.value->Accessed());
    // WSValue reads the text without setting the flag, which lets the tests inspect a value
    // unnoticed; IsEmpty below does set it.
    EXPECT_EQ(Utf8(fixture.value->WSValue()), "5");
    EXPECT_FALSE(fixture.value->Accessed());
    EXPECT_FALSE(fixture.value->IsEmpty());
    EXPECT_TRUE(fixture.value->Accessed());
    fixture.value->Accessed(false);
    EXPECT_THROW(Fixture(u"x").value->AsInt(), XMLConfig::InvalidConversionException);
    Fixture failing(u"x");
    EXPECT_THROW(failing.value->AsInt(), XMLConfig::InvalidConversionException);
    // The flag is set even when the conversion throws, so it tells that a read was tried, not that
    // it succeeded.
    EXPECT_TRUE(failing.value->Accessed());
}

TEST(ConfigValue, TypedAssignments)
{
    Fixture fixture;
    XMLConfig::Value& value = *fixture.value;
    value = 0.1234567;
    // Doubles are written with six significant digits, so 0.1234567 is rounded and does not
    // survive a round trip.
    EXPECT_EQ(Utf8(value.WSValue()), "0.123457");
    value = 1e6;
    // 1000000 needs seven digits, one more than the six kept, hence the exponent form.
    EXPECT_EQ(Utf8(value.WSValue()), "1e+06");
    value = true;
    EXPECT_EQ(Utf8(value.WSValue()), "true");
    value = std::int32_t{-42};
    EXPECT_EQ(Utf8(value.WSValue()), "-42");
    value = std::uint32_t{4000000000U};
    EXPECT_EQ(Utf8(value.WSValue()), "4000000000");
    value = std::uint16_t{65535};
    EXPECT_EQ(Utf8(value.WSValue()), "65535");
    // A std::string is taken as UTF-8, but the C string in the next assignment is not: there each
    // byte is one character, and 80 becomes the euro sign as in Windows-1252. The two narrow
    // overloads are not interchangeable.
    value = std::string("caf\xC3\xA9");
    EXPECT_EQ(value.WSValue(), u"caf\u00e9");
    value = "caf\xE9 \x80";
    EXPECT_EQ(value.WSValue(), u"caf\u00e9 \u20ac");
    // The cast selects the narrow overload; a null pointer is accepted and gives an empty text.
    value = static_cast<const char*>(nullptr);
    EXPECT_TRUE(value.WSValue().empty());
    value = u"wide";
    EXPECT_EQ(Utf8(value.WSValue()), "wide");
    value = std::u16string(u"string");
    EXPECT_EQ(Utf8(value.WSValue()), "string");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The text is written in local time, so the zone is set to UTC first; otherwise the expected
    // hour would depend on the machine.
    value = Vorsk::DateTime(1100000000);
    EXPECT_EQ(Utf8(value.WSValue()), "2004/11/09 11:33:20");
    EXPECT_FALSE(value.Accessed());
}

TEST(ConfigValue, RulesNormaliseAndReject)
{
    Fixture fixture(u"7");
    XMLConfig::Value& value = *fixture.value;
    value.ValidationRule(new VorskXML::XMLValidationRuleForInt(0, true, 100, true, {}));
    // Taken after the rule is attached, so the comparisons below measure the refused assignments
    // alone.
    const std::uint32_t before = fixture.root->InternalID();
    const std::size_t records = fixture.root->Modifications().size();
    // " 5 " fails although 5 is in range: the rule does not trim blanks.
    for (const char16_t* bad : {u"abc", u"101", u" 5 "})
        EXPECT_THROW(value = bad, XMLConfig::InvalidValueException) << Utf8(bad);
    EXPECT_THROW(value = std::int32_t{-1}, XMLConfig::InvalidValueException);
    EXPECT_EQ(Utf8(value.WSValue()), "7");
    // The rule is checked before anything changes: a refused assignment keeps the text, the
    // counter and the records as they were.
    EXPECT_EQ(fixture.root->InternalID(), before);
    EXPECT_EQ(fixture.root->Modifications().size(), records);

    value.ValidationRule(new VorskXML::XMLValidationRuleForFilePath);
    value = u"c:\\\\dir\\\\file\\";
    // Unescaped, the input has doubled backslashes and one at the end; the rule folds the doubles,
    // drops the last one, and the value stores the result instead of the input.
    EXPECT_EQ(Utf8(value.WSValue()), "c:\\dir\\file");
    EXPECT_THROW(value = u"relative", XMLConfig::InvalidValueException);
}

TEST(ConfigValue, AssignmentsRecordInCommittedSections)
{
    Fixture fixture(u"old");
    const std::uint32_t before = fixture.root->InternalID();
    *fixture.value = u"first";
    *fixture.value = u"second";
    const auto& records = fixture.root->Modifications();
    // Two assignments to one value stay two records and are not merged.
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records.front().Type, XMLConfig::VALUE_UPDATED);
    EXPECT_EQ(Utf8(records.front().Name), "v");
    EXPECT_EQ(Utf8(records.front().Path), "/X/");
    // A record holds the value as it was before the change: "old" for the first assignment,
    // "first" for the second.
    EXPECT_EQ(Utf8(records.front().Value->WSValue()), "old");
    EXPECT_EQ(Utf8(records.back().Value->WSValue()), "first");
    EXPECT_EQ(fixture.root->InternalID(), before + 2);

    // In a section created since the last commit nothing is recorded, but
    // InternalID still counts.
    const SectionPtr fresh = fixture.root->CreateSection(u"new", u"");
    const ValuePtr inFresh = fresh->CreateValue(u"w", u"0"s);
    // Read after the creation of "w", so that just the two assignments count.
    const std::uint32_t freshBefore = fresh->InternalID();
    *inFresh = u"1";
    *inFresh = u"2";
    EXPECT_TRUE(fresh->Modifications().empty());
    EXPECT_EQ(fresh->InternalID(), freshBefore + 2);
}

TEST(ConfigValue, EqualityIgnoresRulesAndFlags)
{
    XMLConfig::Value a(u"n", u"/X/", u"t", nullptr);
    XMLConfig::Value b(u"n", u"/X/", u"t", nullptr);
    a.ValidationRule(new VorskXML::XMLValidationRuleForBoolean);
    b.Accessed(true);
    EXPECT_TRUE(a == b);
    // Differs from a in the case of its text only, and that is enough to be unequal.
    XMLConfig::Value c(u"n", u"/X/", u"T", nullptr);
    EXPECT_TRUE(a != c);
    std::u16string out = u"kept";
    EXPECT_FALSE(a.GetExtendedAttribute(u"x", out));
    a.ExtendedAttributes().emplace(u"x", u"1");
    EXPECT_TRUE(a.GetExtendedAttribute(u"x", out));
    EXPECT_EQ(Utf8(out), "1");
}

TEST(ConfigValue, ValueOutlivesItsSection)
{
    ValuePtr survivor;
    ValuePtr snapshot;
    {
        Fixture fixture(u"a");
        survivor = fixture.value;
        *survivor = u"b";
        // The record's value is a separate object holding the earlier text "a", and it also
        // outlives the section here.
        snapshot = fixture.root->Modifications().back().Value;
        ASSERT_EQ(survivor->Owner(), fixture.root.Get());
    }
    // The dying section clears the owner of its value and of the recorded one; a stale pointer
    // would send the next assignment into freed memory.
    EXPECT_EQ(survivor->Owner(), nullptr);
    EXPECT_EQ(snapshot->Owner(), nullptr);
    survivor->ValidationRule(new VorskXML::XMLValidationRuleForInt);
    // The rule belongs to the value, so it still applies without an owner.
    EXPECT_THROW(*survivor = u"x", XMLConfig::InvalidValueException);
    *survivor = std::int32_t{3};
    *snapshot = u"changed";
    EXPECT_EQ(Utf8(survivor->WSValue()), "3");
    EXPECT_EQ(Utf8(snapshot->WSValue()), "changed");
}

} // namespace ConfigValueTests
