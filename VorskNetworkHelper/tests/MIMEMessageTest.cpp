// Whole messages: the section tree and its order, the envelope of an
// Internet message, the lifetime of the text, and the parse limits.

#include <VorskNetworkHelper/VorskInternetMessage.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VorskNetwork::InternetMessage;
using VorskNetwork::InvalidMessageBodyException;
using VorskNetwork::MIMEMessage;
using Section = MIMEMessage::Section;
using MIMETesting::Content;
using MIMETesting::Text;

// Exposes the protected field reader.
class ReadableMessage : public InternetMessage {
public:
    using InternetMessage::InternetMessage;
    using InternetMessage::GetField;
};

// `fields` comes without a final line break: the first one added here ends the last field, the
// second makes the empty line that closes the header.
std::string Header(const std::string& fields)
{
    return fields + "\n\nbody\n";
}

// Without any section the envelope readers must still work and give empty or default values.
TEST(InternetMessage, EmptyText)
{
    ReadableMessage message(Text(""));
    EXPECT_TRUE(message.GetFirstSection().IsNull());
    EXPECT_EQ(message.MessageId(), "");
    EXPECT_EQ(message.Subject(), "");
    EXPECT_EQ(message.Date(), "");
    EXPECT_EQ(message.GetImportance(), InternetMessage::IMPORTANCE_NORMAL);
    for (const auto& list : {message.To(), message.Cc(), message.Bcc()}) {
        // A missing address field gives a list of one empty address, not an empty list.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Address(), "");
    }
    std::string value = "unchanged";
    message.GetField("subject", value);
    // GetField leaves its argument alone when the field is missing, so the caller must set it to a
    // default beforehand.
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(message.From().Address(), "");
}

TEST(InternetMessage, EnvelopeFields)
{
    InternetMessage message(Text(Header("Message-ID: <1@x>\nSubject: =?utf-8?Q?hi?=\nDate: Fri, 1 Jun 2001\n"
                                        "From: \"Ann\" <ann@example.org>\n"
                                        "To: bob@example.org, \"Doe, Jane\" <jane@example.org>")));
    EXPECT_EQ(message.MessageId(), "<1@x>");
    // The encoded word comes back as written; Subject does not decode it.
    EXPECT_EQ(message.Subject(), "=?utf-8?Q?hi?=");
    EXPECT_EQ(message.Date(), "Fri, 1 Jun 2001");
    EXPECT_EQ(message.From().Name(), "Ann");
    EXPECT_EQ(message.From().Address(), "ann@example.org");
    // Commas inside quotes cut too.
    const auto to = message.To();
    ASSERT_EQ(to.size(), 3u);
    EXPECT_EQ(to[0].Address(), "bob@example.org");
    EXPECT_EQ(to[1].Address(), "");
    EXPECT_EQ(to[2].Address(), "jane@example.org");
    ASSERT_EQ(message.Cc().size(), 1u);
    EXPECT_EQ(message.Cc()[0].Address(), "");
}

// Here 2 is high, 0 is low and 1 is what an unknown value gives. Values must match exactly, so
// "High" and "1 (Highest)" count as unknown. An Importance field decides even when its value is
// unknown: "urgent" with X-Priority 5 gives 1, not 0.
TEST(InternetMessage, Importance)
{
    const struct {
        const char* fields;
        std::int32_t importance;
    } cases[] = {
        {"Importance: high", 2},
        {"Importance: High", 1},
        {"X-Priority: 1", 2},
        {"X-Priority: 1 (Highest)", 1},
        {"Importance: low\nX-Priority: 1", 0},
        {"Importance: urgent\nX-Priority: 5", 1},
        {"X-Priority: 5", 0},
    };
    for (const auto& c : cases) {
        InternetMessage message(Text(Header(c.fields)));
        EXPECT_EQ(message.GetImportance(), c.importance) << c.fields;
    }
}

// Sub-sections are held in reverse order of the text: part C has index 0 and part A index 2. Code
// that wants the order of the text must walk from the highest index down.
TEST(MIMEMessage, PartsComeLastFirst)
{
    MIMEMessage message(Text("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nX-Part: A\n\na\n"
                             "--B\nX-Part: B\n\nb\n--B\nX-Part: C\n\nc\n--B--\n"));
    const auto top = message.GetFirstSection();
    ASSERT_FALSE(top.IsNull());
    ASSERT_EQ(top->GetNbSubSections(), 3u);
    std::string order;
    for (std::uint32_t i = 0; i < 3; ++i)
        order += MIMETesting::Field(*top->GetSubSection(i), "x-part");
    EXPECT_EQ(order, "CBA");
}

