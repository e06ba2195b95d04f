// A message file read as the Maildir stores read it: the envelope from the
// header block whatever the body holds, decoded names, embedded messages,
// and the parts left out.

#include <PlatformMAPI/MAPITags.h>
#include <PlatformMAPI/MailModel.h>
#include <PlatformMAPI/MaildirProvider.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Platform;
using namespace Platform::MailModel;

class MaildirMessageTest : public ::testing::Test {
protected:
    Message& Read(const std::string& text)
    {
        messages.push_back(std::make_unique<Message>(*world, *store, nullptr));
        ReadMaildirMessage(*messages.back(), text);
        return *messages.back();
    }
    static std::u16string Text(const Entry& entry, std::uint32_t tag) { return Text(entry.properties, tag); }
    static std::u16string Text(const PropertyBag& properties, std::uint32_t tag)
    {
        const Value* value = properties.Find(tag);
        return value != nullptr ? value->text : u"(absent)";
    }
    static std::int64_t Integer(const Entry& entry, std::uint32_t tag)
    {
        const Value* value = entry.properties.Find(tag);
        return value != nullptr ? value->integer : -1;
    }

    std::shared_ptr<World> world = World::Create();
    Store* store = &world->AddStore(u"Mail");
    std::vector<std::unique_ptr<Message>> messages;
};

TEST_F(MaildirMessageTest, EnvelopeOfAMessageWhoseBodyCannotBeRead)
{
    // The declared boundary never occurs: no part can be read.
    const Message& message = Read("Subject: =?utf-8?q?R=C3=A9sum=C3=A9?=\n =?utf-8?q?_final?=\n"
                                  "From: =?iso-8859-1?q?Andr=E9?= <andre@example.org>\n"
                                  "To: \"Doe, Jane\" <jane@example.org>, bob@example.org\nCc: team:;\n"
                                  "Date: Tue, 15 Nov 1994 08:12:31 +0200\n"
                                  "Content-Type: multipart/mixed; boundary=\"never\"\n\nbody without parts\n");
    EXPECT_EQ(Text(message, PR_SUBJECT_W), u"R\u00E9sum\u00E9 final");
    EXPECT_EQ(Text(message, PR_SENDER_NAME_W), u"Andr\u00E9");
    EXPECT_EQ(Text(message, PR_SENDER_EMAIL_ADDRESS_W), u"andre@example.org");
    EXPECT_EQ(Text(message, PR_DISPLAY_TO_W), u"Doe, Jane; bob@example.org");
    EXPECT_EQ(Text(message, PR_DISPLAY_CC_W), u"team");
    const Value* date = message.properties.Find(PR_MESSAGE_DELIVERY_TIME);
    ASSERT_NE(date, nullptr);
    const FILETIME expected = FileTimeOfUnixSeconds(784879951);
    EXPECT_EQ(static_cast<std::uint64_t>(date->integer),
              (std::uint64_t{expected.dwHighDateTime} << 32) | expected.dwLowDateTime);
    EXPECT_EQ(Integer(message, PR_KYTO_PARTS_LEFT_OUT), 1);
    EXPECT_EQ(Integer(message, PR_HASATTACH), 0);
}

