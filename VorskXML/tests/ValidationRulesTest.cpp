// Validation rules: tests, normalisation, rule-info texts, binary forms.

#include "VorskTestSupport.h"

#include <VorskXML/VorskXMLFormatRules.h>
#include <VorskXML/VorskXMLRangeRules.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskCore/VorskRegularExpression.h>

#include <gtest/gtest.h>

#include <limits>

namespace ValidationRulesTests {

using namespace VorskXML;
using Vorsk::Testing::Utf8;
using Texts = std::vector<std::u16string>;

// The string starts with other text because none of the expected descriptions contain it: a rule
// that appends to its argument instead of replacing it fails the exact comparisons.
std::string Info(const XMLValidationRule& rule)
{
    std::u16string info = u"old text";
    rule.GetRuleInfoString(info);
    return Utf8(info);
}

// Checks that every `valid` text passes and every `invalid` one fails.
void CheckTexts(const XMLValidationRule& rule, const Texts& valid, const Texts& invalid)
{
    for (const std::u16string& text : valid)
        EXPECT_TRUE(rule.IsDataValid(text)) << Info(rule) << " [" << Utf8(text) << "]";
    for (const std::u16string& text : invalid)
        EXPECT_FALSE(rule.IsDataValid(text)) << Info(rule) << " [" << Utf8(text) << "]";
}

// Writes the rule and reads it back as a section reader does: the type,
// then a default rule of that type reads its own fields.
XMLValidationRulePtr RoundTrip(const XMLValidationRule& rule, std::string* bytes = nullptr)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    rule.Serialize(stream);
    if (bytes != nullptr)
        *bytes = buffer.Bytes();
    // The type text has to come off the stream first, because UnSerialize reads only the fields
    // that follow it.
    std::u16string type;
    stream >> type;
    XMLValidationRulePtr copy = XMLValidationRule::CreateDefault(type);
    // A fatal assertion returns without a value and so cannot stand in a function that returns a
    // pointer. The null check below guards the call instead.
    EXPECT_FALSE(copy.IsNull()) << Utf8(type);
    if (copy)
        copy->UnSerialize(stream);
    // Nothing may be left over: a field that Serialize writes and UnSerialize skips shows up here.
    EXPECT_TRUE(buffer.EndOfFile());
    return copy;
}

TEST(ValidationRules, TypeTextsAndDefaults)
{
    // The literals pin the exact texts because Serialize writes the type as text. After a change,
    // CreateDefault would no longer recognise the type in data already written.
    const std::pair<const std::u16string*, const char*> types[] = {
        {&XMLValidationRule::STRING_TYPE_INT, "int"},           {&XMLValidationRule::STRING_TYPE_UINT, "unsignedInt"},
        {&XMLValidationRule::STRING_TYPE_FLOAT, "float"},       {&XMLValidationRule::STRING_TYPE_STRING, "string"},
        {&XMLValidationRule::STRING_TYPE_BOOL, "boolean"},      {&XMLValidationRule::STRING_TYPE_DATETIME, "dateTime"},
        {&XMLValidationRule::STRING_TYPE_FILE_PATH, "filePath"}, {&XMLValidationRule::STRING_TYPE_URI, "uri"},
        {&XMLValidationRule::STRING_TYPE_HOSTNAME, "hostname"}, {&XMLValidationRule::STRING_TYPE_CUSTOM, "custom"},
    };
    for (const auto& [type, text] : types) {
        EXPECT_EQ(Utf8(*type), text);
        const XMLValidationRulePtr rule = XMLValidationRule::CreateDefault(*type);
        ASSERT_FALSE(rule.IsNull());
        EXPECT_EQ(rule->DataType(), *type);
    }
    // The lookup is case-sensitive, and an unknown type gives a null pointer, not an exception.
    EXPECT_TRUE(XMLValidationRule::CreateDefault(u"Int").IsNull());
    EXPECT_TRUE(XMLValidationRule::CreateDefault(u"String").IsNull());
    EXPECT_EQ(dynamic_cast<XMLValidationRuleForHostname&>(*XMLValidationRule::CreateDefault(u"hostname"))
                  .MinimumLength(),
              1U);
    EXPECT_EQ(Info(XMLValidationRuleForBoolean()), " type = \"boolean\"");
    // A custom rule leaves its pattern out of the description, so rules with different patterns
    // describe themselves alike.
    EXPECT_EQ(Info(XMLValidationRuleCustom(u"[0-9]{3}")), " type = \"custom\"");
}

