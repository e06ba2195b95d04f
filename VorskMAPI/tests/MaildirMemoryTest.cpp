// What a Maildir session holds of the messages it opened: a message is
// read when it is opened and let go of when the last object over it is
// released, so that a session that reads a whole mailbox holds no more than
// the messages in use, while what still refers to a message keeps working:
// a stream of an attachment, a table of its attachments, an embedded message
// opened from it, its identifier opened again later. Measured with the
// model's own count of the messages and bytes it holds.

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>
#include <PlatformMAPI/MAPITags.h>
#include <PlatformMAPI/MailModel.h>

#include <Platform/Utf8.h>

#include <VorskCOMHelper/VorskStreamBuffers.h>

#include "MimeTestSupport.h"

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace VorskMAPIMaildirMemoryTests {

using Platform::MailModel::LoadedMessages;

constexpr std::size_t ATTACHMENT_SIZE = 256 * 1024;

using VorskMAPITesting::Base64Lines;
using VorskMAPITesting::SeededBytes;

// A mail with a body, a binary attachment of `size` bytes and an attached
// message that has an attachment of its own.
std::string Mail(std::uint32_t seed, std::size_t size)
{
    const std::string n = std::to_string(seed);
    return "From: Sender " + n + " <sender" + n + "@example.org>\n"
           "To: Reader <reader@example.org>\n"
           "Subject: Message " + n + "\n"
           "Date: Tue, 14 Nov 2023 10:00:00 +0000\n"
           "MIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
           "--outer\nContent-Type: text/plain; charset=us-ascii\n\nThe body of message " + n + ".\n"
           "--outer\nContent-Type: application/octet-stream; name=\"data" + n + ".bin\"\n"
           "Content-Disposition: attachment; filename=\"data" + n + ".bin\"\n"
           "Content-Transfer-Encoding: base64\n\n" + Base64Lines(SeededBytes(size, seed)) +
           "--outer\nContent-Type: message/rfc822\n\n"
           "From: Inner <inner@example.org>\nSubject: Attached to " + n + "\n"
           "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"inner\"\n\n"
           "--inner\nContent-Type: text/plain\n\nThe attached message's body.\n"
           "--inner\nContent-Type: application/octet-stream; name=\"inner.bin\"\n"
           "Content-Transfer-Encoding: base64\n\n" + Base64Lines(SeededBytes(1000, seed + 1000000)) +
           "--inner--\n"
           "--outer--\n";
}

std::string ReadToEnd(VorskCOM::IStreamBuffer& stream)
{
    std::string bytes;
    char block[65536];
    for (std::uint32_t got; (got = stream.Get(block, sizeof block)) != 0;)
        bytes.append(block, got);
    return bytes;
}

// A Maildir++ inbox in a scratch directory, served as the default store of
// the profile "Mail".
class MaildirMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = scratch.File("Maildir");
        for (const char* sub : {"", "/cur", "/new", "/tmp"})
            ASSERT_EQ(mkdir((root + sub).c_str(), 0700), 0);
        const std::string profiles =
            scratch.Create("profiles.conf", "[Mail]\ndefault = yes\nstore = Local mail | " + root + "\n");
        if (const char* old = std::getenv("KYTO_MAPI_PROFILES"))
            m_Old = old;
        setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);
    }
    void TearDown() override
    {
        world.reset();
        store.Reset();
        session.Reset();
        if (m_Old.empty())
            unsetenv("KYTO_MAPI_PROFILES");
        else
            setenv("KYTO_MAPI_PROFILES", m_Old.c_str(), 1);
    }

    static std::string FileName(std::size_t index)
    {
        return "1700000000.M" + std::to_string(100000 + index) + "P1.host:2,S";
    }
    void Place(std::size_t index, const std::string& text)
    {
        std::ofstream(root + "/cur/" + FileName(index), std::ios::binary) << text;
    }
    void Open()
    {
        session = VorskMAPI::SessionPtr(new VorskMAPI::Session(false));
        session->Logon(u"Mail");
        store = session->OpenDefaultMsgStore();
        world = Platform::MailModel::WorldOf(store->Get().Get());
        ASSERT_TRUE(world);
    }
    VorskMAPI::Folder Inbox() const { return store->GetIPMRootFolder().OpenSubFolder(u"Inbox"); }
    static VorskMAPI::EntryIDVector Listed(const VorskMAPI::Folder& folder)
    {
        const std::atomic<bool> running{false};
        VorskMAPI::EntryIDVector ids;
        folder.GetMessages(running, ids);
        return ids;
    }
    LoadedMessages Loaded() const { return world->Loaded(); }

    // What a reader sees of a message: its envelope, body, and each
    // attachment read to its end (an attached message's own in turn).
    static std::string Seen(const VorskMAPI::Message& message)
    {
        std::u16string text;
        message.GetSubject(text);
        std::string seen = "subject:" + Platform::NarrowToUtf8(text);
        message.GetSenderEmailAddress(text);
        seen += " from:" + Platform::NarrowToUtf8(text);
        if (const std::unique_ptr<VorskCOM::IStreamBuffer> body(message.TextBody()); body)
            seen += " body:" + ReadToEnd(*body);
        VorskMAPI::Message::AttachAttrVector attachments;
        message.GetAttachments(attachments);
        for (const auto& attachment : attachments) {
            seen += " [" + Platform::NarrowToUtf8(attachment->name) + ":";
            if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
                bool hidden = false;
                seen += Seen(message.OpenMessageAttachment(attachment->number, hidden));
            } else {
                const std::unique_ptr<VorskCOM::IStreamBuffer> data(message.OpenBinaryAttachment(attachment->number));
                const std::string bytes = ReadToEnd(*data);
                seen += std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes));
            }
            seen += "]";
        }
        return seen;
    }

    Vorsk::Testing::ScratchDirectory scratch;
    std::string root;
    VorskMAPI::SessionPtr session;
    VorskMAPI::MessageStorePtr store;
    std::shared_ptr<Platform::MailModel::World> world;

