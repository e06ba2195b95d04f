// The outgoing mail composer: header lines, bodies, attachments, and the
// text read back by the message parser.

#include <VorskNetworkHelper/VorskInternetMessage.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskSMTPMailMessage.h>

#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

using VorskNetwork::EmailAddress;
using VorskNetwork::SMTPMailMessage;
using Section = VorskNetwork::MIMEMessage::Section;
using MIMETesting::Text;

EmailAddress MailAddress(const std::string& text)
{
    return EmailAddress(text);
}

std::string Generate(const SMTPMailMessage& message)
{
    Vorsk::ByteStreamBuf output;
    message.GenerateMessage(output);
    return output.Bytes();
}

std::string HeaderOf(const std::string& text)
{
    return text.substr(0, text.find("\r\n\r\n") + 2);
}

TEST(SMTPMailMessage, LogSinkMessage)
{
    const std::vector<EmailAddress> to = {MailAddress("ops@example.org"), MailAddress("\"On Call\" <call@example.org>")};
    const SMTPMailMessage message(MailAddress("Kyto <kyto@search.example.org>"), to, "Index error",
                                  Text("line one\nline two\n"), "text/plain; charset=utf-8");
    const std::string text = Generate(message);
    const std::regex expected(
        "From: \"Kyto\" <kyto@search\\.example\\.org>\r\n"
        "Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d\\d:\\d\\d:\\d\\d \\+0000\r\n"
        "To: <ops@example\\.org>, \"On Call\" <call@example\\.org>\r\n"
        "Subject: Index error\r\n"
        "Message-ID: <\\d+_\\d+_\\d+@search\\.example\\.org>\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "X-Sender: Zorvo SMTP mailer Version 1\\.0\r\n"
        "X-Files: The truth is out there\r\n"
        "X-Info: [^\r\n]+\r\n"
        "\r\n"
        "line one\nline two\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(Generate(message), text);
    ASSERT_EQ(message.To().size(), 2u);
}

TEST(SMTPMailMessage, EmptyBodyIsPlainText)
{
    const SMTPMailMessage message(MailAddress("a@example.org"), MailAddress("b@example.org"), "s", Text(""), "text/html");
    const std::string text = Generate(message);
    EXPECT_NE(text.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\n\r\n")) << text;
}

TEST(SMTPMailMessage, AddressLines)
{
    SMTPMailMessage message(MailAddress(""), std::vector<EmailAddress>{MailAddress("nobody")}, "s", Text("x"), "text/plain");
    std::string header = HeaderOf(Generate(message));
    EXPECT_EQ(header.find("From:"), std::string::npos);
    EXPECT_NE(header.find("\r\nTo: \r\n"), std::string::npos) << header;
    EXPECT_FALSE(message.AddTo(MailAddress("no address here")));
    EXPECT_EQ(HeaderOf(Generate(message)).find("\r\nTo: \r\n") != std::string::npos, true);

    SMTPMailMessage three(MailAddress("\"A\" <a@example.org>"), MailAddress("x@example.org"), "s", Text("x"), "text/plain");
    EXPECT_TRUE(three.AddTo(MailAddress("y@example.org")));
    EXPECT_TRUE(three.AddTo(MailAddress("z@example.org")));
    EXPECT_TRUE(three.AddCc(MailAddress("c@example.org")));
    EXPECT_TRUE(three.AddBcc(MailAddress("hidden@example.org")));
    header = HeaderOf(Generate(three));
    EXPECT_NE(header.find("\r\nTo: <x@example.org>, <y@example.org>, <z@example.org>\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nCc: <c@example.org>\r\n"), std::string::npos);
    EXPECT_EQ(header.find("hidden"), std::string::npos);
    ASSERT_EQ(three.Bcc().size(), 1u);
    // A one-letter name keeps its quotes when read back from the field: the
    // quotes are then part of the name, and escaped.
    EXPECT_TRUE(header.starts_with("From: \"\\\"A\\\"\" <a@example.org>\r\n")) << header;
}

TEST(SMTPMailMessage, ValuesCannotBreakTheHeader)
{
    SMTPMailMessage message(MailAddress("\"Eve\r\nBcc: all@example.org\" <eve@example.org>"),
                            MailAddress("\"Quote \\\" Back \\\\\" <q@example.org>"), "hi\r\nBcc: all@example.org\0",
                            Text("x"), "multipart/mixed\r\nX-Evil: 1");
    message.AddAttachement(Text("data"), "a\"b\r\n.txt", "text/plain\nX-Evil: 2", "");
    const std::string text = Generate(message);
    const std::string header = HeaderOf(text);
    EXPECT_EQ(header.find("\nBcc:"), std::string::npos) << header;
    EXPECT_EQ(text.find("\nX-Evil"), std::string::npos) << text;
    EXPECT_NE(header.find("To: \"Quote \\\" Back \\\\\" <q@example.org>\r\n"), std::string::npos) << header;
    EXPECT_NE(text.find("filename=\"a\\\"b  .txt\"\r\n"), std::string::npos) << text;
}

TEST(SMTPMailMessage, SameSecondSameDelimiterAndIdWithoutTouchingRand)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::srand(4242);
        const int expected = std::rand();
        std::srand(4242);
        const SMTPMailMessage first(MailAddress("a@example.org"), MailAddress("b@example.org"), "s", Text("x"), "multipart/mixed");
        const SMTPMailMessage second(MailAddress("a@example.org"), MailAddress("b@example.org"), "s", Text("x"), "multipart/mixed");
        EXPECT_EQ(std::rand(), expected);
        if (first.Date() != second.Date())
            continue; // a second passed between the two
        EXPECT_EQ(first.MessageId(), second.MessageId());
        const std::string a = Generate(first);
        const std::string b = Generate(second);
        EXPECT_EQ(a, b);
        return;
    }
    FAIL() << "no two messages were made within one second";
}

