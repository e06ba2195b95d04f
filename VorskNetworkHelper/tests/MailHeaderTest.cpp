// Header fields as mail readers show them: unfolding, encoded words,
// parameters with their RFC 2231 forms, address lists and dates.

#include <VorskNetworkHelper/VorskAddressList.h>
#include <VorskNetworkHelper/VorskMailHeader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace MailHeader = VorskNetwork::MailHeader;

struct HeaderCase {
    const char* what;
    const char* header;  // a header block, read with ReadFields
    const char* field;
    const char* shown;   // the field as DecodeText gives it
};

TEST(MailHeader, UnfoldingAndEncodedWords)
{
    const HeaderCase cases[] = {
        {"folded at a blank", "Subject: a long\n subject\n", "subject", "a long subject"},
        {"folded at a tab", "Subject: a\r\n\tb\r\n", "subject", "a\tb"},
        {"B form", "Subject: =?UTF-8?B?Q2Fmw6k=?=\n", "subject", "Caf\xc3\xa9"},
        {"Q form, underscore for blank", "Subject: =?iso-8859-1?q?caf=E9_cr=E8me?=\n", "subject",
         "caf\xc3\xa9 cr\xc3\xa8me"},
        {"two adjacent words: the blank between goes",
         "Subject: =?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=\n", "subject", "ab"},
        {"adjacent across a fold", "Subject: =?utf-8?q?Hello,?=\n =?utf-8?b?IHdvcmxk?= !\n", "subject",
         "Hello, world !"},
        {"plain text keeps its blanks", "Subject: =?utf-8?q?a?= plain =?utf-8?q?b?=\n", "subject", "a plain b"},
        {"language after the charset", "Subject: =?windows-1252*fr?Q?=80?=\n", "subject", "\xe2\x82\xac"},
        {"an IANA name of a known charset", "Subject: =?windows-1250?Q?=9A?=\n", "subject", "\xc5\xa1"},
        {"malformed: unknown encoding", "Subject: =?utf-8?X?abc?= x\n", "subject", "=?utf-8?X?abc?= x"},
        {"malformed: broken escape", "Subject: =?utf-8?Q?bad=ZZ?=\n", "subject", "=?utf-8?Q?bad=ZZ?="},
        {"malformed: unknown charset", "Subject: =?x-klingon?Q?a?=\n", "subject", "=?x-klingon?Q?a?="},
        {"malformed: not Base64", "Subject: =?utf-8?B?a!b?=\n", "subject", "=?utf-8?B?a!b?="},
        {"malformed: never closed", "Subject: =?utf-8?Q?open\n", "subject", "=?utf-8?Q?open"},
        {"8-bit bytes that are not UTF-8", "Subject: caf\xe9\n", "subject", "caf\xc3\xa9"},
        {"the first occurrence wins, names in any case", "SUBJECT: one\nSubject: two\n", "subject", "one"},
        {"the header ends at the first empty line", "To: a@b.org\r\n\r\nSubject: body\n", "subject", ""},
    };
    for (const HeaderCase& c : cases) {
        const MailHeader::Fields fields = MailHeader::ReadFields(c.header);
        const auto found = fields.find(c.field);
        const std::string value = found != fields.end() ? found->second : std::string();
        EXPECT_EQ(MailHeader::DecodeText(value), c.shown) << c.what;
    }
}