private:
    std::string m_Old;
};

TEST_F(MaildirMemoryTest, ASessionThatReadsAWholeMailboxHoldsOnlyTheMessageInUse)
{
    // 2,000 messages with a 256 KiB attachment each: one file, linked under
    // each message's name (the session reads each as a message of its own).
    constexpr std::size_t MESSAGES = 2000;
    Place(0, Mail(7, ATTACHMENT_SIZE));
    for (std::size_t index = 1; index < MESSAGES; ++index)
        ASSERT_EQ(link((root + "/cur/" + FileName(0)).c_str(), (root + "/cur/" + FileName(index)).c_str()), 0);
    Open();
    const VorskMAPI::Folder inbox = Inbox();
    const VorskMAPI::EntryIDVector ids = Listed(inbox);
    ASSERT_EQ(ids.size(), MESSAGES);
    const std::string expected = "[data7.bin:" + std::to_string(ATTACHMENT_SIZE) + ":" +
                                 std::to_string(std::hash<std::string>()(SeededBytes(ATTACHMENT_SIZE, 7))) + "]";
    LoadedMessages peak;
    std::uint64_t oneMessage = 0;
    for (std::size_t index = 0; index < MESSAGES; ++index) {
        {
            const VorskMAPI::Message message = inbox.OpenMessage(*ids[index]);
            const std::string seen = Seen(message);
            ASSERT_NE(seen.find(expected), std::string::npos) << index;
            const LoadedMessages open = Loaded();
            ASSERT_EQ(open.messages, 1u) << index;
            if (index == 0)
                oneMessage = open.bytes;
            peak.messages = std::max(peak.messages, open.messages);
            peak.bytes = std::max(peak.bytes, open.bytes);
        }
        const LoadedMessages released = Loaded();
        ASSERT_EQ(released.messages, 0u) << index;
        ASSERT_EQ(released.bytes, 0u) << index;
    }
    // One message holds its attachment, and no more than that is ever held.
    EXPECT_GE(oneMessage, ATTACHMENT_SIZE);
    EXPECT_LT(oneMessage, 2 * ATTACHMENT_SIZE);
    EXPECT_EQ(peak.messages, 1u);
    EXPECT_EQ(peak.bytes, oneMessage);
}

