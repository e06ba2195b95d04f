// Parsing single MIME sections: headers, boundaries, parts, embedded
// messages, uuencoded files and file names.

#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include "MIMETestSupport.h"

#include <gtest/gtest.h>

namespace {

using VorskNetwork::ContentType;
using VorskNetwork::InvalidMessageBodyException;
using VorskNetwork::InvalidMessageHeaderException;
using Section = VorskNetwork::MIMEMessage::Section;
using MIMETesting::Content;
using MIMETesting::Field;
using MIMETesting::ParsedSection;

std::string Slice(const std::string& text, const Section::Range& range)
{
    return text.substr(range.first, range.second - range.first);
}

TEST(MIMESectionHeader, FieldsFoldingAndFirstOccurrence)
{
    ParsedSection parsed(
        "Subject: a\n b\nSubject: second\nX-Blank:  padded \nSubject:x\nEmpty: \nX-Tab: c\r\n\td\n\nbody\n");
    Section& section = *parsed.section;
    // Unfolding removes the line break only: the blank or tab after it stays.
    EXPECT_EQ(Field(section, "subject"), "a b");
    EXPECT_EQ(Field(section, "x-tab"), "c\td");
    EXPECT_EQ(Field(section, "x-blank"), " padded ");
    EXPECT_EQ(Field(section, "empty"), "");
    // Names are stored lower-cased; a capitalised name is another field.
    EXPECT_EQ(Field(section, "Subject"), "");
    EXPECT_EQ(Content(section), "body\n");
}

TEST(MIMESectionHeader, BlankLineAndCarriageReturnLineEndTheHeaderAlike)
{
    ParsedSection lf("Subject: same\nTo: x@y.org\n\nbody");
    ParsedSection crlf("Subject: same\r\nTo: x@y.org\r\n\r\nbody");
    for (ParsedSection* parsed : {&lf, &crlf}) {
        EXPECT_EQ(Field(*parsed->section, "subject"), "same");
        EXPECT_EQ(Field(*parsed->section, "to"), "x@y.org");
        EXPECT_EQ(Content(*parsed->section), "body");
    }
}

TEST(MIMESectionHeader, MissingHeaderOrBodyIsRefused)
{
    EXPECT_THROW(ParsedSection("\n\n\n"), InvalidMessageHeaderException);
    EXPECT_THROW(ParsedSection("no field here\n\nbody"), InvalidMessageHeaderException);
    EXPECT_THROW(ParsedSection("Subject: only a header\n\n"), InvalidMessageBodyException);
}

TEST(MIMESectionHeader, ContentTypeAndParameters)
{
    const struct {
        const char* header;
        ContentType::CONTENT_TYPE type;
        const char* boundary;
    } cases[] = {
        {"Content-Type: TEXT/HTML; charset=\"iso-8859-1\"", ContentType::TEXT_HTML, ""},
        {"Content-Type: multipart/mixed; boundary=\"a b;c\"", ContentType::UNKNOWN, "a b;c"},
        {"Content-Type: multipart/mixed; boundary=abc; x=1", ContentType::UNKNOWN, "abc"},
        {"Content-Type: multipart/mixed; boundary=\"open", ContentType::UNKNOWN, "open"},
        {"Subject: no type", ContentType::TEXT_PLAIN, ""},
    };
    for (const auto& c : cases) {
        const std::string boundary = c.boundary;
        std::string text = std::string(c.header) + "\n\n";
        text += boundary.empty() ? "body\n" : "--" + boundary + "\npart: x\n\nbody\n--" + boundary + "--\n";
        ParsedSection parsed(text);
        EXPECT_EQ(parsed.section->ContentTypeID(), c.type) << c.header;
        EXPECT_EQ(parsed.section->Boundary(), boundary) << c.header;
    }
}

TEST(MIMESectionMultipart, PartsKeepTheirLineEnds)
{
    const std::string text = "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n\r\n"
                             "preamble\r\n--XYZ\r\nContent-Type: text/plain\r\n\r\nA\r\n"
                             "--XYZ\r\nContent-Type: text/html\r\n\r\n<b>B</b>\r\n--XYZ--\r\n";
    ParsedSection parsed(text);
    EXPECT_TRUE(parsed.section->IsMultipart());
    EXPECT_FALSE(parsed.section->HasContent());
    ASSERT_EQ(parsed.subRanges.size(), 2u);
    EXPECT_EQ(Slice(text, parsed.subRanges[0]), "\r\nContent-Type: text/plain\r\n\r\nA\r");
    EXPECT_EQ(Slice(text, parsed.subRanges[1]), "\r\nContent-Type: text/html\r\n\r\n<b>B</b>\r");
}

TEST(MIMESectionMultipart, MissingDelimitersAreRefused)
{
    EXPECT_THROW(ParsedSection("Content-Type: multipart/mixed; boundary=\"XYZ\"\n\nno parts at all\n"),
                 InvalidMessageBodyException);
    EXPECT_THROW(ParsedSection("Content-Type: multipart/mixed; boundary=\"XYZ\"\n\n--XYZ\nA: b\n\nnever closed\n"),
                 InvalidMessageBodyException);
}

TEST(MIMESectionMultipart, MoreThanTenBytesAfterTheClosingDelimiterMakeARange)
{
    const std::string head = "Content-Type: multipart/mixed; boundary=\"XYZ\"\n\n--XYZ\nA: b\n\npart\n--XYZ--";
    ParsedSection ten(head + "0123456789");
    EXPECT_EQ(ten.subRanges.size(), 1u);
    ParsedSection eleven(head + "0123456789A");
    ASSERT_EQ(eleven.subRanges.size(), 2u);
    EXPECT_EQ(Slice(head + "0123456789A", eleven.subRanges[1]), "0123456789A");
}

TEST(MIMESectionBoundary, UndeclaredBoundaryIsFound)
{
    for (const char* lineEnd : {"\n", "\r\n"}) {
        const std::string e = lineEnd;
        const std::string text = "Subject: guess" + e + e + "intro" + e + "--abcdefghij" + e + "A: b" + e + e + "one" + e +
                                 "--abcdefghij--" + e;
        ParsedSection parsed(text);
        EXPECT_EQ(parsed.section->Boundary(), "abcdefghij");
        EXPECT_EQ(parsed.section->ContentTypeStr(), "multipart");
        EXPECT_EQ(parsed.subRanges.size(), 1u);
    }
}

TEST(MIMESectionBoundary, UnlikelyCandidatesAreRejected)
{
    // Five bytes or fewer (with CR LF the CR counts), a space, dashes only.
    for (const char* candidate : {"abcde", "abcd\r", "abc defg", "---------"}) {
        std::string word = candidate;
        std::string closing = word;
        if (!closing.empty() && closing.back() == '\r')
            closing.pop_back();
        const std::string text = "Subject: guess\n\n--" + word + "\nA: b\n\none\n--" + closing + "--\n";
        ParsedSection parsed(text);
        EXPECT_EQ(parsed.section->Boundary(), "") << candidate;
        EXPECT_TRUE(parsed.section->HasContent()) << candidate;
    }
}

TEST(MIMESectionBoundary, CandidatesPerBodyAreBounded)
{
    // Many lines that look like delimiters but are never closed: only a few
    // are followed up, so the real pair after them is not found.
    std::string text = "Subject: guess\n\n";
    for (int i = 0; i < 40; ++i)
        text += "--candidate" + std::to_string(i) + "\n";
    text += "--realboundary\nA: b\n\none\n--realboundary--\n";
    ParsedSection parsed(text);
    EXPECT_EQ(parsed.section->Boundary(), "");
    EXPECT_EQ(parsed.context.candidatesLeft, Section::MAX_MESSAGE_CANDIDATES - Section::MAX_BODY_CANDIDATES);
}

TEST(MIMESectionEmbedded, FromLineCutsTheBody)
{
    const std::string text = "Subject: outer\n\nfirst part\nFrom: someone@example.org\nSubject: inner\n\ninner body\n";
    ParsedSection parsed(text);
    EXPECT_EQ(Content(*parsed.section), "first part\n");
    ASSERT_EQ(parsed.subRanges.size(), 1u);
    EXPECT_EQ(Slice(text, parsed.subRanges[0]), "From: someone@example.org\nSubject: inner\n\ninner body\n");
    EXPECT_EQ(parsed.range.second, text.find("From: "));
}

TEST(MIMESectionEmbedded, BodyThatIsWhollyAnEmbeddedMessage)
{
    // The body goes to a range of its own; the section is kept, without content.
    const std::string text = "Subject: outer\n\nFrom: a@b.org\nSubject: inner\n\nbody\n";
    ParsedSection parsed(text);
    EXPECT_FALSE(parsed.section->HasContent());
    ASSERT_EQ(parsed.subRanges.size(), 1u);
    EXPECT_EQ(Slice(text, parsed.subRanges[0]), "From: a@b.org\nSubject: inner\n\nbody\n");
}

TEST(MIMESectionUUEncode, FilesAfterAPlainBody)
{
    const std::string text = "Subject: files\n\nHere it is.\n\nbegin 644 cat.txt\n#0V%T\n`\nend\n"
                             "\nbegin 600 cat.txt\n#0V%T\n`\nEND\n";
    ParsedSection parsed(text);
    EXPECT_EQ(Content(*parsed.section), "Here it is.\n");
    ASSERT_EQ(parsed.section->GetNbSubSections(), 2u);
    const auto first = parsed.section->GetSubSection(0);
    EXPECT_EQ(first->Name(), "cat.txt");
    EXPECT_EQ(first->Encoding(), Section::UUENCODE);
    EXPECT_EQ(first->ContentTypeID(), ContentType::APPLICATION_OCTET_STREAM);
    EXPECT_EQ(Content(*first, Section::BASE64), "");
    std::string encoded;
    {
        Vorsk::ByteStreamBuf target;
        first->GetContent(target, Section::RAW);
        encoded = target.Bytes();
    }
    EXPECT_EQ(encoded, "Cat");
    EXPECT_EQ(parsed.section->GetSubSection(1)->Name(), "cat.txt[1]");
    EXPECT_TRUE(parsed.subRanges.empty());
}

TEST(MIMESectionUUEncode, NamelessFileAndFirstLineBegin)
{
    ParsedSection nameless("Subject: files\r\n\r\ntext\r\n\r\nbegin 644\r\n#0V%T\r\n`\r\nend\r\n");
    ASSERT_EQ(nameless.section->GetNbSubSections(), 1u);
    EXPECT_EQ(nameless.section->GetSubSection(0)->Name(), "application/octet-stream");
    EXPECT_EQ(Content(*nameless.section->GetSubSection(0)), "Cat");

    // The empty line before "begin" must belong to the body.
    ParsedSection first("Subject: files\n\nbegin 644 x.bin\n#0V%T\n`\nend\n");
    EXPECT_EQ(first.section->GetNbSubSections(), 0u);
    EXPECT_TRUE(first.section->HasContent());
}

TEST(MIMESectionUUEncode, FileWithoutEndGetsNoSection)
{
    ParsedSection parsed("Subject: files\n\ntext\n\nbegin 644 lost.bin\n#0V%T\n`x\nmore\n");
    EXPECT_EQ(parsed.section->GetNbSubSections(), 0u);
    EXPECT_EQ(Content(*parsed.section), "text\n");
    EXPECT_EQ(parsed.fileNames.count("lost.bin"), 1u);
}

TEST(MIMESectionFileName, SourcesInOrder)
{
    const struct {
        const char* header;
        const char* name;
    } cases[] = {
        {"Content-Disposition: attachment; filename=\"a.pdf\"\nContent-Type: application/pdf; name=\"b.pdf\"", "a.pdf"},
        {"Content-Type: application/pdf; name=\"b.pdf\"", "b.pdf"},
        {"Content-Location: images/logo.gif", "logo.gif"},
        {"Content-Description: the logo", "the logo"},
        {"Content-Type: image/gif", "image/gif"},
        {"Content-Type: text/plain", ""},
        {"Content-Disposition: attachment; filename==?iso-8859-1?Q?caf=E9.txt?=", "caf\xe9.txt"},
        {"Content-Disposition: attachment; filename==?utf-8?B?Y2Fmw6k=?=", "=?utf-8?B?Y2Fmw6k=?="},
    };
    for (const auto& c : cases) {
        ParsedSection parsed(std::string(c.header) + "\n\nbody\n");
        EXPECT_EQ(parsed.section->Name(), c.name) << c.header;
    }
}

TEST(MIMESectionFileName, RepeatedNamesAreNumbered)
{
    VorskNetwork::MIMEMessage::FileNameRegister names;
    const auto unique = [&names](std::string name) {
        // The register is reached through a parse of a named part.
        const std::string text = "Content-Disposition: attachment; filename=\"" + name + "\"\n\nx\n";
        const auto buffer = MIMETesting::Text(text);
        Section::Range range(0, static_cast<std::uint32_t>(text.size()));
        std::vector<Section::Range> subRanges;
        Section::ParseContext context{buffer, names, 100, 100};
        const Vorsk::SmartPtr<Section> section(new Section(range, context, subRanges));
        return section->Name();
    };
    EXPECT_EQ(unique("report.pdf"), "report.pdf");
    EXPECT_EQ(unique("report.pdf"), "report.pdf[1]");
    EXPECT_EQ(unique("report.pdf"), "report.pdf[2]");
    // A name that already looks numbered does not make the walk loop.
    EXPECT_EQ(unique("x[1]"), "x[1]");
    EXPECT_EQ(unique("x"), "x");
    EXPECT_EQ(unique("x"), "x[2]");
}

TEST(MIMESection, StaticHelpers)
{
    EXPECT_EQ(Section::GetEncodeType("BASE64"), Section::BASE64);
    EXPECT_EQ(Section::GetEncodeType(" Quoted-Printable"), Section::QUOTED_PRINTABLE);
    EXPECT_EQ(Section::GetEncodeType("x-uuencode"), Section::UUENCODE);
    EXPECT_EQ(Section::GetEncodeType("7bit"), Section::RAW);

    std::string line;
    EXPECT_EQ(Section::ExtractLine("ab\r\n\ncd", 0, line), 5u);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(Section::ExtractLine("ab\r\n\ncd", 5, line), 0xFFFFFFFFu);
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(Section::ExtractLine("ab\n", 0, line), 0xFFFFFFFFu);
}

} // namespace
