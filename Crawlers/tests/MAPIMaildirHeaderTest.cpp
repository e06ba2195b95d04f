// Message files whose header passes the bounds of a header block (1,000
// fields, 1 MiB), read by the Maildir provider: the envelope and the body
// are read whatever the line breaks (LF, CR LF, a header that ends with a
// line of a lone CR), and the cut is counted once in PR_KYTO_PARTS_LEFT_OUT.

#include "support/MAPIMaildirTestSupport.h"

#include <Crawlers/MAPICrawler.h>

#include <PlatformMAPI/MaildirProvider.h>
#include <Platform/Utf8.h>
#include <VorskCOMHelper/VorskStreamBuffers.h>
#include <VorskMAPI/VorskMAPIProperty.h>
#include <VorskMAPI/VorskMAPIUtils.h>
#include <VorskMAPI/VorskMessageStore.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace Tolvan {
namespace {

// Builds one Maildir folder per case, each with a single message whose header is too long, and
// checks through a mail session what survives the cut. The tree is written in full before the
// session logs on, and a second loop then opens the folders in the same order. BodyOf turns the
// body stream into text by joining byte pairs, low byte first, so the bytes 6B 00 give "k"; a
// message with no body stream gives an empty string, and an odd last byte is dropped.
std::u16string BodyOf(const VorskMAPI::Message& message)
{
    const std::unique_ptr<VorskCOM::IStreamBuffer> buffer(message.TextBody());
    if (!buffer)
        return {};
    std::string bytes;
    buffer->Copy(bytes, std::numeric_limits<std::uint32_t>::max());
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t index = 0; index < text.size(); ++index)
        text[index] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                            (static_cast<unsigned char>(bytes[2 * index + 1]) << 8));
    return text;
}

TEST(MAPIMaildirHeaderTest, AHeaderPastItsBoundsIsLeftOutAsTheFileIsRead)
{
    struct Case {
        const char* what;
        std::string lineBreak;
        std::string end;  // the line that ends the header
        std::size_t fields;
    };
    // With 300,000 fields the header takes about 3 MB and passes both bounds, while 3,000 fields
    // take some 26 KB and pass just the field count. In the third case the fields end in LF, so
    // the closing CR LF reads as a line that holds a lone CR.
    const Case cases[] = {
        {"LF, many fields", "\n", "\n", 300000},
        {"CR LF, many fields", "\r\n", "\r\n", 300000},
        {"a lone CR ends the header", "\n", "\r\n", 300000},
        {"a small file of too many fields", "\n", "\n", 3000},
    };
    const MAPITesting::ScratchDirectory scratch;
    MAPITesting::MaildirTree tree(scratch.Path());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        std::string text = "Subject: big " + std::to_string(index) + c.lineBreak + "From: a@example.org" + c.lineBreak;
        for (std::size_t field = 0; field < c.fields; ++field)
            text += "X" + std::to_string(field) + ": v" + c.lineBreak;
        text += c.end + "The kytbodyzq word." + c.lineBreak;
        tree.AddFolder("F" + std::to_string(index));
        tree.AddMessage("F" + std::to_string(index), "1700000001.M1P1.host", text);
    }
    const VorskMAPI::SessionPtr session(new VorskMAPI::Session(false));
    session->Logon(u"Mail");
    const VorskMAPI::Folder root = session->OpenDefaultMsgStore()->GetIPMRootFolder();
    const std::atomic<bool> running{false};
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].what);
        const VorskMAPI::Folder folder = root.OpenSubFolder(Platform::WidenUtf8("F" + std::to_string(index)));
        VorskMAPI::EntryIDVector ids;
        folder.GetMessages(running, ids);
        ASSERT_EQ(ids.size(), 1u);
        const VorskMAPI::Message message = folder.OpenMessage(*ids[0]);
        EXPECT_EQ(MAPICrawler::MessageTitle(message), u"big " + Platform::WidenUtf8(std::to_string(index)));
        EXPECT_NE(BodyOf(message).find(u"kytbodyzq"), std::u16string::npos);
        // The last field of the large cases, X299999, begins with the same characters as X2999,
        // the last one of the small case, so this one search finds a header tail that has slipped
        // into the body in each of them.
        EXPECT_EQ(BodyOf(message).find(u"X2999"), std::u16string::npos);
        std::vector<VorskMAPI::PropertyPtr> properties;
        message.GetProps(VorskMAPI::MAPIUtils::PropTagArray(1, Platform::PR_KYTO_PARTS_LEFT_OUT), properties);
        ASSERT_EQ(properties.size(), 1u);
        ASSERT_EQ(properties[0]->Type(), VorskMAPI::Property::TypeLong);
        // The value is 1 although thousands of fields lie past the bound: the count goes up per
        // header cut, not per field.
        EXPECT_EQ(static_cast<const VorskMAPI::PropertyLong&>(*properties[0]).Value(0), 1);
    }
}

} // namespace
} // namespace Tolvan