TEST_F(MaildirMemoryTest, AMessageOpenedAgainAfterItWasLetGoShowsTheSameContent)
{
    constexpr std::size_t MESSAGES = 24;
    for (std::size_t index = 0; index < MESSAGES; ++index)
        Place(index, Mail(static_cast<std::uint32_t>(index), 1000 + 997 * index));
    Open();
    const VorskMAPI::Folder inbox = Inbox();
    const VorskMAPI::EntryIDVector ids = Listed(inbox);
    ASSERT_EQ(ids.size(), MESSAGES);
    std::vector<std::string> first;
    for (const auto& id : ids)
        first.push_back(Seen(inbox.OpenMessage(*id)));
    for (std::size_t index = 1; index < MESSAGES; ++index)
        ASSERT_NE(first[index], first[index - 1]);
    EXPECT_EQ(Loaded().messages, 0u);
    // Again, backwards, through the folder and through the store.
    for (std::size_t index = MESSAGES; index-- > 0;) {
        EXPECT_EQ(Seen(inbox.OpenMessage(*ids[index])), first[index]) << index;
        EXPECT_EQ(Seen(store->OpenDirectMessage(*ids[index])), first[index]) << index;
        EXPECT_EQ(Loaded().messages, 0u);
    }
    // Two objects over one message share it: it goes with the second.
    {
        const VorskMAPI::Message one = inbox.OpenMessage(*ids[3]);
        const LoadedMessages held = Loaded();
        EXPECT_EQ(held.messages, 1u);
        {
            const VorskMAPI::Message two = inbox.OpenMessage(*ids[3]);
            EXPECT_EQ(Seen(two), first[3]);
            EXPECT_EQ(Loaded().messages, held.messages);
            EXPECT_EQ(Loaded().bytes, held.bytes);
        }
        EXPECT_EQ(Loaded().messages, 1u);
        EXPECT_EQ(Seen(one), first[3]);
    }
    EXPECT_EQ(Loaded().messages, 0u);
    EXPECT_EQ(Loaded().bytes, 0u);
}