TEST(ValidationRules, CountsAndCopies)
{
    XMLValidationRulePtr rule(new XMLValidationRuleForInt(1, true, 10, false, {}));
    rule->AddRef();
    rule->AddRef();
    EXPECT_EQ(rule->NbRef(), 3);
    const XMLValidationRuleForInt copy(dynamic_cast<const XMLValidationRuleForInt&>(*rule));
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_EQ(Info(copy), Info(*rule));
    XMLValidationRuleForInt assigned;
    // The target first gets a count of 1, which differs from the source's 0, so an assignment that
    // copied the count would be noticed.
    assigned.AddRef();
    assigned = copy;
    EXPECT_EQ(assigned.NbRef(), 1);
    EXPECT_EQ(Info(assigned), " type = \"int\" minInclusive = \"1\" maxExclusive = \"10\"");
    // Both extra references are given back, from 3 to 2 to 1. The last one belongs to the smart
    // pointer, which releases it itself.
    rule->Release();
    EXPECT_EQ(rule->Release(), 1);
}

TEST(ValidationRules, Int)
{
    const XMLValidationRuleForInt open;
    // Leading blanks and a sign are accepted, trailing blanks are not. Without bounds, a number
    // too large for 32 bits still passes.
    CheckTexts(open, {u"  42", u"-7", u"+7", u"99999999999", u"-2147483648"}, {u"42 ", u"", u"4x", u"1e3", u" "});
    EXPECT_EQ(Info(open), " type = \"int\"");

    // A lower bound above the upper one cancels the range: with 10 and 5 even the extreme values
    // pass, and no bounds are described.
    const XMLValidationRuleForInt swapped(10, true, 5, true, {});
    CheckTexts(swapped, {u"-2147483648", u"7", u"2147483647"}, {});
    EXPECT_EQ(Info(swapped), " type = \"int\"");

    // The enumeration takes the place of the range: 20 and 30 pass although they lie outside 1 to
    // 10, and 5 fails inside it. Members are sorted and duplicates dropped, so 30, 20, 20 is
    // described as 20;30.
    const XMLValidationRuleForInt enumerated(1, true, 10, true, {u"30", u"20", u"20"});
    CheckTexts(enumerated, {u"20", u"30", u" 30"}, {u"5", u"1"});
    EXPECT_EQ(Info(enumerated), " type = \"int\" minInclusive = \"1\" maxInclusive = \"10\" enumeration = \"20;30\"");

    // The no-bound value still counts with its flag.
    const XMLValidationRuleForInt exclusive(std::numeric_limits<std::int32_t>::min(), false, 0, false, {});
    CheckTexts(exclusive, {u"-1", u"-2147483647"}, {u"-2147483648", u"0"});
    // The smallest 32-bit value counts as no lower bound in the description, although the check
    // above rejects it as an exclusive minimum.
    EXPECT_EQ(Info(exclusive), " type = \"int\" maxExclusive = \"0\"");
}

TEST(ValidationRules, BadEnumerationMembers)
{
    for (const std::u16string member : {u"1x", u"7 ", u"", u"abc"}) {
        try {
            XMLValidationRuleForInt rule(0, true, 9, true, {u"1", member});
            FAIL() << "accepted [" << Utf8(member) << "]";
        } catch (const XMLValidationRule::InvalidEnumValueException& error) {
            // The text names the offending member and the type, but not the bounds 0 and 9.
            EXPECT_EQ(Utf8(error.What()), " (Value : " + Utf8(member) + ") (Criteria : type = \"int\")");
        }
    }
    EXPECT_THROW(XMLValidationRuleForFloat(0, true, 1, true, {u"nan"}), XMLValidationRule::InvalidEnumValueException);
    EXPECT_THROW(XMLValidationRuleForUInt(0, true, 1, true, {u"x"}), XMLValidationRule::XMLValidationRuleException);
    const XMLValidationRule::InvalidEnumValueException error(u" (Value : x)");
    const std::unique_ptr<Vorsk::BaseException> copy(error.Copy());
    EXPECT_NE(dynamic_cast<XMLValidationRule::InvalidEnumValueException*>(copy.get()), nullptr);
}

TEST(ValidationRules, UnsignedInt)
{
    const XMLValidationRuleForUInt open;
    CheckTexts(open, {u"-1", u"0", u"3000000000", u"99999999999"}, {u"", u"1.5", u"1 "});
    const XMLValidationRuleForUInt small(0, true, 100, true, {});
    CheckTexts(small, {u"100", u"0"}, {u"-1", u"101"});
    // Above the signed range, texts and members read as unsigned numbers.
    const XMLValidationRuleForUInt large(3000000000U, true, 4000000000U, true, {});
    CheckTexts(large, {u"3000000000", u"4000000000"}, {u"2147483647", u"4000000001"});
    EXPECT_EQ(Info(large), " type = \"unsignedInt\" minInclusive = \"3000000000\" maxInclusive = \"4000000000\"");
    // "-1" wraps to 4294967295 and 99999999999 is cut to that same largest value, so three members
    // become two.
    const XMLValidationRuleForUInt members(0, true, 10, true, {u"3000000000", u"-1", u"99999999999"});
    EXPECT_EQ(Info(members), " type = \"unsignedInt\" maxInclusive = \"10\""
                             " enumeration = \"3000000000;4294967295\"");
    CheckTexts(members, {u"3000000000", u"4294967295", u"-1"}, {u"5", u"2147483647"});
}

