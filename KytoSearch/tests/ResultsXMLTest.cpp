// The results as one UTF-16 XML document: golden strings of both forms,
// the value forms (escaping, reals, dates, the mail-store rule), the custom
// fields written or left out, and the XML member of the query classes.

#include "SearchTestSupport.h"

#include "COMSearch.h"
#include "COMSearchQuery.h"
#include "ResultsXML.h"

#include "FakeInstance.h"

#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace KytoSearch::Testing {
namespace ResultsXMLTest {

using namespace Platform;
using Tolvan::CustomField;
using Tolvan::CustomFieldValue;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Both forms start with this text, without a line break between it and the root element.
const std::u16string DECLARATION = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";

// A document with the values that the golden strings rely on: physical index 1, mirror 0, slice 3
// and document 5120 give the unique id 1.0.3.5120, and the size is 2048. Dates are left at 0.
Tolvan::IndexedDocumentPtr Document(const std::string& uri, const std::u16string& title)
{
    Tolvan::IndexedDocumentPtr document(new Tolvan::IndexedDocument(5120));
    document->SetURI(uri);
    document->SetTitle(title);
    document->SetPhysicalID(1);
    document->SetMirrorID(0);
    document->SetSliceID(3);
    document->SetOriginalSize(2048);
    return document;
}

// Wraps a document as a hit. The dates come from the document itself, so those a test sets there
// also reach the hit.
Tolvan::IndexedDocumentWeight Entry(const Tolvan::IndexedDocumentPtr& document, float score = 100.0f,
                                    const Tolvan::SentenceList& sentences = {})
{
    return Tolvan::IndexedDocumentWeight(Tolvan::IndexedDocumentConstPtr(document), Tolvan::SORT_BY_RELEVANCE, 1,
                                         score, 0, document->GetDate(), document->GetRetrievedDate(), sentences,
                                         false, {}, {});
}

// The reply as the query reads it from the pipe.
Tolvan::ResultPerformQueryReader Read(const Tolvan::ResultPerformQueryWriter& writer)
{
    // The writer is encoded and read back, so the renderer sees just what the protocol carries; a
    // value that does not travel cannot slip into a golden string.
    Vorsk::ByteStreamBuf buffer(Vorsk::Testing::Encode(writer));
    Vorsk::BinaryStream stream(buffer);
    Tolvan::ResultPerformQueryReader reader;
    stream >> reader;
    return reader;
}

// The fixed part of one result after its uri, for a document of
// Document() with no flags and dates at 0.
std::u16string Tail(const std::u16string& score = u"100")
{
    // Only the score varies between callers. The text ends before custom fields and the closing
    // tag, which the caller adds.
    return u"<score>" + score +
           u"</score><size>2048</size><isattachment>0</isattachment><containsattachment>0</containsattachment>"
           u"<date>1970/01/01 00:00:00</date><indexeddate>1970/01/01 00:00:00</indexeddate>";
}

TEST(ResultsXML, AnEmptyReplyInEachForm)
{
    // The first form is the bare list of results; the second wraps it in the data of the query.
    // The empty advanced expression and the missing stop words, corrections and exception leave no
    // element behind.
    Tolvan::ResultPerformQueryWriter writer;
    const Tolvan::ResultPerformQueryReader reply = Read(writer);
    EXPECT_EQ(RenderResultsXML(reply, false, u"python", u""), DECLARATION + u"<results></results>");
    EXPECT_EQ(RenderResultsXML(reply, true, u"python", u""),
              DECLARATION +
                  u"<query><expression>python</expression><totalcount>0</totalcount>"
                  u"<totalcountfiltered>0</totalcountfiltered><time>0</time><filtered>0</filtered>"
                  u"<optimized>0</optimized><results></results></query>");
}

TEST(ResultsXML, TheQueryElementsOfTheSecondForm)
{
    Tolvan::ResultPerformQueryWriter writer;
    // Above 2147483647, so a count put through a signed 32-bit number would come out negative.
    writer.TotalResults(4000000000u);
    writer.TotalResultsFiltered(3);
    // Written as 1e-007: the exponent has three digits, not the two printf commonly gives.
    writer.CPUTime(0.0000001);
    writer.ResultsFiltered(true);
    writer.Optimized(true);
    writer.AddStopWord(u"the");
    // An empty stop word is still an entry of the list and gives an empty element; empty
    // corrections are treated the same way.
    writer.AddStopWord(u"");
    writer.AddStopWord(u"a&b");
    // The label is empty, so the type is written as 4 and no exceptioncontext follows it.
    writer.QueryException(Tolvan::QueryException(Tolvan::QueryException::INVALID_DATE, ""));
    writer.AddQueryCorrection(Tolvan::QueryCorrection(u"Hello <world>", {}));
    writer.AddQueryCorrection(Tolvan::QueryCorrection(u"", {}));
    EXPECT_EQ(RenderResultsXML(Read(writer), true, u"helo \"world\"", u"adv'anced"),
              DECLARATION +
                  u"<query><expression>helo &quot;world&quot;</expression>"
                  u"<advancedexpression>adv&apos;anced</advancedexpression>"
                  u"<totalcount>4000000000</totalcount><totalcountfiltered>3</totalcountfiltered>"
                  u"<time>1e-007</time><filtered>1</filtered><optimized>1</optimized>"
                  u"<ignoredterms><ignoredterm>the</ignoredterm><ignoredterm></ignoredterm>"
                  u"<ignoredterm>a&amp;b</ignoredterm></ignoredterms>"
                  u"<exception>4</exception>"
                  u"<querycorrections><querycorrection>Hello &lt;world&gt;</querycorrection>"
                  u"<querycorrection></querycorrection></querycorrections>"
                  u"<results></results></query>");

    // Type 1 with an empty label: neither; a label alone: its element alone.
    Tolvan::ResultPerformQueryWriter labelled;
    labelled.QueryException(Tolvan::QueryException(Tolvan::QueryException::SUCCESS, "near:"));
    // SUCCESS is the type that suppresses the exception element, but its label is still written,
    // directly after optimized.
    const std::u16string xml = RenderResultsXML(Read(labelled), true, u"x", u"");
    EXPECT_EQ(xml.find(u"<exception>"), std::u16string::npos);
    EXPECT_NE(xml.find(u"<optimized>0</optimized><exceptioncontext>near:</exceptioncontext><results>"),
              std::u16string::npos);
    // The bare word is searched for, which covers both exception and exceptioncontext.
    EXPECT_EQ(RenderResultsXML(Read(Tolvan::ResultPerformQueryWriter()), true, u"x", u"").find(u"exception"),
              std::u16string::npos);
}

TEST(ResultsXML, AResultInBothForms)
{
    // Empty title, no concepts, no sentences, no printable address.
    Tolvan::ResultPerformQueryWriter writer;
    // The space in the address is written as %20 in both forms.
    writer.AddResult(Entry(Document("file:///home/a b.txt", u"")));
    const Tolvan::ResultPerformQueryReader reply = Read(writer);
    EXPECT_EQ(RenderResultsXML(reply, false, u"x", u""),
              DECLARATION +
                  u"<results><result><uniqueid>1.0.3.5120</uniqueid><title></title>"
                  u"<uri>file:///home/a%20b.txt</uri><concepts></concepts><description></description>" +
                  Tail() + u"</result></results>");
    // The second form leaves out what is empty: title, concepts and description are missing here,
    // while the first form writes them as empty elements. The other children are the same.
    const std::u16string second = RenderResultsXML(reply, true, u"x", u"");
    EXPECT_NE(second.find(u"<results><result><uniqueid>1.0.3.5120</uniqueid><uri>file:///home/a%20b.txt</uri>" +
                          Tail() + u"</result></results></query>"),
              std::u16string::npos)
        << Utf8(second);

    // Everything present.
    Tolvan::IndexedDocumentPtr full = Document("http://host/page", u"R&D <draft>");
    // The printable address is held as UTF-8 bytes; C3 A9 must come out as the single character
    // U+00E9.
    full->SetPrintableURI("Page \xc3\xa9t\xc3\xa9");
    full->GetConcepts() = {u"one", u""};
    full->SetIsAttachment(true);
    full->SetContainsAttachment(true);
    Tolvan::Sentence sentence;
    // U+0001 is not allowed in XML 1.0. The text is written up to it, so "abc" remains and "def"
    // is dropped with it.
    sentence.text = u"abc\u0001def";
    Tolvan::Sentence empty;
    Tolvan::ResultPerformQueryWriter fullWriter;
    // 87.25 has an exact binary form, so the float gives the same digits in the text.
    fullWriter.AddResult(Entry(full, 87.25f, {sentence, empty}));
    const std::u16string expected =
        u"<result><uniqueid>1.0.3.5120</uniqueid><title>R&amp;D &lt;draft&gt;</title><uri>http://host/page</uri>"
        u"<printableuri>Page \u00e9t\u00e9</printableuri><concepts><concept>one</concept><concept></concept>"
        u"</concepts><description><sentence>abc</sentence><sentence></sentence></description>"
        u"<score>87.25</score><size>2048</size><isattachment>1</isattachment><containsattachment>1"
        u"</containsattachment><date>1970/01/01 00:00:00</date><indexeddate>1970/01/01 00:00:00</indexeddate>"
        u"</result>";
    // With nothing empty the result element is identical in both forms, so one golden string
    // serves twice.
    const Tolvan::ResultPerformQueryReader fullReply = Read(fullWriter);
    EXPECT_EQ(RenderResultsXML(fullReply, false, u"x", u""), DECLARATION + u"<results>" + expected + u"</results>");
    EXPECT_NE(RenderResultsXML(fullReply, true, u"x", u"").find(u"<results>" + expected + u"</results></query>"),
              std::u16string::npos);
}

TEST(ResultsXML, TheStoredAddressInItsClickableForm)
{
    struct Case {
        const char* uri;
        const char16_t* written;
    };
    // A mail-store address is reduced to its last path segment without the query: a/b/c?d gives
    // outlook:c. The scheme is matched in any case, but the segment keeps its own, as X1 shows.
    // Other addresses are written normalised, with the host in lower case, and then escaped for
    // XML.
    const Case cases[] = {
        {"mapi://a/b/c?d", u"outlook:c"},
        {"mapi://a/b/c", u"outlook:c"},
        {"MAPI://Store/F/X1", u"outlook:X1"},
        {"http://Host/a b?q=1", u"http://host/a%20b?q=1"},
        {"file:///a/b&c.txt", u"file:///a/b&amp;c.txt"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.uri);
        Tolvan::IndexedDocumentPtr document = Document(each.uri, u"t");
        // The clickable address plays no part.
        document->SetClickableURI("http://elsewhere/");
        Tolvan::ResultPerformQueryWriter writer;
        writer.AddResult(Entry(document));
        const std::u16string xml = RenderResultsXML(Read(writer), false, u"x", u"");
        EXPECT_NE(xml.find(u"<uri>" + std::u16string(each.written) + u"</uri>"), std::u16string::npos) << Utf8(xml);
    }
    Tolvan::ResultPerformQueryWriter broken;
    // An address that cannot be parsed makes the rendering throw; it is not skipped or written
    // raw, so a caller has to catch.
    broken.AddResult(Entry(Document("http://[broken", u"t")));
    EXPECT_ANY_THROW(RenderResultsXML(Read(broken), false, u"x", u""));
}

TEST(ResultsXML, CustomFieldsWrittenOrLeftOut)
{
    Tolvan::IndexedDocumentPtr document = Document("file:///a", u"t");
    document->AddSystemField(CustomField(CustomField::SYSTITLE, std::u16string(u"system title")));
    document->AddSystemField(CustomField(CustomField::SYSDATE, Vorsk::DateTime(60), ""));
    // A field with a type but no value still gives an element, an empty one.
    document->AddSystemField(CustomField(CustomField::SYSDOCID, CustomFieldValue::TYPE_UNSIGNED, ""));
    // Only the index name travels with a hit: it names the field.
    for (const char* name : {"1st", "a b", "", "x:y"})
        document->AddUserField(CustomField(name, name, std::string("skipped: no name")));
    // These four names repeat a fixed child of the result and are left out. The rule does not
    // cover all fixed children: fields named score and uniqueid are written below as a second
    // element of that name.
    for (const char* name : {"title", "date", "printableuri", "indexeddate"})
        document->AddUserField(CustomField(name, name, std::string("skipped: a fixed child")));
    // 0.015625 is 2 to the power of -6, so it has an exact binary form and five significant
    // digits.
    document->AddUserField(CustomField("score", "score", 0.015625));
    document->AddUserField(CustomField("empty", "empty", std::string()));
    document->AddUserField(CustomField("pages", "pages", std::int32_t(-12)));
    document->AddUserField(CustomField("ratio", "ratio", 1234567.0));
    // One day before 1970; the date has to come out as 1969/12/31 and not wrap or stop at 0.
    document->AddUserField(CustomField("due", "due", Vorsk::DateTime(-86400), ""));
    document->AddUserField(CustomField("undefined", "undefined", CustomFieldValue::TYPE_UNDEFINED, ""));
    document->AddUserField(CustomField("caf\xc3\xa9", "caf\xc3\xa9", std::string("R&D")));
    document->AddUserField(CustomField("uniqueid", "uniqueid", std::string("a second")));
    Tolvan::ResultPerformQueryWriter writer;
    writer.AddResult(Entry(document));
    // Within each set the fields come out ordered by name, not in the order they were added: pages
    // was added before due but follows it.
    const std::u16string xml = RenderResultsXML(Read(writer), false, u"x", u"");
    // System fields first, each set in its own order; dates as stored.
    const std::u16string fields =
        u"<indexeddate>1970/01/01 00:00:00</indexeddate><sysdate>1970/01/01 00:01:00</sysdate><sysdocid></sysdocid>"
        u"<systitle>system title</systitle><caf\u00e9>R&amp;D</caf\u00e9><due>1969/12/31 00:00:00</due><empty></empty><pages>-12</pages>"
        u"<ratio>1.23457e+006</ratio><score>0.015625</score><undefined></undefined>"
        u"<uniqueid>a second</uniqueid></result>";
    EXPECT_NE(xml.find(fields), std::u16string::npos) << Utf8(xml);
    // The last entry would appear if the field with the empty name were written.
    for (const char16_t* absent : {u"skipped", u"<1st>", u"<a b>", u"<x:y>", u"<>"})
        EXPECT_EQ(xml.find(absent), std::u16string::npos) << Utf8(absent);
}

TEST(ResultsXML, ElementNames)
{
    // A letter or an underscore may start a name, letters beyond ASCII included; digits, hyphens
    // and dots may follow.
    for (const char16_t* name : {u"a", u"_x", u"score", u"a-b.c1", u"caf\u00e9", u"\u0436\u0443\u0440\u043d\u0430\u043b"})
        EXPECT_TRUE(IsXMLElementName(name)) << Utf8(name);
    // The colon is refused although XML allows it in names, since it would be read as a namespace
    // prefix.
    for (const char16_t* name : {u"", u"1st", u"a b", u"-a", u".a", u"a<b", u"a&b", u"x:y", u"a\u0001"})
        EXPECT_FALSE(IsXMLElementName(name)) << Utf8(name);
    // A lone surrogate.
    EXPECT_FALSE(IsXMLElementName(std::u16string{u'a', char16_t(0xD800)}));

}

// printf's %.6g with the exponent widened to three digits.
std::string Reference(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    std::string written = text;
    const std::size_t exponent = written.find('e');
    // Text without an exponent is left as it is. In "1e-07" the digits start two places after the
    // e, behind the sign; "07" gets one zero in front and gives "1e-007", while the three digits
    // of "1e+100" get none.
    if (exponent != std::string::npos) {
        const std::string digits = written.substr(exponent + 2);
        written = written.substr(0, exponent + 2) + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    }
    return written;
}

std::string Real(double value)
{
    std::u16string text;
    AppendXMLReal(text, value);
    return Utf8(text);
}

TEST(ResultsXML, RealsHaveSixSignificantDigits)
{
    struct Case {
        double value;
        const char* written;
    };
    // Fixed notation holds for decimal exponents from -4 to 5, so 0.0001 and 123456 stay plain
    // while 1e-5 and 1234567 do not. The choice is made after rounding: 999999.5 becomes 1000000
    // with six digits and is written as 1e+006.
    const Case cases[] = {
        {100, "100"},          {87.25, "87.25"},         {0.015625, "0.015625"},     {0.0000001, "1e-007"},
        {0.000015, "1.5e-005"}, {1234567, "1.23457e+006"}, {0, "0"},                  {-2.5, "-2.5"},
        {123456, "123456"},    {1e100, "1e+100"},        {0.0001, "0.0001"},         {1e-5, "1e-005"},
        {999999.5, "1e+006"},  {1.5e-300, "1.5e-300"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(Real(each.value), each.written) << each.value;
}

TEST(ResultsXML, RealsAgreeWithTheReferenceFormatter)
{
    // A fixed seed, so a failing value turns up again on the next run.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::size_t checked = 0;
    for (int i = 0; i < 1000000; ++i) {
        // Random bit patterns spread the values over the whole range of float exponents, very
        // small and very large ones included, which a uniform range of numbers would not do.
        const std::uint32_t word = bits(random);
        float value;
        std::memcpy(&value, &word, sizeof value);
        // Infinities and NaN are skipped. They take 1 in 256 bit patterns, about 3900 of the
        // million, which leaves roughly 996000 checked values, above the 990000 asked for below.
        if (!std::isfinite(value))
            continue;
        ASSERT_EQ(Real(value), Reference(value)) << value;
        ++checked;
    }
    EXPECT_GT(checked, 990000u);
    // The edges of fixed notation, and values that round across them.
    for (const int exponent : {-5, -4, 5, 6}) {
        // With exponent 5, 9.99999 stays 999999, but 9.9999951 is 999999.51 and rounds up to
        // 1e+006. With exponent -5, 9.9999951 rounds up to 0.0001 and so crosses into fixed
        // notation.
        for (const double mantissa : {1.0, 1.5, 9.99999, 9.999995, 9.9999951, 5.0}) {
            const double value = mantissa * std::pow(10.0, exponent);
            EXPECT_EQ(Real(value), Reference(value)) << value;
            EXPECT_EQ(Real(-value), Reference(-value)) << -value;
        }
    }
}

TEST(ResultsXML, DatesInUTC)
{
    struct Case {
        std::int32_t seconds;
        const char* written;
    };
    // The start of the epoch, an ordinary date, the largest 32-bit time and one second before the
    // epoch.
    const Case cases[] = {
        {0, "1970/01/01 00:00:00"},
        {1079532309, "2004/03/17 14:05:09"},
        {2147483647, "2038/01/19 03:14:07"},
        {-1, "1969/12/31 23:59:59"},
    };
    for (const Case& each : cases) {
        std::u16string text;
        AppendXMLDate(text, Vorsk::DateTime(each.seconds));
        EXPECT_EQ(Utf8(text), each.written);
        // Dates from 0 on must also agree with the library's own UTC formatter; the negative one
        // is compared with its golden string alone.
        if (each.seconds >= 0) {
            EXPECT_EQ(text, Vorsk::DateTime(each.seconds).AsWStringUTC(Vorsk::DateTime::ms_DefaultWStringFormat));
        }
    }
}

// The XML member of the query classes over the fake instance.
TEST(ResultsXMLOfQueries, DatesInTheClientsZoneAndTheMembersChecks)
{
    FakeInstance fake;
    Tolvan::ResultPerformQueryWriter writer;
    // The document's dates are 0, so the date written by the query shows the effect of the offset
    // directly.
    writer.AddResult(Entry(Document("file:///a", u"t")));
    fake.Answer(InstanceMessages::PerformQuery, FakeInstance::Result(writer));
    Ref<ISearch2> search = CreateSearch2();
    ASSERT_EQ(search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    struct Case {
        std::int32_t offset;
        const char16_t* date;
    };
    // The offset is in minutes: 60 moves midnight to 01:00:00. With -60 the time would fall before
    // 1970, and the text stays at the epoch.
    const Case cases[] = {{0, u"1970/01/01 00:00:00"}, {-60, u"1970/01/01 00:00:00"}, {60, u"1970/01/01 01:00:00"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.offset);
        Ref<ISearchQuery2> query;
        ASSERT_EQ(search->CreateQuery(query.Out()), S_OK);
        BSTR xml = nullptr;
        EXPECT_EQ(query->get_XML(nullptr), E_POINTER);
        // There is no reply before Execute, so the member fails; the null pointer above is refused
        // with a different code.
        EXPECT_EQ(query->get_XML(&xml), E_FAIL);
        ASSERT_EQ(query->put_Expression(Text(u"python")), S_OK);
        ASSERT_EQ(query->put_OffsetLocalGMT(each.offset), S_OK);
        ASSERT_EQ(query->Execute(), S_OK);
        ASSERT_EQ(query->get_XML(&xml), S_OK);
        const std::u16string text = Take(xml);
        // The 7 is the length of the opening query tag, so this checks the declaration and the
        // root element together.
        EXPECT_EQ(text.substr(0, DECLARATION.size() + 7), DECLARATION + u"<query>");
        EXPECT_NE(text.find(u"<date>" + std::u16string(each.date) + u"</date><indexeddate>" + each.date),
                  std::u16string::npos)
            << Utf8(text);
        // A changed expression: no reply for it.
        ASSERT_EQ(query->put_Expression(Text(u"other")), S_OK);
        // The old reply is dropped or disregarded once the expression differs from the one
        // executed, so a client must call Execute again before it reads the XML.
        EXPECT_EQ(query->get_XML(&xml), E_FAIL);
    }
    // The first form.
    Ref<ISearch> first = CreateSearch1();
    // A query from the first search class gives the bare results form for the same reply, with the
    // empty concepts and description that the second form leaves out.
    ASSERT_EQ(first->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    Ref<ISearchQuery> query;
    ASSERT_EQ(first->CreateQuery(query.Out()), S_OK);
    ASSERT_EQ(query->put_Expression(Text(u"python")), S_OK);
    ASSERT_EQ(query->Execute(), S_OK);
    BSTR xml = nullptr;
    ASSERT_EQ(query->get_XML(&xml), S_OK);
    EXPECT_EQ(Take(xml), DECLARATION + u"<results><result><uniqueid>1.0.3.5120</uniqueid><title>t</title><uri>"
                                       u"file:///a</uri><concepts></concepts><description></description>" +
                             Tail() + u"</result></results>");
}

} // namespace ResultsXMLTest
} // namespace KytoSearch::Testing