// A header block keeps the fields within its bounds: the first 1,000
// fields, and no more than 1 MiB; what follows is left out, whatever the
// form of the lines (fields, folded lines, lines that are no field).
TEST(MailHeader, AHeaderBlockKeepsTheFieldsWithinItsBounds)
{
    std::string many;
    for (int index = 0; index < 1500; ++index)
        many += "X" + std::to_string(index) + ": v\n";
    const MailHeader::Fields fields = MailHeader::ReadFields(many + "\nbody\n");
    EXPECT_EQ(fields.size(), MailHeader::MAXIMUM_HEADER_FIELDS);
    EXPECT_TRUE(fields.contains("x999"));
    EXPECT_FALSE(fields.contains("x1000"));
    MailHeader::Fields parsed;
    EXPECT_FALSE(MailHeader::ParseFields(many, parsed));
    EXPECT_EQ(parsed, fields);
    MailHeader::Fields few;
    EXPECT_TRUE(MailHeader::ParseFields("A: b\nC: d\n", few));

    // Long folded values pass the byte bound: the field that passes it and
    // those after it are left out, and no value grows past the bound.
    const std::string fold(1000, 'f');
    std::string folded = "Subject: s\nX-Long: start\n";
    for (int index = 0; index < 1100; ++index)
        folded += " " + fold + "\n";
    folded += "X-After: a\n";
    const MailHeader::Fields cut = MailHeader::ReadFields(folded + "\nbody\n");
    EXPECT_EQ(cut.at("subject"), "s");
    EXPECT_LT(cut.at("x-long").size(), MailHeader::MAXIMUM_HEADER_BYTES);
    EXPECT_GT(cut.at("x-long").size(), MailHeader::MAXIMUM_HEADER_BYTES / 2);
    EXPECT_FALSE(cut.contains("x-after"));

    // Lines that are no field count as fields.
    std::string junk = "Subject: s\n";
    for (int index = 0; index < 1500; ++index)
        junk += "junk\n";
    junk += "X-After: a\n";
    EXPECT_FALSE(MailHeader::ReadFields(junk).contains("x-after"));
}

// The names mail gives the single-byte charsets beyond the first code
// pages: the library's own and the IANA registry's, in any case.
TEST(MailHeader, NamesOfTheSingleByteCharsets)
{
    const std::pair<const char*, Vorsk::CHARSET> names[] = {
        {"KOI8-R", 20866},       {"koi8-r", 20866},        {"csKOI8R", 20866},      {"KOI8-U", 21866},
        {"windows-1251", 1251},  {"CP1251", 1251},         {"cswindows1251", 1251}, {"windows-1253", 1253},
        {"windows-1254", 1254},  {"windows-1255", 1255},   {"windows-1256", 1256},  {"windows-1257", 1257},
        {"windows-1258", 1258},  {"windows-874", 874},     {"TIS-620", 874},        {"IBM866", 866},
        {"cp866", 866},          {"ISO-8859-3", 28593},    {"latin3", 28593},       {"ISO_8859-4", 28594},
        {"ISO-8859-5", 28595},   {"cyrillic", 28595},      {"ISO-8859-6", 28596},   {"arabic", 28596},
        {"ISO-8859-6-I", 28596}, {"ISO-8859-7", 28597},    {"greek", 28597},        {"ISO-8859-8", 28598},
        {"ISO-8859-8-I", 28598}, {"hebrew", 28598},        {"ISO-8859-9", 28599},   {"latin5", 28599},
        {"ISO-8859-10", 28600},  {"latin6", 28600},        {"ISO-8859-11", 28601},  {"ISO-8859-13", 28603},
        {"ISO-8859-14", 28604},  {"latin8", 28604},        {"ISO-8859-15", 28605},  {"Latin-9", 28605},
        {"ISO-8859-16", 28606},  {"latin10", 28606},       {"koi8-r*ru", 20866},    {"shift_jis", -1},
        {"iso-8859-12", -1},     {"koi8", -1},
    };
    for (const auto& [name, id] : names)
        EXPECT_EQ(MailHeader::CharsetOf(name), id) << name;
    EXPECT_EQ(MailHeader::DecodeText("=?koi8-r?b?8NLJ18XU?= =?windows-1251?q?=EC=E8=F0?="),
              "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\xd0\xbc\xd0\xb8\xd1\x80");
}