TEST_F(MaildirMessageTest, PartsReadAndPartsLeftOut)
{
    Message& message = Read(
        "Subject: parts\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
        "--B\nContent-Type: text/plain; charset=iso-8859-2\n\nZa\xbf\xf3\xb3\xe6\n"
        "--B\nContent-Type: text/plain\n\n\n"                                   // empty: left out
        "--B\nContent-Type: message/external-body; access-type=URL; URL=\"http://x/y\"\n\n"
        "Content-Type: text/plain\n\n"                                           // elsewhere: left out
        "--B\nContent-Type: application/octet-stream\nContent-Disposition: attachment;\n"
        " filename*0*=utf-8''%C3%A9t%C3%A9; filename*1=\".txt\"\nContent-Transfer-Encoding: base64\n\naGk=\n"
        "--B\nContent-Type: image/png\n\nPNG\n"                                 // no name: named by its type
        "--B\nContent-Type: text/html; name=\"=?utf-8?b?cGFnZS5odG1s?=\"\n\n<p>x</p>\n"
        "--B\nContent-Type: text/html\n\n<p>no attachment</p>\n"
        "--B\nContent-Type: message/rfc822\n\nSubject: inner =?utf-8?q?=E2=9C=93?=\nFrom: a@b.org\n\n"
        "--X\nnot a boundary of the outer message\n"
        "--B--\n");
    EXPECT_EQ(Text(message, PR_BODY_W), u"Za\u017C\u00F3\u0142\u0107");
    EXPECT_EQ(Integer(message, PR_MESSAGE_CODEPAGE), -1);  // the message's own type names no charset
    EXPECT_EQ(Integer(message, PR_KYTO_PARTS_LEFT_OUT), 2);
    const auto& attachments = message.Attachments();
    ASSERT_EQ(attachments.size(), 4u);
    EXPECT_EQ(Text(attachments[0]->properties, PR_DISPLAY_NAME_W), u"\u00E9t\u00E9.txt");
    const Value* data = attachments[0]->properties.Find(PR_ATTACH_DATA_BIN);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bytes, "hi");
    EXPECT_EQ(Text(attachments[1]->properties, PR_DISPLAY_NAME_W), u"image/png");
    EXPECT_EQ(Text(attachments[2]->properties, PR_DISPLAY_NAME_W), u"page.html");
    // The embedded message has no file name; its subject names it.
    ASSERT_NE(attachments[3]->embedded, nullptr);
    EXPECT_EQ(Integer(*attachments[3]->embedded, PR_HASATTACH), 0);
    EXPECT_EQ(Text(attachments[3]->properties, PR_DISPLAY_NAME_W), u"inner \u2713");
    EXPECT_EQ(Text(*attachments[3]->embedded, PR_BODY_W), u"--X\nnot a boundary of the outer message");
    EXPECT_EQ(Integer(message, PR_HASATTACH), 1);
}

TEST_F(MaildirMessageTest, DigestPartsAreEmbeddedMessages)
{
    Message& message = Read("Subject: digest\nContent-Type: multipart/digest; boundary=\"D\"\n\n"
                            "--D\n\nSubject: one\n\nfirst\n--D\n\nFrom: x@y.org\n\nno subject\n--D--\n");
    const auto& attachments = message.Attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(Text(attachments[0]->properties, PR_DISPLAY_NAME_W), u"one");
    EXPECT_EQ(Text(attachments[1]->properties, PR_DISPLAY_NAME_W), u"");
    EXPECT_EQ(Text(*attachments[1]->embedded, PR_SENDER_EMAIL_ADDRESS_W), u"x@y.org");
    EXPECT_EQ(message.properties.Find(PR_KYTO_PARTS_LEFT_OUT), nullptr);
}

TEST_F(MaildirMessageTest, NothingButBytes)
{
    for (const std::string& text : {std::string(), std::string("\n\n\n"), std::string("no header at all"),
                                   std::string("\0\xff\r\n: \r\n", 8)}) {
        const Message& message = Read(text);
        EXPECT_EQ(Text(message, PR_MESSAGE_CLASS_W), u"IPM.Note");
        EXPECT_EQ(Text(message, PR_SUBJECT_W), u"");
        EXPECT_EQ(message.properties.Find(PR_MESSAGE_DELIVERY_TIME), nullptr);
    }
}

// A header of many short fields keeps the envelope and the fields within
// the bounds of a header block; the rest is left out, counted once, and the
// body is read.
TEST_F(MaildirMessageTest, AHeaderPastItsBoundsIsCut)
{
    std::string text = "From: Ann <ann@example.org>\nSubject: many\n";
    for (int index = 0; index < 200000; ++index)
        text += "X" + std::to_string(index) + ": v\n";
    text += "\nthe body word\n";
    const Message& message = Read(text);
    EXPECT_EQ(Text(message, PR_SUBJECT_W), u"many");
    EXPECT_EQ(Text(message, PR_SENDER_EMAIL_ADDRESS_W), u"ann@example.org");
    EXPECT_EQ(Text(message, PR_BODY_W), u"the body word\n");
    EXPECT_EQ(Integer(message, PR_KYTO_PARTS_LEFT_OUT), 1);
    // Fields past the bound are no named properties of the message.
    std::size_t named = 0;
    for (const std::uint32_t tag : message.properties.Tags())
        named += PROP_ID(tag) >= 0x8000 ? 1 : 0;
    EXPECT_LE(named, 1000u);
}

