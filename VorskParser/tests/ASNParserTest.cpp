/*
 * Checks the ASN.1 decoder by feeding it short hand-written encodings and comparing node types,
 * tags, values and exception types. The tests go from single values through strings, object
 * identifiers, reals, bit strings and times to tagging, nesting, limits and errors. Single
 * encodings go through ParseOne or ParseAll, while the tests on appending and stepwise reading
 * drive an ASNParser directly and reuse it for several inputs. Input that runs out raises
 * ASNPrematureEOFException, which is kept apart from the ASNInvalidEncodingException for input
 * that contradicts itself.
 */
#include "ASNTestSupport.h"

#include <VorskParser/VorskASNException.h>
#include <VorskParser/VorskParserException.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace VorskParser;
using namespace VorskParser::Testing;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;
using Vorsk::Testing::Utf8;
using Arcs = std::vector<std::int32_t>;

// A nest of `depth` SEQUENCEs around an empty one.
std::string NestedSequences(unsigned depth)
{
    // The innermost SEQUENCE is not counted in depth: a depth of 2 gives 30 04 30 02 30 00, which
    // is three SEQUENCEs.
    std::string value = Bytes({0x30, 0x00});
    for (unsigned i = 0; i < depth; ++i)
        value = Tlv(0x30, value);
    return value;
}