// Two attachments share a file name, and the first part of the text is itself multipart, so both
// naming and order are checked over more than one level.
TEST(MIMEMessage, NestedAlternativeAndAttachmentsBuiltLevelByLevel)
{
    const std::string text = "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
                             "--outer\nContent-Type: multipart/alternative; boundary=\"inner\"\n\n"
                             "--inner\nContent-Type: text/plain\n\nplain\n"
                             "--inner\nContent-Type: text/html\n\n<p>html</p>\n--inner--\n"
                             "--outer\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"r.pdf\"\n\n"
                             "PDF\n--outer\nContent-Type: application/pdf; name=\"r.pdf\"\n\nPDF2\n--outer--\n";
    MIMEMessage message(Text(text));
    const auto top = message.GetFirstSection();
    ASSERT_EQ(top->GetNbSubSections(), 3u);
    // The attachment later in the text is built first and keeps the plain name.
    EXPECT_EQ(top->GetSubSection(0)->Name(), "r.pdf");
    EXPECT_EQ(Content(*top->GetSubSection(0)), "PDF2");
    // The second section to ask for a name already taken gets a number after it.
    EXPECT_EQ(top->GetSubSection(1)->Name(), "r.pdf[1]");
    // The alternative part stands first in the text and so comes last here. Its own parts are
    // reversed too: html at 0, plain at 1.
    const auto alternative = top->GetSubSection(2);
    EXPECT_TRUE(alternative->IsMultipartAlternative());
    ASSERT_EQ(alternative->GetNbSubSections(), 2u);
    EXPECT_EQ(Content(*alternative->GetSubSection(0)), "<p>html</p>");
    EXPECT_EQ(Content(*alternative->GetSubSection(1)), "plain");
}

TEST(MIMEMessage, TextAfterTheLastPartIsLeftOutWhenItIsNoSection)
{
    // An epilogue is allowed after the closing delimiter; it need not hold a header.
    MIMEMessage message(Text("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nA: b\n\npart\n--B--\n\n"
                             "End of the digest, thank you for reading\n"));
    // The default tolerance is in force, so reaching this line shows that the epilogue raised no
    // exception. Between delimiters, a part without a header is refused.
    const auto top = message.GetFirstSection();
    ASSERT_EQ(top->GetNbSubSections(), 1u);
    // The line break before a delimiter belongs to the delimiter, so the content is "part" without
    // one.
    EXPECT_EQ(Content(*top->GetSubSection(0)), "part");
}

TEST(MIMEMessage, EmbeddedMessageIsTheWholeContentOfItsPart)
{
    // What looks like a boundary, a "From: " line or a uuencoded file belongs
    // to the embedded message.
    const std::string inner = "From: inner@example.org\nSubject: inner\n\ninner body\n--X\nnot a part\n--X--\n\n"
                              "begin 644 a.txt\n#0V%T\n`\nend";
    // The type is written in mixed case to show that its comparison ignores case.
    MIMEMessage message(Text("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: Message/RFC822\n\n" +
                             inner + "\n--B--\n"));
    const auto top = message.GetFirstSection();
    ASSERT_EQ(top->GetNbSubSections(), 1u);
    const auto part = top->GetSubSection(0);
    EXPECT_TRUE(part->IsEmbeddedMessage());
    // An embedded message is not parsed further: it has no sub-sections, and its content is the
    // inner text unchanged.
    EXPECT_EQ(part->GetNbSubSections(), 0u);
    EXPECT_EQ(Content(*part), inner);
}