TEST(SMTPMailMessage, MultipartWithAttachmentsReadsBack)
{
    const SMTPMailMessage message(MailAddress("a@example.org"), MailAddress("b@example.org"), "files", Text("See attached.\r\n"),
                                  "MultiPart/Alternative");
    message.AddAttachement(Text(std::string(100, 'z')), "z.bin", "application/octet-stream", "");
    message.AddAttachement(Text("already=20encoded"), "", "text/plain", "quoted-printable");
    message.AddAttachement(Text("aGVsbG8="), "hello.txt", "", "base64");
    const std::string text = Generate(message);
    EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\"Multi_Part_Delimiter_"), std::string::npos);
    EXPECT_TRUE(text.ends_with("--\r\n")) << text;
    // The attachment without a name has no disposition line.
    EXPECT_EQ(text.find("Content-Disposition: attachment; filename=\"\""), std::string::npos);

    const VorskNetwork::InternetMessage parsed(Text(text));
    EXPECT_EQ(parsed.Subject(), "files");
    const auto top = parsed.GetFirstSection();
    ASSERT_EQ(top->GetNbSubSections(), 4u);
    // Last part first: hello.txt, the decoded quoted-printable, z.bin, the body.
    EXPECT_EQ(MIMETesting::Content(*top->GetSubSection(0)), "hello");
    EXPECT_EQ(top->GetSubSection(0)->Name(), "hello.txt");
    EXPECT_EQ(MIMETesting::Content(*top->GetSubSection(1)), "already encoded");
    EXPECT_EQ(MIMETesting::Content(*top->GetSubSection(2)), std::string(100, 'z'));
    // The blank lines before the next delimiter stay with the body part.
    EXPECT_EQ(MIMETesting::Content(*top->GetSubSection(3)), "See attached.\r\n\r\n\r");
    EXPECT_EQ(top->GetSubSection(3)->ContentTypeStr(), "text/plain");
}

TEST(SMTPMailMessage, AttachmentsOfAPlainMessageHaveNoClosingLine)
{
    const SMTPMailMessage message(MailAddress("a@example.org"), MailAddress("b@example.org"), "s", Text("body"), "text/plain");
    message.AddAttachement(Text("abc"), "a.txt", "text/plain", "");
    const std::string text = Generate(message);
    const std::string body = text.substr(text.find("\r\n\r\n") + 4);
    EXPECT_TRUE(body.starts_with("body\r\n\r\n--Multi_Part_Delimiter_")) << body;
    EXPECT_TRUE(body.ends_with("\r\n\r\nYWJj\r\n")) << body;
    EXPECT_EQ(body.find("--\r\n"), std::string::npos);
}

} // namespace

namespace {

// A long recipient list is folded: no header line passes 78 bytes, and
// unfolding gives the list back.
TEST(SMTPMailMessageFolding, LongAddressListsAreFolded)
{
    using VorskNetwork::EmailAddress;
    std::vector<EmailAddress> recipients;
    std::string unfolded = "To: ";
    for (int i = 0; i < 100; ++i) {
        recipients.emplace_back("r" + std::to_string(i) + "@kyto.test");
        unfolded += (i == 0 ? "" : ", ") + std::string("<r") + std::to_string(i) + "@kyto.test>";
    }
    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> body(new Vorsk::ByteStreamBuf(std::string("x")));
    const VorskNetwork::SMTPMailMessage message(EmailAddress("a@kyto.test"), recipients, "s", body, "text/plain");
    Vorsk::ByteStreamBuf text;
    message.GenerateMessage(text);
    const std::string& bytes = text.Bytes();
    for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 78u) << bytes.substr(start, end - start);
    const std::size_t to = bytes.find("\r\nTo: ") + 2;
    std::string joined;
    for (std::size_t i = 0; i < bytes.size() - to; ++i) {
        const char c = bytes[to + i];
        if (c == '\r' && bytes.compare(to + i, 3, "\r\n ") == 0) {
            i += 1; // the CR LF of a fold; the blank stays
            continue;
        }
        if (c == '\r')
            break;
        joined.push_back(c);
    }
    EXPECT_EQ(joined, unfolded);
}

} // namespace
