// A converted document whose indexing thread applies it the moment it is
// queued for indexing: its attachments must already be pending then, so
// that they are neither dropped as if the document had been replaced nor
// missing from the spool while a waiter sees it empty and a commit runs.

#include "SpoolTestSupport.h"

#include <CommandDispatcher/InternalAddCommand.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskThread/VorskSemaphore.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {
namespace SpoolIndexedAtOnce {
namespace {

using namespace Testing;

const SourceKey SOURCE(1, 2, 3);

// An entry that runs `hook` once, the first time a comment is set after it
// was armed: the spool sets "waiting for indexing" on the command it has
// just queued for indexing, so the hook runs what an indexing thread that
// took the command at once would do.
class HookedEntry : public Vorsk::LogEntry {
public:
    void SetComment(const std::u16string& comment) override
    {
        Vorsk::LogEntry::SetComment(comment);
        if (std::function<void()> run = std::exchange(hook, nullptr))
            run();
    }
    std::function<void()> hook;
};

class SpoolIndexedAtOnceTest : public SpoolFixture {
protected:
    void SetUp() override { MakeSpool(100); }

    // A parent converted with attachments `uris`, whose indexing thread
    // applies it as soon as it is queued; whether the indexing thread got
    // it.
    bool ConvertAndIndexAtOnce(const AddCommandPtr& parent, HookedEntry& entry, const std::vector<std::u16string>& uris)
    {
        bool indexed = false;
        entry.hook = [&] {
            const CommandPtr next = NextToIndex();
            indexed = next.Get() == parent.Get();
            spool->CommandIndexed(next);
        };
        Vorsk::ByteStreamBuf attachments;
        StreamAttachments(attachments, uris);
        spool->CommandConverted(parent, attachments);
        return indexed;
    }
};

TEST_F(SpoolIndexedAtOnceTest, TheAttachmentsOfADocumentIndexedAtOnceStayPending)
{
    const Vorsk::SmartPtr<HookedEntry> entry(new HookedEntry());
    const AddCommandPtr parent(
        new AddCommand(SOURCE, u"mail", true, DocumentOf(u"mail"), u"caption", 0, LogEntryPtr(entry.Get())));
    spool->AddCommand(parent);
    ASSERT_EQ(NextToConvert().Get(), parent.Get());
    ASSERT_TRUE(ConvertAndIndexAtOnce(parent, *entry, {u"mail?file", u"mail?message"}));

    // The parent is applied; its attachments wait for their conversion.
    EXPECT_FALSE(IsPending(CommandPtr(parent)));
    EXPECT_EQ(PendingURIs(Command::ADD_ATTACHMENT), std::vector<std::u16string>{u"mail"});
    ASSERT_EQ(spool->GetContents().attachmentQueue.size(), 1u);
    EXPECT_FALSE(spool->WaitForNoPending(0));
    EXPECT_EQ(spool->PendingCount(), 1u);
    const PendingDocumentsCount count = spool->GetPendingDocumentsStatistics().at({1, 2});
    EXPECT_EQ(count, (PendingDocumentsCount{1, 0}));

    // Each attachment becomes a document of its own, converted and applied;
    // only then is the spool empty.
    std::vector<std::u16string> converted;
    for (int i = 0; i < 2; ++i) {
        const AddCommandPtr next = NextToConvert();
        ASSERT_EQ(next->GetType(), Command::INTERNAL_ADD);
        converted.push_back(next->GetURI());
        Vorsk::ByteStreamBuf none;
        spool->CommandConverted(next, none);
        spool->CommandIndexed(NextToIndex());
    }
    EXPECT_EQ(converted, (std::vector<std::u16string>{u"mail?file", u"mail?message"}));
    EXPECT_TRUE(spool->WaitForNoPending(0));
    EXPECT_EQ(spool->PendingCount(), 0u);
}

// The same one level down: an attached message converted with attachments
// of its own (an internal add, which takes an attachment place before the
// spool's locks) and applied at once keeps them, and its place is given
// back once applied.
TEST_F(SpoolIndexedAtOnceTest, TheAttachmentsOfAnAttachedMessageIndexedAtOnceStayPending)
{
    VorskThread::Semaphore places(1);
    const Vorsk::SmartPtr<HookedEntry> entry(new HookedEntry());
    AddCommandPtr message(new InternalAddCommand(SOURCE, u"mail?message", true, DocumentOf(u"mail?message"),
                                                       u"caption", 1, u"mail", u"mail caption", &places,
                                                       LogEntryPtr(entry.Get())));
    // As the spool adds it when it draws it from its parent's attachments,
    // for the converter that asked for work.
    spool->AddCommand(message);
    ASSERT_TRUE(ConvertAndIndexAtOnce(message, *entry, {u"mail?message?file"}));
    // Its one place, held until the command goes.
    EXPECT_EQ(places.Holders(), 1);
    EXPECT_EQ(PendingURIs(Command::ADD_ATTACHMENT), std::vector<std::u16string>{u"mail?message"});
    EXPECT_FALSE(spool->WaitForNoPending(0));
    ASSERT_EQ(spool->GetContents().attachmentQueue.size(), 1u);

    AddCommandPtr file = NextToConvert();
    ASSERT_EQ(file->GetType(), Command::INTERNAL_ADD);
    EXPECT_EQ(file->GetURI(), u"mail?message?file");
    Vorsk::ByteStreamBuf none;
    spool->CommandConverted(file, none);
    spool->CommandIndexed(NextToIndex());
    EXPECT_TRUE(spool->WaitForNoPending(0));
    message.Reset();
    file.Reset();
    EXPECT_EQ(places.Holders(), 0);
    EXPECT_EQ(spool->AttachmentPlaces().Holders(), 0);
}

} // namespace
} // namespace SpoolIndexedAtOnce
} // namespace Tolvan