TEST(MIMEMessage, PartsWithAnEmptyHeaderAndDigestParts)
{
    // An empty line right after the delimiter line is an empty header: the
    // part is plain text, or an embedded message inside a digest.
    MIMEMessage message(Text("Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\n\nno header here\n"
                             "--B\nContent-Type: multipart/digest; boundary=\"D\"\n\n--D\n\nSubject: first\n\none\n"
                             "--D\r\n\r\nSubject: second\r\n\r\ntwo\r\n--D\nContent-Type: text/plain\n\nthree\n--D--\n--B--\n"));
    const auto top = message.GetFirstSection();
    ASSERT_EQ(top->GetNbSubSections(), 2u);
    // The order is reversed, so index 1 is the first part of the text and index 0 the digest.
    const auto plain = top->GetSubSection(1);
    EXPECT_EQ(plain->ContentTypeStr(), "");
    EXPECT_EQ(Content(*plain), "no header here");
    const auto digest = top->GetSubSection(0);
    ASSERT_EQ(digest->GetNbSubSections(), 3u);
    // A type stated in the part's header overrides the digest's default of an embedded message.
    EXPECT_EQ(digest->GetSubSection(0)->ContentTypeStr(), "text/plain");
    EXPECT_TRUE(digest->GetSubSection(1)->IsEmbeddedMessage());
    // Just the "\n" before the delimiter is taken off, so a text with CRLF line ends keeps its
    // last "\r".
    EXPECT_EQ(Content(*digest->GetSubSection(1)), "Subject: second\r\n\r\ntwo\r");
    EXPECT_TRUE(digest->GetSubSection(2)->IsEmbeddedMessage());
    EXPECT_EQ(Content(*digest->GetSubSection(2)), "Subject: first\n\none");
}

// A header past the bounds of a header block is read over: the section
// keeps the fields within them, its body is read, and the cut is counted;
// a part's header likewise.
TEST(MIMEMessage, HeadersPastTheirBoundsAreCut)
{
    std::string many;
    for (int index = 0; index < 1500; ++index)
        many += "X" + std::to_string(index) + ": v\n";
    // Subject and Content-Type stand before the many fields so that the cut does not take the
    // boundary away.
    const std::string text = "Subject: s\nContent-Type: multipart/mixed; boundary=\"B\"\n" + many +
                             "\n--B\nContent-Type: text/plain\n" + many + "\npart body\n--B--\n";
    const MIMEMessage message(Text(text), MIMEMessage::Tolerance::LEAVE_OUT_SECTION);
    // One cut for the message's own header and one for the part's.
    EXPECT_EQ(message.CutHeaders(), 2u);
    EXPECT_EQ(message.LeftOutSections(), 0u);
    const auto top = message.GetFirstSection();
    ASSERT_FALSE(top.IsNull());
    std::string value;
    // X990 is the 993rd field of the header and X1200 the 1203rd, so the bound lies between them.
    // The lookup uses lower case although the text has "X".
    top->GetField("x990", value);
    EXPECT_EQ(value, "v");
    // Needed because a missing field leaves `value` as it was; the "v" from before would otherwise
    // remain.
    value.clear();
    top->GetField("x1200", value);
    EXPECT_EQ(value, "");
    ASSERT_EQ(top->GetNbSubSections(), 1u);
    EXPECT_EQ(Content(*top->GetSubSection(0)), "part body");

    const MIMEMessage small(Text("Subject: s\n\nbody\n"));
    EXPECT_EQ(small.CutHeaders(), 0u);
}

TEST(MIMEMessage, LeavingOutTheSectionsThatCannotBeRead)
{
    // An empty part, a part without header and a multipart part without its
    // delimiters: refused by default, left out and counted on request.
    const std::string text = "Subject: s\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\nA: b\n\n\n"
                             "--B\nno header\n--B\nContent-Type: multipart/mixed; boundary=\"C\"\n\nnothing\n"
                             "--B\nContent-Type: text/plain\n\nkept\n--B--\n";
    // Without a tolerance argument the first section that cannot be read ends the whole parse.
    EXPECT_THROW(MIMEMessage{Text(text)}, VorskNetwork::InternetMessageException);
    const MIMEMessage message(Text(text), MIMEMessage::Tolerance::LEAVE_OUT_SECTION);
    // The three bad parts are counted one by one, while the good part after them is still read.
    EXPECT_EQ(message.LeftOutSections(), 3u);
    const auto top = message.GetFirstSection();
    ASSERT_EQ(top->GetNbSubSections(), 1u);
    EXPECT_EQ(Content(*top->GetSubSection(0)), "kept");
    // The message's own section refused: no first section.
    const MIMEMessage empty(Text("Subject: s\n\n"), MIMEMessage::Tolerance::LEAVE_OUT_SECTION);
    EXPECT_TRUE(empty.GetFirstSection().IsNull());
    EXPECT_EQ(empty.LeftOutSections(), 1u);
}

