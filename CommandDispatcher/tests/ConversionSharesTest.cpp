// The converting threads shared by the documents' owners: an ordinary
// account's documents never hold every thread while other documents wait.

#include "SpoolTestSupport.h"

#include <CommandDispatcher/ConversionShares.h>

#include <chrono>
#include <future>
#include <vector>

namespace Tolvan::Testing {
namespace {

const SourceKey SOURCE(1, 2, 3);
constexpr std::uint32_t ALICE = 12345;
constexpr std::uint32_t BOB = 23456;
constexpr std::uint32_t ROOT = 0;

AddCommandPtr OwnedAdd(const std::u16string& uri, std::uint32_t owner)
{
    const Vorsk::SmartPtr<Document> document = DocumentOf(uri);
    document->OwnerAccount(owner);
    return AddCommandPtr(new AddCommand(SOURCE, uri, true, document, u"caption", 0, LogEntryPtr(new Vorsk::LogEntry())));
}

class ConversionSharesTest : public SpoolFixture {
protected:
    // `count` converting threads take work from the spool.
    void Threads(int count)
    {
        MakeSpool(100);
        for (int thread = 0; thread < count; ++thread)
            spool->ConvertingThreadJoined();
    }
    AddCommandPtr Queue(const std::u16string& uri, std::uint32_t owner)
    {
        const AddCommandPtr add = OwnedAdd(uri, owner);
        spool->AddCommand(CommandPtr(add));
        return add;
    }
    std::vector<std::u16string> Take(int count)
    {
        std::vector<std::u16string> taken;
        for (int next = 0; next < count; ++next)
            taken.push_back(NextToConvert()->GetURI());
        return taken;
    }
    // A thread that asks for work while the others convert: it must wait.
    std::future<AddCommandPtr> WaitingThread()
    {
        auto waiting = std::async(std::launch::async, [this] { return NextToConvert(); });
        EXPECT_TRUE(Eventually([&] { return spool->WaitingConverters() == 1; }));
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        return waiting;
    }
    // Its document, once the event it waits for happened (a bound far past
    // any scheduling delay; the stop ends it otherwise).
    std::u16string Taken(std::future<AddCommandPtr>& waiting)
    {
        if (waiting.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            stop.Post();
        const AddCommandPtr taken = waiting.get();
        return taken ? taken->GetURI() : u"(none)";
    }
};

TEST(ConversionSharesGroups, OrdinaryAccountsAreSharedRootAndNoOwnerAreNot)
{
    EXPECT_EQ(ConversionShares::GroupOf(ALICE), ALICE);
    EXPECT_EQ(ConversionShares::GroupOf(ROOT), ConversionShares::UNSHARED);
    EXPECT_EQ(ConversionShares::GroupOf(Document::NO_OWNER), ConversionShares::UNSHARED);
    EXPECT_EQ(ConversionShares::GroupOf(static_cast<std::uint32_t>(::geteuid())), ConversionShares::UNSHARED);
}

TEST(ConversionSharesGroups, HalfTheThreadsWhileOthersWaitAllButOneAlone)
{
    const struct {
        std::uint32_t threads, share, alone;
    } cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 2}, {4, 2, 3}, {8, 4, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threads);
        ConversionShares shares;
        for (std::uint32_t thread = 0; thread < c.threads; ++thread)
            shares.ThreadJoined();
        EXPECT_EQ(shares.Share(), c.share);
        EXPECT_EQ(shares.Alone(), c.alone);
        for (std::uint32_t started = 0; started < c.alone; ++started) {
            EXPECT_EQ(shares.MayStart(ALICE, true), started < c.share);
            EXPECT_TRUE(shares.MayStart(ALICE, false));
            shares.Started(&cases[0] + started + 1, ALICE);
        }
        EXPECT_FALSE(shares.MayStart(ALICE, false));
        EXPECT_TRUE(shares.MayStart(BOB, true));
        EXPECT_TRUE(shares.MayStart(ConversionShares::UNSHARED, true));
        // A second end of the same conversion changes nothing.
        shares.Ended(&cases[0] + 1);
        shares.Ended(&cases[0] + 1);
        EXPECT_EQ(shares.InFlight(ALICE), c.alone - 1);
    }
}

TEST_F(ConversionSharesTest, AnAccountAloneKeepsAThreadForTheNextOwnerWhoseDocumentStartsAtOnce)
{
    Threads(4);
    for (const char16_t* uri : {u"a1", u"a2", u"a3", u"a4", u"a5"})
        Queue(uri, ALICE);
    EXPECT_EQ(Take(3), (std::vector<std::u16string>{u"a1", u"a2", u"a3"}));
    EXPECT_EQ(spool->ConversionsInFlight(ALICE), 3u);
    // The fourth thread is kept: a document of root's comes and takes it.
    std::future<AddCommandPtr> fourth = WaitingThread();
    Queue(u"r1", ROOT);
    EXPECT_EQ(Taken(fourth), u"r1");
}

TEST_F(ConversionSharesTest, WhileOthersWaitAnAccountHoldsHalfTheThreadsAndGetsItsTurnAsItsOwnEnd)
{
    Threads(2);
    const AddCommandPtr a1 = Queue(u"a1", ALICE);
    Queue(u"a2", ALICE);
    Queue(u"a3", ALICE);
    Queue(u"r1", ROOT);
    Queue(u"r2", ROOT);
    // Alice's first, then root's while hers wait: spool order is kept
    // within each owner.
    EXPECT_EQ(Take(2), (std::vector<std::u16string>{u"a1", u"r1"}));
    // Alice has her share: the next freed thread takes root's.
    EXPECT_EQ(Take(1), (std::vector<std::u16string>{u"r2"}));
    // Only Alice's wait, and she holds every thread but the one kept: a
    // thread waits until her conversion ends (fairness, not refusal).
    std::future<AddCommandPtr> waiting = WaitingThread();
    spool->ConversionEnded(a1);
    EXPECT_EQ(Taken(waiting), u"a2");
}

TEST_F(ConversionSharesTest, AFreedThreadTakesTheOwnerWithFewestConversionsInFlight)
{
    Threads(4);
    for (const char16_t* uri : {u"a1", u"a2", u"a3"})
        Queue(uri, ALICE);
    for (const char16_t* uri : {u"b1", u"b2", u"b3"})
        Queue(uri, BOB);
    EXPECT_EQ(Take(4), (std::vector<std::u16string>{u"a1", u"b1", u"a2", u"b2"}));
    EXPECT_EQ(spool->ConversionsInFlight(ALICE), 2u);
    EXPECT_EQ(spool->ConversionsInFlight(BOB), 2u);
}

TEST_F(ConversionSharesTest, WorkHeldBackNeverWaitsWithEveryOtherThreadIdle)
{
    // One thread: it takes the account's documents one after another.
    Threads(1);
    Queue(u"a1", ALICE);
    Queue(u"a2", ALICE);
    const AddCommandPtr first = NextToConvert();
    spool->ConversionEnded(first);
    EXPECT_EQ(NextToConvert()->GetURI(), u"a2");
    // An end that was never counted leaves the counts alone.
    spool->ConversionEnded(first);
    EXPECT_EQ(spool->ConversionsInFlight(ALICE), 1u);
}

TEST_F(ConversionSharesTest, AnAttachmentTakesItsParentsOwner)
{
    Threads(2);
    const AddCommandPtr parent = Queue(u"a1", ALICE);
    ASSERT_EQ(NextToConvert().Get(), parent.Get());
    Vorsk::SmartPtr<Document> document = parent->GetDocument();
    StreamAttachments(document->AttachmentBuffer(), {u"a1?x", u"a1?y"});
    Queue(u"r1", ROOT);
    VorskFile::DiskBuffer none(Document::GetTemporaryPath(), 1024, 1024);
    spool->CommandConverted(parent, none);
    // Alice's parent is done: her first attachment starts, the next waits
    // behind root's document.
    const AddCommandPtr attachment = NextToConvert();
    EXPECT_EQ(attachment->GetURI(), u"a1?x");
    EXPECT_EQ(attachment->GetOwnerAccount(), ALICE);
    EXPECT_EQ(NextToConvert()->GetURI(), u"r1");
}

} // namespace
} // namespace Tolvan::Testing