TEST_F(MaildirMemoryTest, WhatWasOpenedFromAMessageKeepsWorkingAfterTheMessageIsReleased)
{
    Place(0, Mail(1, ATTACHMENT_SIZE));
    Place(1, Mail(2, 5000));
    Open();
    const VorskMAPI::Folder inbox = Inbox();
    const VorskMAPI::EntryIDVector ids = Listed(inbox);
    ASSERT_EQ(ids.size(), 2u);
    const std::string expected = SeededBytes(ATTACHMENT_SIZE, 1);

    std::unique_ptr<VorskCOM::IStreamBuffer> data;
    std::optional<VorskMAPI::Message> attached;
    Platform::IMAPITable* table = nullptr;
    {
        const VorskMAPI::Message message = inbox.OpenMessage(*ids[0]);
        VorskMAPI::Message::AttachAttrVector attachments;
        message.GetAttachments(attachments);
        ASSERT_EQ(attachments.size(), 2u);
        ASSERT_EQ(attachments[0]->type, VorskMAPI::Message::AttachmentByValue);
        ASSERT_EQ(attachments[1]->type, VorskMAPI::Message::AttachmentEmbedded);
        data.reset(message.OpenBinaryAttachment(attachments[0]->number));
        bool hidden = false;
        attached.emplace(message.OpenMessageAttachment(attachments[1]->number, hidden));
        ASSERT_EQ(message.Get()->GetAttachmentTable(Platform::MAPI_UNICODE, &table), Platform::S_OK);
    }
    // The attached message and the table keep the message; the stream holds
    // its bytes on its own.
    EXPECT_EQ(Loaded().messages, 1u);
    attached.reset();
    EXPECT_EQ(Loaded().messages, 1u);
    Platform::SRowSet* rows = nullptr;
    ASSERT_EQ(table->QueryRows(10, 0, &rows), Platform::S_OK);
    ASSERT_EQ(rows->cRows, 2u);
    EXPECT_EQ(Platform::PROP_TYPE(rows->aRow[0].lpProps[0].ulPropTag), Platform::PT_LONG);
    FreeProws(rows);
    table->Release();
    EXPECT_EQ(Loaded().messages, 0u);
    EXPECT_EQ(Loaded().bytes, 0u);
    // The stream reads every byte, then nothing.
    EXPECT_EQ(ReadToEnd(*data), expected);
    char more[16];
    EXPECT_EQ(data->Get(more, sizeof more), 0u);
    data.reset();

    // An attached message kept alone keeps what it came from, and reads as
    // it did; the message opened again shows it the same.
    std::string seenAttached;
    {
        const VorskMAPI::Message message = inbox.OpenMessage(*ids[1]);
        VorskMAPI::Message::AttachAttrVector attachments;
        message.GetAttachments(attachments);
        ASSERT_EQ(attachments.size(), 2u);
        bool hidden = false;
        attached.emplace(message.OpenMessageAttachment(attachments[1]->number, hidden));
        seenAttached = Seen(*attached);
    }
    EXPECT_EQ(Loaded().messages, 1u);
    EXPECT_EQ(Seen(*attached), seenAttached);
    EXPECT_NE(seenAttached.find("subject:Attached to 2"), std::string::npos);
    attached.reset();
    EXPECT_EQ(Loaded().messages, 0u);
    EXPECT_NE(Seen(inbox.OpenMessage(*ids[1])).find(seenAttached), std::string::npos);
}

TEST_F(MaildirMemoryTest, ThreadsOpeningAndReleasingTheSameMessagesEachSeeThemWhole)
{
    constexpr std::size_t MESSAGES = 24;
    constexpr std::size_t THREADS = 4;
    for (std::size_t index = 0; index < MESSAGES; ++index)
        Place(index, Mail(static_cast<std::uint32_t>(index), 3000 + 1009 * index));
    Open();
    const VorskMAPI::Folder inbox = Inbox();
    const VorskMAPI::EntryIDVector ids = Listed(inbox);
    ASSERT_EQ(ids.size(), MESSAGES);
    std::vector<std::string> expected;
    for (const auto& id : ids)
        expected.push_back(Seen(inbox.OpenMessage(*id)));
    // Each thread goes through the messages in an order of its own, so that
    // one message is opened on one thread while another releases it.
    // Strides prime to the number of messages: each thread meets every one.
    constexpr std::size_t STRIDES[THREADS] = {1, 5, 7, 11};
    std::vector<std::vector<std::string>> seen(THREADS, std::vector<std::string>(MESSAGES));
    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < THREADS; ++thread)
        threads.emplace_back([&, thread] {
            for (std::size_t round = 0; round < 3; ++round)
                for (std::size_t step = 0; step < MESSAGES; ++step) {
                    const std::size_t index = (step * STRIDES[thread] + round) % MESSAGES;
                    seen[thread][index] = Seen(inbox.OpenMessage(*ids[index]));
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t thread = 0; thread < THREADS; ++thread)
        EXPECT_EQ(seen[thread], expected) << thread;
    EXPECT_EQ(Loaded().messages, 0u);
    EXPECT_EQ(Loaded().bytes, 0u);
}

} // namespace VorskMAPIMaildirMemoryTests