// A section may outlive both its message and the caller's text, so it has to hold the text itself.
TEST(MIMEMessage, SectionsKeepTheTextAlive)
{
    Vorsk::SmartPtr<Section> kept;
    {
        auto text = Text("Subject: s\n\nthe body\n");
        MIMEMessage message(text);
        kept = message.GetFirstSection();
    }
    // The message and the local pointer are gone by now; the section kept outside the block still
    // reads its body.
    EXPECT_EQ(Content(*kept), "the body\n");

    // A text that nothing counts is copied, so it may go first.
    Vorsk::SmartPtr<Section> fromLocal;
    {
        Vorsk::ByteStreamBuf local(std::string("Subject: s\n\nlocal body\n"));
        MIMEMessage message(local);
        fromLocal = message.GetFirstSection();
        // Still no reference: the message did not take a share in the local buffer, which ends
        // with its block whatever the count says.
        EXPECT_EQ(local.NbRef(), 0);
    }
    EXPECT_EQ(Content(*fromLocal), "local body\n");
}

// Multipart bodies nested `levels` deep around one leaf.
std::string Nested(std::uint32_t levels)
{
    // Openings are added at the end and closings at the front, so the innermost body closes first.
    // Two levels give open 0, open 1, leaf, close 1, close 0.
    std::string text;
    std::string closing;
    for (std::uint32_t level = 0; level < levels; ++level) {
        // The ending keeps one boundary from being the start of another: "level1" alone would also
        // begin "level10".
        const std::string boundary = "level" + std::to_string(level) + "-end";
        text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" + boundary + "\n";
        closing = "\n--" + boundary + "--\n" + closing;
    }
    return text + "A: b\n\nleaf" + closing;
}

// Checks both sides of the limit: 65 levels are refused, 64 are read down to the leaf.
TEST(MIMEMessage, DeepNestingIsRefused)
{
    try {
        MIMEMessage message(Text(Nested(MIMEMessage::MAX_NESTING + 1)));
        // Reached when the constructor did not throw; FAIL ends the test at once.
        FAIL();
    } catch (const InvalidMessageBodyException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The message nests multipart bodies more than 64 levels deep.");
    }
    MIMEMessage deepest(Text(Nested(MIMEMessage::MAX_NESTING)));
    auto section = deepest.GetFirstSection();
    // Each level holds a single part, so following index 0 leads to the leaf.
    while (section->GetNbSubSections() != 0)
        section = section->GetSubSection(0);
    EXPECT_EQ(Content(*section), "leaf");
}

// Parts of one body and uuencoded files in plain text are both held to the section limit.
TEST(MIMEMessage, SectionCountIsBounded)
{
    std::string text = "Content-Type: multipart/mixed; boundary=\"B\"\n\n";
    // The loop includes the limit itself, so it writes 4097 parts, one more than allowed.
    for (std::uint32_t i = 0; i <= MIMEMessage::MAX_SECTIONS; ++i)
        text += "--B\nA: b\n\nx\n";
    text += "--B--\n";
    try {
        MIMEMessage message(Text(text));
        FAIL();
    } catch (const InvalidMessageBodyException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The message holds more than 4096 sections.");
    }

    // Files count too.
    std::string files = "Subject: many files\n\nhere\n";
    // Each begin/end block becomes a section of its own, so 4097 of them pass the limit without
    // any multipart body.
    for (std::uint32_t i = 0; i <= MIMEMessage::MAX_SECTIONS; ++i)
        files += "\nbegin 644 f\n#0V%T\n`\nend\n";
    EXPECT_THROW(MIMEMessage message(Text(files)), InvalidMessageBodyException);
}

TEST(MIMEMessage, ChainOfEmbeddedMessagesIsNotNesting)
{
    // Quoted headers of a long thread: every "From: " line starts a range.
    std::string text = "Subject: thread\n\nlatest\n";
    // 200 is well above the nesting limit of 64, so the constructor would throw if these ranges
    // counted as nested multipart bodies.
    for (int i = 0; i < 200; ++i)
        text += "From: person" + std::to_string(i) + "@example.org\nSubject: re\n\nreply " + std::to_string(i) + "\n";
    MIMEMessage message(Text(text));
    std::uint32_t depth = 0;
    // Each embedded message is the first sub-section of the one before it. The walk takes one step
    // per "From: " line and ends at the last reply.
    for (auto section = message.GetFirstSection(); section->GetNbSubSections() != 0; section = section->GetSubSection(0))
        ++depth;
    EXPECT_EQ(depth, 200u);
}

} // namespace