TEST(ValidationRules, Float)
{
    const XMLValidationRuleForFloat open;
    CheckTexts(open, {u"0", u"-3.5", u"1e300", u" 2"}, {u"", u"1e999", u"-1e999", u"2 ", u"1,5", u"nan"});
    EXPECT_EQ(Info(open), " type = \"float\"");
    // Unlike for integers, the range still applies beside the enumeration: 2 is a member but fails
    // above the maximum of 1. Members match by value, so 0.50 and 5e-1 both equal 0.5.
    const XMLValidationRuleForFloat members(0, true, 1, true, {u"0.5", u"2"});
    CheckTexts(members, {u"0.5", u"0.50", u"5e-1"}, {u"2", u"0.25"});
    EXPECT_EQ(Info(members), " type = \"float\" minInclusive = \"0\" maxInclusive = \"1\" enumeration = \"0.5;2\"");
    const XMLValidationRuleForFloat tiny(0.000001, false, 1e7, true, {});
    EXPECT_EQ(Info(tiny), " type = \"float\" minExclusive = \"1e-06\" maxInclusive = \"1e+07\"");
}

TEST(ValidationRules, String)
{
    const XMLValidationRuleForString lengths(2, 4, {});
    CheckTexts(lengths, {u"ab", u"abc", u"abcd"}, {u"a", u"abcde", u""});
    EXPECT_EQ(Info(lengths), " type = \"string\" minLength = \"2\" maxLength = \"4\"");
    // Members are trimmed when the rule is built, texts are not: " red " is kept as "red", so
    // "red" passes and " red" fails.
    const XMLValidationRuleForString members(2, 4, {u" red ", u"Blue"});
    CheckTexts(members, {u"red", u"Blue"}, {u"blue", u" red", u" red "});
    const XMLValidationRuleForString swapped(5, 2, {});
    CheckTexts(swapped, {u"", u"abcdefgh"}, {});
    const XMLValidationRuleForString described(0, 10, {u"b", u"a"});
    EXPECT_EQ(Info(described), " type = \"string\" maxLength = \"10\" enumeration = \"a;b\"");
    // A member of blanks is trimmed to an empty one and still kept, so the empty text matches it
    // while a single blank does not.
    const XMLValidationRuleForString blank(0, 10, {u"   "});
    CheckTexts(blank, {u""}, {u" "});
}

TEST(ValidationRules, Boolean)
{
    const XMLValidationRuleForBoolean rule;
    // Accepted are the two words in any case and whole numbers, even one beyond 32 bits. A blank
    // before the word fails, unlike the leading blanks of the numeric rules.
    CheckTexts(rule, {u"true", u"TRUE", u"tRuE", u"false", u"False", u"0", u"1", u"-1", u"+12", u"99999999999"},
               {u"yes", u"on", u"t", u"1.5", u"", u"true ", u" true"});
}

TEST(ValidationRules, DateTime)
{
    const XMLValidationRuleForDateTime rule;
    CheckTexts(rule, {u"2004/12/10 10:20:30"}, {u"not a date", u""});
}

TEST(ValidationRules, FilePath)
{
    const XMLValidationRuleForFilePath rule;
    // An empty path is valid. A drive letter needs a separator right after the colon, so c:file
    // fails as a relative path does.
    CheckTexts(rule, {u"", u"c:\\dir\\file", u"c:/dir", u"\\\\server\\share", u"/home/kyto", u"//server/share"},
               {u"dir\\file", u"c:file", u"c:\\dir\\*.txt", u"/a?b", u"/a|b", u"/a\"b", u"/a<b", u"/a>b", u"relative"});
    // Runs of separators shrink to one and trailing ones go. A backslash in the text turns its
    // slashes into backslashes too, while x/y without one stays as it is. A text of slashes alone
    // ends up empty.
    const std::pair<std::u16string, std::u16string> normalised[] = {
        {u"c:\\\\dir\\\\\\sub\\", u"c:\\dir\\sub"},
        {u"\\\\server\\share\\", u"\\server\\share"},
        {u"/home//kyto///", u"/home/kyto"},
        {u"a/\\b\\/c//\\/d", u"a\\b\\c\\d"},
        {u"x/y", u"x/y"},
        {u"", u""},
        {u"///", u""},
    };
    for (const auto& [text, expected] : normalised) {
        std::u16string copy = text;
        rule.NormalizeData(copy);
        EXPECT_EQ(Utf8(copy), Utf8(expected)) << Utf8(text);
    }
}