TEST(MailHeader, FileNameParameters)
{
    struct ParameterCase {
        const char* what;
        const char* value;
        const char* name;
        const char* expected;  // nullptr: absent
    } const cases[] = {
        {"quoted", "attachment; filename=\"a b.txt\"", "filename", "a b.txt"},
        {"plain token, name in capitals, blanks around =", "attachment; FILENAME = plain.txt ; size=3", "filename",
         "plain.txt"},
        {"quoted pair", "attachment; filename=\"say \\\"hi\\\".txt\"", "filename", "say \"hi\".txt"},
        {"RFC 2231 with charset", "attachment; filename*=UTF-8''caf%C3%A9.txt", "filename", "caf\xc3\xa9.txt"},
        {"RFC 2231 with a language", "attachment; filename*=iso-8859-1'fr'caf%E9.txt", "filename",
         "caf\xc3\xa9.txt"},
        {"RFC 2231 continuations, plain and encoded",
         "attachment; filename*1=\".txt\"; filename*0*=utf-8''caf%C3%A9", "filename", "caf\xc3\xa9.txt"},
        {"RFC 2231 wins over the plain form", "attachment; filename=old.txt; filename*=utf-8''new.txt", "filename",
         "new.txt"},
        {"encoded word in a quoted value", "image/png; name=\"=?utf-8?b?w6l0w6kucG5n?=\"", "name",
         "\xc3\xa9t\xc3\xa9.png"},
        {"name= does not match inside filename=", "attachment; filename=a.txt", "name", nullptr},
        {"absent", "text/plain", "charset", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> found = MailHeader::Parameter(c.value, c.name);
        if (c.expected == nullptr)
            EXPECT_FALSE(found) << c.what;
        else
            EXPECT_EQ(found.value_or("(absent)"), c.expected) << c.what;
    }
}

TEST(MailHeader, AddressLists)
{
    struct AddressCase {
        const char* value;
        std::vector<std::pair<std::string, std::string>> expected;  // name, address
    } const cases[] = {
        {"\"Person, Anne\" <a@b.c>, Bob <b@c.d>", {{"Person, Anne", "a@b.c"}, {"Bob", "b@c.d"}}},
        {"barry@digicool.com (Barry A. Warsaw)", {{"", "barry@digicool.com"}}},
        {"=?iso-8859-1?q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>", {{"Andr\xc3\xa9 Pirard", "PIRARD@vm1.ulg.ac.be"}}},
        {"\"=?utf-8?b?SsO2cmc=?=\" <j@x.y>", {{"J\xc3\xb6rg", "j@x.y"}}},
        {"Smith (a comment) John <j@s.com>", {{"Smith John", "j@s.com"}}},
        {"Friends: a@b.c, Bob <b@c.d>;, x@y.z", {{"", "a@b.c"}, {"Bob", "b@c.d"}, {"", "x@y.z"}}},
        {"undisclosed-recipients:;", {{"undisclosed-recipients", ""}}},
        {"a@b.c,,  ,b@c.d", {{"", "a@b.c"}, {"", "b@c.d"}}},
        {"<@route.org:only@angle.org>", {{"", "only@angle.org"}}},
        {"MAILER DAEMON <>", {{"MAILER DAEMON", ""}}},
        {"XX", {{"", "XX"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const VorskNetwork::EmailAddress& address : VorskNetwork::ParseAddressList(c.value))
            got.emplace_back(address.Name(), address.Address());
        EXPECT_EQ(got, c.expected) << c.value;
    }
}

TEST(MailHeader, Dates)
{
    struct DateCase {
        const char* value;
        std::optional<std::int64_t> seconds;
    } const cases[] = {
        {"Fri, 04 May 2001 14:05:44 -0400", 988999544},
        {"Fri, 20 Apr 2001 20:18:00 -0400 (EDT)", 987812280},
        {"4 May 2001 18:05:44 +0000", 988999544},
        {"Fri, 04 May 01 14:05 EDT", 988999500},
        {"Fri, 04 May 2001 18:05:44 GMT", 988999544},
        {"Fri, 04 May 2001 18:05:44", 988999544},
        {"Thu, 1 Jan 1970 00:00:00 +0100", -3600},
        {"yesterday", std::nullopt},
        {"Fri, 32 May 2001 14:05:44 -0400", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailHeader::ParseDate(c.value), c.seconds) << c.value;
}

} // namespace