TEST(ASNParserTest, DecodesTheDocumentedExamples)
{
    // The explicit tag A0 around a single INTEGER adds no level of its own: one primitive node
    // comes back, carrying both tag 0 and the value 2.
    auto node = ParseOne(Bytes({0xA0, 0x03, 0x02, 0x01, 0x02}));
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->IsPrimitive());
    EXPECT_EQ(node->Tag(), 0);
    EXPECT_EQ(node->GetType(), ASN_INTEGER);
    EXPECT_EQ(ValueOf<long long>(node), 2);

    EXPECT_EQ(ValueOf<long long>(ParseOne(Bytes({0x02, 0x01, 0xFF}))), -1);
    // A value without a context tag reports -1, which keeps it distinct from one tagged 0.
    EXPECT_EQ(ParseOne(Bytes({0x02, 0x01, 0xFF}))->Tag(), -1);
    // An INTEGER with no content octets is expected as a null node, just like a real NULL.
    EXPECT_EQ(ParseOne(Bytes({0x02, 0x00}))->GetType(), ASN_NULL);
    EXPECT_EQ(ParseOne(Bytes({0x05, 0x00}))->GetType(), ASN_NULL);
    // The content is 2^64 - 1, too large for long long, so the node keeps the octets, including
    // the leading 00 that marks the number as positive.
    node = ParseOne(Bytes({0x02, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(node->GetType(), ASN_BIG_INTEGER);
    EXPECT_EQ(Hex(ValueOf<ASNVLongInt>(node).GetOctets()), "00 FF FF FF FF FF FF FF FF");

    // The first octet packs two arcs: 2A is 42 = 1 * 40 + 2. The next two give 6 * 128 + 72 = 840.
    EXPECT_EQ(ValueOf<Arcs>(ParseOne(Bytes({0x06, 0x03, 0x2A, 0x86, 0x48}))), (Arcs{1, 2, 840}));
    EXPECT_EQ(ValueOf<Arcs>(ParseOne(Bytes({0x06, 0x01, 0x50}))), (Arcs{2, 0}));

    // The first content octet says that 7 bits of the last octet are unused, which leaves just the
    // top bit of 80. Bit 0 is therefore the most significant one.
    node = ParseOne(Bytes({0x03, 0x02, 0x07, 0x80}));
    EXPECT_EQ(node->GetType(), ASN_BIT_STRING);
    const Vorsk::BitVector bits = ValueOf<Vorsk::BitVector>(node);
    ASSERT_EQ(bits.size(), 1u);
    EXPECT_TRUE(bits.at(0));

    node = ParseOne(Bytes({0x30, 0x05, 0x02, 0x01, 0x01, 0x05, 0x00}));
    ASSERT_FALSE(node->IsPrimitive());
    ASSERT_EQ(node->NumberOfChildren(), 2u);
    EXPECT_EQ(node->GetChild(0)->GetType(), ASN_INTEGER);
    EXPECT_EQ(node->GetChild(1)->GetType(), ASN_NULL);
    // The SEQUENCE announces five octets, but only three follow.
    EXPECT_THROW(ParseAll(Bytes({0x30, 0x05, 0x02, 0x01, 0x01})), ASNPrematureEOFException);

    EXPECT_THROW(ParseAll(Bytes({0x00, 0x00})), ASNEOCException);
    // The identifier 1F 81 00 uses the long form: the tag number is 1 * 128 + 0 = 128. The length
    // 1 and the content 05 follow, and the value is expected as an integer.
    node = ParseOne(Bytes({0x1F, 0x81, 0x00, 0x01, 0x05}));
    EXPECT_EQ(node->GetType(), ASN_INTEGER);
    EXPECT_EQ(ValueOf<long long>(node), 5);
}

TEST(ASNParserTest, DecodesEveryPrimitiveType)
{
    EXPECT_TRUE(ValueOf<bool>(ParseOne(Bytes({0x01, 0x01, 0xFF}))));
    EXPECT_FALSE(ValueOf<bool>(ParseOne(Bytes({0x01, 0x01, 0x00}))));
    EXPECT_FALSE(ValueOf<bool>(ParseOne(Bytes({0x01, 0x00}))));
    EXPECT_EQ(ValueOf<std::string>(ParseOne(Tlv(0x04, "abc"))), "abc");
    // FF 7F is 65407 unsigned, and 65407 - 65536 = -129 as two's complement.
    EXPECT_EQ(ValueOf<long long>(ParseOne(Bytes({0x02, 0x02, 0xFF, 0x7F}))), -129);
    // Eight octets are the most that fit long long, so this smallest value is still a plain
    // integer and not a big one.
    EXPECT_EQ(ValueOf<long long>(ParseOne(Bytes({0x02, 0x08, 0x80, 0, 0, 0, 0, 0, 0, 0}))),
              std::numeric_limits<long long>::min());
    EXPECT_EQ(ValueOf<long long>(ParseOne(Bytes({0x0A, 0x01, 0x03}))), 3); // ENUMERATED

    struct StringCase {
        std::string encoding;
        std::u16string text;
    };
    // Seven encodings end in one node type holding UTF-16. The TeletexString octet 80 must become
    // U+20AC, which Latin-1 would not give, and the last UniversalString character lies above
    // U+FFFF, so it takes a surrogate pair.
    const StringCase strings[] = {
        {Tlv(0x0C, "\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9"},                // UTF8String
        {Tlv(0x13, "Acme Ltd."), u"Acme Ltd."},                            // PrintableString
        {Tlv(0x16, "a@b.example"), u"a@b.example"},                        // IA5String
        {Tlv(0x14, "\x80 \xE9"), u"\u20AC \u00E9"},                        // TeletexString as Windows-1252
        {Tlv(0x1A, "visible"), u"visible"},                                // VisibleString
        {Tlv(0x1E, Bytes({0x00, 0x41, 0x20, 0xAC})), u"A\u20AC"},           // BMPString
        {Tlv(0x1C, Bytes({0x00, 0x00, 0x00, 0x41, 0x00, 0x01, 0xF6, 0x00})), u"A\U0001F600"}, // UniversalString
    };
    for (const StringCase& c : strings) {
        const auto node = ParseOne(c.encoding);
        EXPECT_EQ(node->GetType(), ASN_WIDE_STRING) << Hex(c.encoding);
        EXPECT_EQ(Utf8(ValueOf<std::u16string>(node)), Utf8(c.text)) << Hex(c.encoding);
    }
}

TEST(ASNParserTest, ObjectIdentifiersTakeWholeSubIdentifiers)
{
    struct Case {
        std::string content;
        Arcs arcs;
    };
    // The first sub-identifier holds two arcs: below 40 the first arc is 0, below 80 it is 1, and
    // otherwise it is 2 with 80 taken off. So 81 34 is 128 + 52 = 180, giving 2 and 100, and 88 37
    // is 1079, giving 2 and 999. In the first case 86 F7 0D is 6 * 16384 + 119 * 128 + 13 =
    // 113549.
    const Case cases[] = {
        {Bytes({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}), {1, 2, 840, 113549, 1, 1, 11}},
        {Bytes({0x55, 0x04, 0x03}), {2, 5, 4, 3}},
        {Bytes({0x81, 0x34, 0x03}), {2, 100, 3}},
        {Bytes({0x88, 0x37}), {2, 999}},
        {Bytes({0x27}), {0, 39}},
        {Bytes({0x4F}), {1, 39}},
        {"", {0, 0}},
        // Arcs up to 2^32 - 1 keep their bit pattern.
        {Bytes({0x2A, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}), {1, 2, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueOf<Arcs>(ParseOne(Tlv(0x06, c.content))), c.arcs) << Hex(c.content);

    // The last octet, 86, has its continuation bit set, yet nothing follows it.
    EXPECT_THROW(ParseAll(Tlv(0x06, Bytes({0x2A, 0x86}))), ASNInvalidEncodingException);
    // The second sub-identifier is 16 * 2^28 = 2^32, one more than 32 bits can hold.
    EXPECT_THROW(ParseAll(Tlv(0x06, Bytes({0x2A, 0x90, 0x80, 0x80, 0x80, 0x00}))), ASNInvalidEncodingException);
}

TEST(ASNParserTest, RealsInEveryForm)
{
    struct Case {
        std::string content;
        double value;
    };
    // In the binary form the first octet holds the sign, the base, the scale factor and the
    // exponent length. For 80 FB 05 the exponent is FB = -5 and the mantissa 5; for 84 00 03 the
    // scale doubles 3 to 6. The decimal literals are split after "\x03" because a digit right
    // behind it would be read as part of the hex escape. Decimal text may start with a space or a
    // plus sign and may use a comma as its decimal mark.
    const Case cases[] = {
        {"", 0.0},
        {Bytes({0x80, 0xFB, 0x05}), 5.0 / 32},   // 5 x 2^-5
        {Bytes({0xC0, 0x00, 0x03}), -3.0},       // negative
        {Bytes({0x84, 0x00, 0x03}), 6.0},        // scale factor 1
        {Bytes({0x90, 0x01, 0x03}), 24.0},       // base 8
        {Bytes({0xA0, 0x01, 0x03}), 48.0},       // base 16
        {Bytes({0x83, 0x01, 0x02, 0x01}), 4.0},  // exponent length in its own octet
        {Bytes({0x80, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01}), 4294967297.0}, // a 40-bit mantissa
        {"\x03" "1.5", 1.5},
        {"\x03" " +2,25", 2.25},
        {"\x03" "-1E3", -1000.0},
        {Bytes({0x40}), std::numeric_limits<double>::infinity()},
        {Bytes({0x41}), -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        const auto node = ParseOne(Tlv(0x09, c.content));
        EXPECT_EQ(node->GetType(), ASN_REAL);
        EXPECT_EQ(ValueOf<double>(node), c.value) << Hex(c.content);
    }
    // NaN equals nothing, itself included, and -0.0 equals 0.0, so neither can be checked by the
    // table's comparison.
    EXPECT_TRUE(std::isnan(ValueOf<double>(ParseOne(Tlv(0x09, Bytes({0x42}))))));
    const double negativeZero = ValueOf<double>(ParseOne(Tlv(0x09, Bytes({0x43}))));
    EXPECT_TRUE(negativeZero == 0.0 && std::signbit(negativeZero));

    // The fourth entry has enough octets for its exponent and a mantissa, so it is the exponent's
    // size that is refused, while the second is refused for running past the content.
    const std::string invalid[] = {
        Bytes({0x83}),                   // no exponent length
        Bytes({0x83, 0x05, 0x01}),       // exponent past the content
        Bytes({0x83, 0x00}),             // empty exponent
        Bytes({0x83, 0x05, 1, 2, 3, 4, 5, 6}), // exponent of 5 octets
        Bytes({0x81, 0x01}),             // 2-octet exponent, one present
        Bytes({0x44}),                   // reserved special value
        "\x03" "abc",                    // not a number
    };
    for (const std::string& content : invalid)
        EXPECT_THROW(ParseAll(Tlv(0x09, content)), ASNInvalidEncodingException) << Hex(content);
}

TEST(ASNParserTest, BitStringsCheckTheirUnusedBits)
{
    // Two data octets less 4 unused bits leave 12. Bit 11 is the last one kept, the lowest bit of
    // the F in F0.
    const auto bits = ValueOf<Vorsk::BitVector>(ParseOne(Bytes({0x03, 0x03, 0x04, 0xA5, 0xF0})));
    ASSERT_EQ(bits.size(), 12u);
    EXPECT_EQ(bits.getPtr()[0], 0xA5);
    EXPECT_TRUE(bits.at(11));
    EXPECT_TRUE(ValueOf<Vorsk::BitVector>(ParseOne(Bytes({0x03, 0x01, 0x00}))).empty());

    // The three cases are a missing count, a count above 7, and a count of 1 with no data octet to
    // take the bit from.
    for (const std::string& encoding : {Bytes({0x03, 0x00}), Bytes({0x03, 0x02, 0x08, 0x00}), Bytes({0x03, 0x01, 0x01})})
        EXPECT_THROW(ParseAll(encoding), ASNInvalidEncodingException) << Hex(encoding);
}

// Sets a local zone nine hours ahead of UTC; in POSIX notation the minus sign means east. A
// decoder that went through local time would then be off by 32400 seconds, which would go
// unnoticed on a machine running in UTC.
class ASNTimeTest : public ::testing::Test {
protected:
    // Times never depend on the process's zone.
    void SetUp() override
    {
        setenv("TZ", "JST-9", 1);
        // The C library takes over a changed TZ only when the zone is read again.
        tzset();
    }
};

TEST_F(ASNTimeTest, TimesAreUtcWithTheirOffsetsApplied)
{
    struct Case {
        int tag;
        std::string text;
        std::int64_t seconds;
    };
    // Tag 17 is UTCTime with a two-digit year, where 50 to 99 mean 19xx and 00 to 49 mean 20xx;
    // tag 18 is GeneralizedTime. An offset is subtracted to reach UTC: 12:00 at +0100 is 11:00
    // UTC, so 3600 less. A time without a zone counts as UTC. In 1230.5 the fraction belongs to
    // the minutes, so 30.5 minutes add 1830 seconds, while the fraction of a second in .999 is
    // dropped.
    const Case cases[] = {
        {0x17, "990101120000Z", 915192000},
        {0x17, "9901011200Z", 915192000},
        {0x17, "9901011200+0100", 915192000 - 3600},
        {0x17, "990101120000-0530", 915192000 + 5 * 3600 + 1800},
        {0x17, "990101120000", 915192000},
        {0x17, "500101000000Z", -631152000},     // 1950
        {0x17, "491231235959Z", 2524607999},     // 2049
        {0x18, "19990101120000Z", 915192000},
        {0x18, "199901011200Z", 915192000},
        {0x18, "1999010112Z", 915192000},
        {0x18, "19990101120000.999Z", 915192000},
        {0x18, "199901011230.5Z", 915192000 + 1830},
        {0x18, "19990101120000+01", 915192000 - 3600},
        {0x18, "20461006083956Z", 2422427996},
        {0x18, "20000229000000Z", 951782400},
    };
    for (const Case& c : cases) {
        const auto node = ParseOne(Tlv(c.tag, c.text));
        ASSERT_EQ(node->GetType(), ASN_DATE_TIME) << c.text;
        // The node keeps the full 64-bit count, so times before 1970 and after January 2038 can be
        // checked here without loss.
        const auto& time = dynamic_cast<const ASNTimeNode&>(*node);
        EXPECT_EQ(time.GetSeconds(), c.seconds) << c.text;
        // The DateTime view is limited to 0 through INT32_MAX: the 1950 case reads as 0 and the
        // 2049 case as 2147483647.
        const std::int64_t clamped =
            c.seconds < 0 ? 0 : c.seconds > INT32_MAX ? INT32_MAX : c.seconds;
        EXPECT_EQ(ValueOf<Vorsk::DateTime>(node).UTCTime(), clamped) << c.text;
    }

    // The seconds are filler, since the loop below does not read them. Two entries depend on the
    // tag: UTCTime needs minutes both in the time and in the offset, whereas GeneralizedTime
    // accepts 1999010112Z and +01 above.
    const Case invalid[] = {
        {0x17, "991301000000Z", 0}, {0x17, "990230000000Z", 0}, {0x17, "990101240000Z", 0},
        {0x17, "99010112Z", 0},     {0x17, "9901011200Zx", 0},  {0x17, "9901011200+01", 0},
        {0x18, "1999010112.Z", 0},  {0x18, "19990101126000Z", 0}, {0x18, "", 0},
        {0x18, "19990101120000+2400", 0},
    };
    for (const Case& c : invalid)
        EXPECT_THROW(ParseAll(Tlv(c.tag, c.text)), ASNInvalidEncodingException) << c.text;
}

TEST(ASNParserTest, ContextTagsWrapOrTagImplicitly)
{
    // A primitive context tag: the octets, tagged.
    auto node = ParseOne(Bytes({0x81, 0x02, 0xAB, 0xCD}));
    // Without a universal tag nothing tells the type of the content, so it stays raw octets.
    EXPECT_EQ(node->GetType(), ASN_OCTET_STRING);
    EXPECT_EQ(node->Tag(), 1);
    EXPECT_EQ(Hex(ValueOf<std::string>(node)), "AB CD");

    // Several values or none: an implicitly tagged constructed value.
    node = ParseOne(Bytes({0xA1, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02}));
    // Two values cannot fold into one node as a single wrapped INTEGER does, so the tag goes to a
    // constructed node that holds them.
    ASSERT_FALSE(node->IsPrimitive());
    EXPECT_EQ(node->Tag(), 1);
    ASSERT_EQ(node->NumberOfChildren(), 2u);
    EXPECT_EQ(ValueOf<long long>(node->GetChild(1)), 2);
    node = ParseOne(Bytes({0xA3, 0x00}));
    EXPECT_EQ(node->Tag(), 3);
    EXPECT_EQ(node->NumberOfChildren(), 0u);

    // A tag around a tagged value keeps both.
    node = ParseOne(Bytes({0xA0, 0x05, 0xA1, 0x03, 0x02, 0x01, 0x05}));
    // The inner A1 folds into its INTEGER, which then carries tag 1. Folding A0 as well would
    // overwrite that tag, so the outer one becomes a node with a single child.
    ASSERT_FALSE(node->IsPrimitive());
    EXPECT_EQ(node->Tag(), 0);
    ASSERT_EQ(node->NumberOfChildren(), 1u);
    EXPECT_EQ(node->GetChild(0)->Tag(), 1);
    EXPECT_EQ(ValueOf<long long>(node->GetChild(0)), 5);

    // An explicit tag of indefinite length.
    node = ParseOne(Bytes({0xA2, 0x80, 0x30, 0x03, 0x02, 0x01, 0x07, 0x00, 0x00}));
    // The SEQUENCE itself takes the tag and no extra level appears: child 0 is the INTEGER 7, not
    // the SEQUENCE.
    EXPECT_EQ(node->Tag(), 2);
    ASSERT_EQ(node->NumberOfChildren(), 1u);
    EXPECT_EQ(ValueOf<long long>(node->GetChild(0)), 7);
    node = ParseOne(Bytes({0xA2, 0x80, 0x02, 0x01, 0x07, 0x02, 0x01, 0x08, 0x00, 0x00}));
    EXPECT_EQ(node->Tag(), 2);
    EXPECT_EQ(node->NumberOfChildren(), 2u);
    EXPECT_EQ(ParseOne(Bytes({0xA2, 0x80, 0x00, 0x00}))->NumberOfChildren(), 0u);
}

TEST(ASNParserTest, IndefiniteLengthsEndAtEndOfContents)
{
    // The inner SEQUENCE holds the NULL 05 00. The first 00 00 after it closes the inner one and
    // the second closes the outer, so neither marker shows up as a child.
    const auto node = ParseOne(Bytes({0x30, 0x80, 0x02, 0x01, 0x05, 0x30, 0x80, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}));
    ASSERT_EQ(node->NumberOfChildren(), 2u);
    EXPECT_EQ(ValueOf<long long>(node->GetChild(0)), 5);
    EXPECT_EQ(node->GetChild(1)->NumberOfChildren(), 1u);

    // Input that stops before the end marker counts as cut short. In the last case of this test
    // the marker is present, but the outer length of 4 covers only 30 80 05 00, so the marker lies
    // outside the parent and the encoding is invalid.
    EXPECT_THROW(ParseAll(Bytes({0x30, 0x80, 0x02, 0x01, 0x05})), ASNPrematureEOFException);
    // An OCTET STRING in primitive form cannot have indefinite length, because nothing in its
    // content could be told apart from the end marker.
    EXPECT_THROW(ParseAll(Bytes({0x04, 0x80, 0x01, 0x00, 0x00})), ASNInvalidEncodingException);
    // End-of-contents inside a value of definite length.
    EXPECT_THROW(ParseAll(Bytes({0x30, 0x02, 0x00, 0x00})), ASNEOCException);
    // An indefinite value inside a definite one stays within it.
    EXPECT_THROW(ParseAll(Bytes({0x30, 0x04, 0x30, 0x80, 0x05, 0x00, 0x00, 0x00})), ASNInvalidEncodingException);
}

TEST(ASNParserTest, HostileLengthsAndNestingFailCleanly)
{
    // The pair fixes the exact boundary: the depth limit itself is accepted and one more level is
    // refused.
    EXPECT_NO_THROW(ParseAll(NestedSequences(ASNParser::MAX_NESTING_DEPTH)));
    EXPECT_THROW(ParseAll(NestedSequences(ASNParser::MAX_NESTING_DEPTH + 1)), ASNInvalidEncodingException);
    // 50,000 SEQUENCEs of indefinite length are opened and never closed. The expected error is the
    // one for invalid input, not for cut-off input, so the depth limit has to stop the parser
    // before it reaches the end.
    std::string deep(100000, '\x00');
    for (std::size_t i = 0; i < deep.size(); i += 2)
        deep[i] = '\x30', deep[i + 1] = '\x80';
    EXPECT_THROW(ParseAll(deep), ASNInvalidEncodingException);

    // Each entry is refused for what its octets say, not for where the input ends. The nine length
    // octets add up to just 1, so it is their number that is refused, and 88 80 80 80 00 is 8 *
    // 2^28 = 2^31, one past the largest allowed tag number.
    const std::string invalid[] = {
        Bytes({0x30, 0x03, 0x04, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05}),              // child beyond its parent
        Bytes({0x30, 0x01, 0x04, 0x00}),                                            // child header beyond its parent
        Bytes({0x04, 0x89, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00}),                    // nine length octets
        Bytes({0x04, 0xFF}),                                                        // reserved length octet
        Bytes({0x04, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),        // 2^64 - 1
        Bytes({0x1F, 0x88, 0x80, 0x80, 0x80, 0x00, 0x00}),                          // tag number beyond 31 bits
    };
    for (const std::string& encoding : invalid)
        EXPECT_THROW(ParseAll(encoding), ASNInvalidEncodingException) << Hex(encoding);

    // These are well formed as far as they go, and only the end of the input stops them. A length
    // larger than the remaining input belongs here, while a length larger than the enclosing value
    // belongs to the list above.
    const std::string truncated[] = {
        Bytes({0x04, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x00}), // claims 2 GiB, holds one octet
        Bytes({0x04, 0x82, 0x01}),                         // length octets cut
        Bytes({0x04}),                                     // no length
        Bytes({0x1F, 0x81}),                               // tag number cut
        Bytes({0xA0, 0x03}),                               // wrapper without its value
    };
    for (const std::string& encoding : truncated)
        EXPECT_THROW(ParseAll(encoding), ASNPrematureEOFException) << Hex(encoding);
}

TEST(ASNParserTest, ParseAppendsAndKeepsWhatWasDecoded)
{
    // Empty input is no error; it gives an empty tree.
    EXPECT_TRUE(ParseAll("").IsEmpty());

    Vorsk::ByteStreamBuf first(Bytes({0x02, 0x01, 0x01, 0x02, 0x01, 0x02}));
    Vorsk::ByteStreamBuf second(Bytes({0x05, 0x00}));
    ASNTree tree;
    ASNParser parser;
    parser.Parse(first, tree);
    EXPECT_EQ(tree.NumberOfNodes(), 2u);
    // The tree is not cleared between calls, so the NULL lands at index 2, behind the two
    // integers.
    parser.Parse(second, tree);
    ASSERT_EQ(tree.NumberOfNodes(), 3u);
    EXPECT_EQ(tree.GetNode(2)->GetType(), ASN_NULL);
    // A second parse of the same input starts again from its start.
    parser.Parse(first, tree);
    EXPECT_EQ(tree.NumberOfNodes(), 5u);
    EXPECT_THROW(tree.GetNode(5), ASNIndexOutOfRangeException);
    tree.Reset();
    EXPECT_TRUE(tree.IsEmpty());

    // The INTEGER 5 is complete, but the SEQUENCE after it is cut off. The tree must keep the
    // first and hold no half-read node for the second.
    Vorsk::ByteStreamBuf failing(Bytes({0x02, 0x01, 0x05, 0x30, 0x05, 0x02, 0x01}));
    EXPECT_THROW(parser.Parse(failing, tree), ASNPrematureEOFException);
    ASSERT_EQ(tree.NumberOfNodes(), 1u);
    EXPECT_EQ(ValueOf<long long>(tree.GetNode(0)), 5);

    // Values longer than the decoder's read block.
    const std::string large(10000, 'x');
    const auto node = ParseOne(Tlv(0x30, Tlv(0x04, large) + Tlv(0x04, large)));
    // Reading the second child correctly depends on the first 10000 octets having been consumed
    // exactly.
    ASSERT_EQ(node->NumberOfChildren(), 2u);
    EXPECT_EQ(ValueOf<std::string>(node->GetChild(1)), large);
}

TEST(ASNParserTest, ValuesCanBeReadOneByOne)
{
    ASNParser parser;
    Vorsk::SmartPtr<BaseASNNode> node;
    // Without any input set the call reports that there is no value instead of throwing.
    EXPECT_FALSE(parser.ReadNextValue(node));

    Vorsk::ByteStreamBuf input(Bytes({0x02, 0x01, 0x07, 0x30, 0x00}));
    parser.SetInput(input);
    ASSERT_TRUE(parser.ReadNextValue(node));
    EXPECT_EQ(ValueOf<long long>(node), 7);
    ASSERT_TRUE(parser.ReadNextValue(node));
    EXPECT_FALSE(node->IsPrimitive());
    const BaseASNNode* last = node.Get();
    // At the end of the input the call returns false and leaves the caller's node as it was, so
    // the last value can still be used.
    EXPECT_FALSE(parser.ReadNextValue(node));
    EXPECT_EQ(node.Get(), last);

    // 7F is application class, constructed, with a long-form number; 81 00 makes that number 128.
    // 82 01 00 is a length in two octets, 1 * 256 + 0 = 256. 30 80 is a universal SEQUENCE, number
    // 16, of indefinite length.
    Vorsk::ByteStreamBuf headers(Bytes({0x7F, 0x81, 0x00, 0x82, 0x01, 0x00, 0x30, 0x80}));
    parser.SetInput(headers);
    // The starting values differ from the expected ones, so a call that left an output unwritten
    // would be noticed.
    std::int32_t tagClass = -1;
    std::int32_t tagNumber = -1;
    ASNParser::PrimitiveOrConstructed form = ASNParser::PRIMITIVE;
    parser.ReadIdentifier(tagClass, form, tagNumber);
    EXPECT_EQ(tagClass, ASNParser::APPLICATION_CLASS);
    EXPECT_EQ(form, ASNParser::CONSTRUCTED);
    EXPECT_EQ(tagNumber, 128);
    EXPECT_EQ(parser.ReadLength(), 256);
    parser.ReadIdentifier(tagClass, form, tagNumber);
    EXPECT_EQ(tagClass, ASNParser::UNIVERSAL_CLASS);
    EXPECT_EQ(tagNumber, 16);
    EXPECT_EQ(parser.ReadLength(), ASNParser::INDEFINITE_LENGTH);
    // The two calls report the same exhausted input differently: an identifier may be missing
    // because the values are over, but a missing length means that a value was cut off.
    EXPECT_THROW(parser.ReadIdentifier(tagClass, form, tagNumber), ASNEOFException);
    EXPECT_THROW(parser.ReadLength(), ASNPrematureEOFException);
}

TEST(ASNParserTest, NodesRefuseOperationsOfTheOtherKind)
{
    const auto primitive = ParseOne(Bytes({0x02, 0x01, 0x01}));
    const auto constructed = ParseOne(Bytes({0x30, 0x03, 0x02, 0x01, 0x01}));
    try {
        // Should the call return, FAIL ends the test, so the message check in the handler cannot
        // be skipped unnoticed.
        primitive->GetChild(0);
        FAIL() << "GetChild on a primitive node";
    } catch (const ASNWrongNodeTypeException& e) {
        EXPECT_EQ(e.WhatUtf8(), "Function called on wrong node type!");
    }
    EXPECT_THROW(primitive->NumberOfChildren(), ASNWrongNodeTypeException);
    EXPECT_THROW(primitive->HasChildren(), ASNWrongNodeTypeException);
    EXPECT_THROW(primitive->AddChild(constructed), ASNWrongNodeTypeException);
    EXPECT_THROW(constructed->GetType(), ASNWrongNodeTypeException);
    // There is only one child so far, so index 1 is out of range; after AddChild below, the same
    // index is valid.
    EXPECT_THROW(constructed->GetChild(1), ASNIndexOutOfRangeException);
    EXPECT_TRUE(constructed->HasChildren());
    constructed->AddChild(primitive);
    EXPECT_EQ(constructed->GetChild(1), primitive);
}

TEST(ASNParserTest, ErrorsFormTheirOwnTree)
{
    try {
        // The length announces five octets and none follow, which gives a simple error to examine.
        ParseAll(Bytes({0x30, 0x05}));
        FAIL() << "no error";
    } catch (const ASNException& e) {
        EXPECT_NE(dynamic_cast<const ASNPrematureEOFException*>(&e), nullptr);
        // The step through the common base lets the cast look at the real type. ASN errors are not
        // ParserExceptions, so a handler for ParserException does not catch them.
        EXPECT_EQ(dynamic_cast<const ParserException*>(static_cast<const Vorsk::BaseException*>(&e)), nullptr);
        EXPECT_TRUE(e.What().empty());
        // Copy hands over a new object that the caller owns, and it must keep the concrete type
        // although it is returned through the base.
        std::unique_ptr<Vorsk::BaseException> copy(e.Copy());
        EXPECT_NE(dynamic_cast<ASNPrematureEOFException*>(copy.get()), nullptr);
        // Throw raises the object as its own type; a plain throw of the dereferenced base pointer
        // would slice it down to BaseException.
        EXPECT_THROW(copy->Throw(), ASNPrematureEOFException);
    }
    const ParserException parserError(u"text");
    EXPECT_THROW(parserError.Throw(), ParserException);
    // The copy constructor must carry the text along.
    EXPECT_EQ(ParserException(parserError).What(), u"text");
}

} // namespace