TEST(ValidationRules, URI)
{
    const XMLValidationRuleForURI rule;
    CheckTexts(rule, {u"http://www.example.com/path?q=1", u"file:///home/x"}, {u"not a uri", u""});
}

TEST(ValidationRules, Hostname)
{
    const XMLValidationRuleForHostname rule;
    CheckTexts(rule, {u"localhost", u"www.example.com", u"a-1.b2", u"192.168.0.1"},
               {u"", u"a..b", u"a.", u".a", u"under_score", u"with space", u"caf\u00e9"});
    // A minimum length of 0 admits the empty name, but the check for empty labels still rejects
    // a..b.
    CheckTexts(XMLValidationRuleForHostname(0), {u""}, {u"a..b"});
}

TEST(ValidationRules, Custom)
{
    // The pattern must cover the whole text: 1234 contains three digits in a row and still fails.
    const XMLValidationRuleCustom digits(u"[0-9]{3}");
    CheckTexts(digits, {u"123"}, {u"1234", u"a123", u"12"});
    CheckTexts(XMLValidationRuleCustom(u"a*"), {u"", u"aaa"}, {u"b"});
    EXPECT_THROW(XMLValidationRuleCustom(u"([0-9]").IsDataValid(u"1"), Vorsk::RegularExpressionException);
}

TEST(ValidationRules, BinaryForms)
{
    std::string bytes;
    RoundTrip(XMLValidationRuleForInt(1, true, 10, false, {u"3", u"2"}), &bytes);
    // The 30 bytes are the character count 3 in two bytes, "int" in two-byte units, minimum 1 with
    // its inclusive flag 1, maximum 10 with flag 0, the member count 2, and the members in sorted
    // order. Numbers are little-endian.
    EXPECT_EQ(Vorsk::Testing::Hex(bytes),
              Vorsk::Testing::Hex(Vorsk::Testing::Bytes({3, 0, 'i', 0, 'n', 0, 't', 0, 1, 0, 0, 0, 1, 10, 0, 0, 0, 0,
                                                         2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0})));
    RoundTrip(XMLValidationRuleForHostname(0), &bytes);
    // Two bytes of character count, eight characters of two bytes each, and the four-byte minimum
    // length. A boolean rule below has no fields after its type.
    EXPECT_EQ(bytes.size(), 2U + 16U + 4U);
    RoundTrip(XMLValidationRuleForBoolean(), &bytes);
    EXPECT_EQ(bytes.size(), 2U + 14U);

    const XMLValidationRuleForFloat floats(-1.5, false, 2.5, true, {u"0.5"});
    const XMLValidationRuleForString strings(1, 3, {u"x", u"yy"});
    const XMLValidationRuleForUInt unsigneds(5, true, 4000000000U, false, {});
    const XMLValidationRuleCustom custom(u"[a-z]+");
    const XMLValidationRuleForHostname host(0);
    const XMLValidationRule* rules[] = {&floats, &strings, &unsigneds, &custom, &host};
    // Equal descriptions are not enough, since a custom rule hides its pattern, so the answers are
    // compared as well. The samples touch the edges: 4000000000 is the excluded maximum of the
    // unsigned rule.
    const Texts samples = {u"", u"0.5", u"x", u"yy", u"abc", u"7", u"4000000000", u"host.name", u"-1"};
    for (const XMLValidationRule* rule : rules) {
        const XMLValidationRulePtr copy = RoundTrip(*rule);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_EQ(Info(*copy), Info(*rule));
        for (const std::u16string& sample : samples)
            EXPECT_EQ(copy->IsDataValid(sample), rule->IsDataValid(sample)) << Info(*rule) << " " << Utf8(sample);
    }

    // A stream that ends inside the fields.
    Vorsk::ByteStreamBuf buffer(std::string("\x01\x00\x00\x00\x01", 5));
    Vorsk::BinaryStream stream(buffer);
    XMLValidationRuleForInt partial;
    EXPECT_THROW(partial.UnSerialize(stream), Vorsk::BinaryStreamGetEOFException);
    // A count far beyond the data allocates nothing and ends in the same way.
    Vorsk::ByteStreamBuf huge(std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 11));
    Vorsk::BinaryStream hugeStream(huge);
    XMLValidationRuleForString strings2;
    EXPECT_THROW(strings2.UnSerialize(hugeStream), Vorsk::BinaryStreamGetEOFException);
}

} // namespace ValidationRulesTests