// A message with no plain-text part has the text of its first HTML part as
// its body, in any charset and transfer encoding: no markup, attribute
// value, comment, script or style. A plain part wins in an alternative, and
// an HTML part with a file name stays an attachment.
TEST_F(MaildirMessageTest, HtmlOnlyMessagesHaveTheirTextAsBody)
{
    struct Case {
        const char* what;
        std::string text;
        std::u16string body;
    };
    const std::string page = "<html><head><title>Title</title><style>p { color: kyhstyle; }</style>"
                             "<script>var kyhscript = 1;</script></head><body class=\"kyhclass\">"
                             "<!-- kyhcomment --><p>First&nbsp;para</p><p><a href=\"http://kyhhref.example/\">link</a>"
                             "</p><img alt=\"kyhalt\" src=\"x.png\">end</body></html>";
    const Case cases[] = {
        {"7-bit", "Subject: h\nContent-Type: text/html; charset=us-ascii\n\n" + page + "\n", u""},
        {"base64 UTF-8",
         "Subject: h\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
         "PHA+Q2Fmw6kgPGI+bsOpZTwvYj48L3A+\n",  // <p>Café <b>née</b></p>
         u"Caf\u00E9 n\u00E9e"},
        {"quoted-printable Latin-1",
         "Subject: h\nContent-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
         "<div style=3D\"x\">Gr=FC=DFe</div>\n",
         u"Gr\u00FC\u00DFe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Message& message = Read(c.text);
        const std::u16string body = Text(message, PR_BODY_W);
        if (c.body.empty()) {
            for (const char16_t* word : {u"Title", u"First", u"para", u"link", u"end"})
                EXPECT_NE(body.find(word), std::u16string::npos) << "body lacks a word";
            for (const char16_t* word : {u"kyhstyle", u"kyhscript", u"kyhclass", u"kyhcomment", u"kyhhref", u"kyhalt",
                                         u"<p>", u"href"})
                EXPECT_EQ(body.find(word), std::u16string::npos) << "body holds markup";
        } else {
            EXPECT_NE(body.find(c.body), std::u16string::npos);
            EXPECT_EQ(body.find(u"<"), std::u16string::npos);
        }
        EXPECT_EQ(message.properties.Find(PR_KYTO_PARTS_LEFT_OUT), nullptr);
        EXPECT_EQ(Integer(message, PR_HASATTACH), 0);
    }

    const Message& alternative = Read("Subject: a\nContent-Type: multipart/alternative; boundary=\"A\"\n\n"
                                      "--A\nContent-Type: text/plain\n\nplain words\n"
                                      "--A\nContent-Type: text/html\n\n<p>html words</p>\n--A--\n");
    EXPECT_EQ(Text(alternative, PR_BODY_W), u"plain words");
    Message& named = Read("Subject: n\nContent-Type: multipart/mixed; boundary=\"M\"\n\n"
                                "--M\nContent-Type: text/html; name=\"page.html\"\n\n<p>attached</p>\n"
                                "--M\nContent-Type: text/html\n\n<p>shown <i>text</i></p>\n--M--\n");
    EXPECT_NE(Text(named, PR_BODY_W).find(u"shown text"), std::u16string::npos);
    EXPECT_EQ(Text(named, PR_BODY_W).find(u"attached"), std::u16string::npos);
    ASSERT_EQ(named.Attachments().size(), 1u);
    EXPECT_EQ(Text(named.Attachments()[0]->properties, PR_DISPLAY_NAME_W), u"page.html");
}

} // namespace
