// The command spool's rules, case by case.

#include "SpoolTestSupport.h"
#include "VorskTestSupport.h"

#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <vector>

namespace Tolvan {
namespace {

using namespace Testing;

// Drives a command spool through the life of its commands and checks what stays pending, who holds
// a place and what gets logged. A command enters through AddCommand, an add is taken with
// NextToConvert and handed back through CommandConverted, and NextToIndex and CommandIndexed then
// finish it; deletes go straight to indexing. The fixtures share one spool, one stop event and one
// documents log, and MakeSpool starts afresh with a given number of conversion places. Calls that
// may block run under std::async, whose futures wait for their thread when destroyed, so a test
// has to release such a thread before it ends.
const SourceKey SOURCE(1, 2, 3);

class SpoolTest : public SpoolFixture {
protected:
    // A hundred places are far more than these tests fill, so an add does not block on them. Tests
    // about waiting make a smaller spool of their own.
    void SetUp() override { MakeSpool(100); }
};

// Replacement is checked at two stages: while the first command is being converted, and after the
// second was converted and left an attachment command beside it. In both cases the newest add must
// be the one left for the address, holding the one place.
TEST_F(SpoolTest, ASecondAddReplacesTheFirstStopsItsConversionAndDropsItsAttachments)
{
    const AddCommandPtr first = MakeAdd(SOURCE, u"a");
    spool->AddCommand(first);
    ASSERT_EQ(NextToConvert().Get(), first.Get());
    const Vorsk::SmartPtr<FakeChannel> channel(new FakeChannel());
    spool->ConversionStarted(first, channel);
    const AddCommandPtr second = MakeAdd(SOURCE, u"a");
    spool->AddCommand(second);
    EXPECT_EQ(channel->stops, 1);
    // The replaced command has given its place back, so the one holder counted next is the second
    // command. If the place stayed taken, each replacement would use up one more.
    EXPECT_FALSE(first->IsRestricted());
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 1);
    // The stopped conversion ends; nothing of the first command remains.
    spool->ConversionEnded(first);
    // The late end of the stopped conversion must not remove the second command, although both
    // have the same source and address.
    EXPECT_EQ(spool->GetContents().pending.size(), 1u);

    // Converted with attachments, then replaced: the attachment command goes.
    ASSERT_EQ(NextToConvert().Get(), second.Get());
    Vorsk::ByteStreamBuf attachments;
    StreamAttachments(attachments, {u"a?x", u"a?y"});
    spool->CommandConverted(second, attachments);
    ASSERT_EQ(PendingURIs(Command::ADD_ATTACHMENT), std::vector<std::u16string>{u"a"});
    EXPECT_EQ(spool->GetContents().attachmentQueue.size(), 1u);
    const AddCommandPtr third = MakeAdd(SOURCE, u"a");
    spool->AddCommand(third);
    const CommandSpooler::Contents contents = spool->GetContents();
    EXPECT_TRUE(contents.attachmentQueue.empty());
    EXPECT_TRUE(contents.indexingQueue.empty());
    ASSERT_EQ(contents.pending.size(), 1u);
    EXPECT_EQ(contents.pending[0].Get(), third.Get());
    // Statistics are keyed by the first two numbers of the source key. Each count holds the
    // commands awaiting conversion, then those awaiting indexing: {1, 0} is the third add alone,
    // with the second one's indexing entry gone.
    const PendingDocumentsCount count = spool->GetPendingDocumentsStatistics().at({1, 2});
    EXPECT_EQ(count, (PendingDocumentsCount{1, 0}));
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 1);
}

// A waiter for an empty spool wakes once the last pending command is gone,
// whichever way it leaves: applied, or cancelled by a delete that is then
// applied.
TEST_F(SpoolTest, AWaiterForNoPendingCommandWakesWhenTheLastOneLeaves)
{
    // A timeout of zero makes the call a poll: it returns at once and tells whether the spool is
    // empty.
    EXPECT_TRUE(spool->WaitForNoPending(0));
    const AddCommandPtr applied = MakeAdd(SOURCE, u"applied");
    const AddCommandPtr cancelled = MakeAdd(SOURCE, u"cancelled");
    spool->AddCommand(applied);
    spool->AddCommand(cancelled);
    EXPECT_FALSE(spool->WaitForNoPending(0));
    // This thread waits without limit while the test empties the spool. Both later steps must
    // leave it asleep until the pending set is really empty.
    auto waiter = std::async(std::launch::async, [&] { return spool->WaitForNoPending(VorskThread::INFINITE); });

    ASSERT_EQ(NextToConvert().Get(), applied.Get());
    Vorsk::ByteStreamBuf none;
    spool->CommandConverted(applied, none);
    const CommandPtr first = NextToIndex();
    ASSERT_EQ(first.Get(), applied.Get());
    spool->CommandIndexed(first);
    EXPECT_FALSE(spool->WaitForNoPending(0));
    // One of the two adds is still pending, so the waiter must not have returned. Waking it at
    // every applied command would break this.
    EXPECT_EQ(waiter.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    const CommandPtr remove = MakeDelete(SOURCE, u"cancelled", false);
    spool->AddCommand(remove);
    // The delete removes the add but is itself pending in its stead, so the spool is not empty
    // yet. The waiter wakes when the delete is applied.
    EXPECT_FALSE(IsPending(CommandPtr(cancelled)));
    EXPECT_FALSE(spool->WaitForNoPending(0));
    const CommandPtr second = NextToIndex();
    ASSERT_EQ(second.Get(), remove.Get());
    spool->CommandIndexed(second);
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(spool->WaitForNoPending(0));
}

// Deleting "a" reaches the converted add, its attachment command and "a?z", which was added on its
// own. "ab" stays: sharing the leading characters is not enough, a '?' must follow the address.
TEST_F(SpoolTest, ADeleteCancelsThePendingAddAndItsAttachments)
{
    const AddCommandPtr add = MakeAdd(SOURCE, u"a", documentsLog);
    spool->AddCommand(add);
    ASSERT_EQ(NextToConvert().Get(), add.Get());
    Vorsk::ByteStreamBuf attachments;
    StreamAttachments(attachments, {u"a?x"});
    spool->CommandConverted(add, attachments);
    spool->AddCommand(MakeAdd(SOURCE, u"a?z"));
    spool->AddCommand(MakeAdd(SOURCE, u"ab"));
    const CommandPtr remove = MakeDelete(SOURCE, u"a", false);
    spool->AddCommand(remove);
    EXPECT_FALSE(IsPending(add));
    EXPECT_TRUE(PendingURIs(Command::ADD_ATTACHMENT).empty());
    EXPECT_EQ(PendingURIs(Command::ADD), std::vector<std::u16string>{u"ab"});
    EXPECT_TRUE(spool->GetContents().attachmentQueue.empty());
    // The cancelled add's entry is cancelled, never logged.
    EXPECT_GE(documentsLog->Cancelled(), 1);
    EXPECT_EQ(documentsLog->Closed(), 0);
    // The remaining holder is "ab". The places of "a" and "a?z" came back with their cancellation,
    // without any indexing.
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 1);
}

// Without the recursive flag a delete reaches one level down: "a/b" goes and "a/b/c" stays.
// "a/b?x/y" goes as well, because a slash after the '?' does not count as another level. A
// trailing slash on the deleted address changes nothing, and "ab" survives even the recursive
// delete.
TEST_F(SpoolTest, DeleteURIReachesChildrenOrTheWholeSubtree)
{
    struct Case {
        std::u16string deleted;
        bool recursive;
        std::vector<std::u16string> left;
    };
    const Case cases[] = {
        {u"a", false, {u"a/b/c", u"ab"}},
        {u"a/", false, {u"a/b/c", u"ab"}},
        {u"a", true, {u"ab"}},
    };
    for (const Case& c : cases) {
        // Each case needs its own spool, or the adds and the delete of the case before would show
        // up in the lists compared below.
        MakeSpool(100);
        for (const char16_t* uri : {u"a/b", u"a/b/c", u"a/b?x/y", u"ab"})
            spool->AddCommand(MakeAdd(SOURCE, uri));
        spool->AddCommand(MakeDelete(SOURCE, c.deleted, c.recursive));
        EXPECT_EQ(PendingURIs(Command::ADD), c.left) << std::string(c.deleted.begin(), c.deleted.end());
        EXPECT_EQ(PendingURIs(Command::DELETE_URI).size(), 1u);
    }
}

// With 0 as the limit, the adds dated -100 and -1 go and the one dated 0 stays, so the comparison
// is strict. Read as unsigned, the negative dates would become huge values and their commands
// would wrongly stay.
TEST_F(SpoolTest, RemoveOlderThanComparesRetrievedDatesAsSignedValues)
{
    const std::int32_t dates[] = {-100, -1, 0, 5, 10, 2000000000};
    for (std::size_t i = 0; i < std::size(dates); ++i) {
        const AddCommandPtr add = MakeAdd(SOURCE, u"d" + std::u16string(1, char16_t(u'A' + i)));
        add->GetDocument()->RetrievedDate(Vorsk::DateTime(dates[i]));
        spool->AddCommand(add);
    }
    // An add read back without its document cannot be dated and stays.
    const AddCommandPtr undated = MakeAdd(SOURCE, u"undated");
    undated->SetDocument(Vorsk::SmartPtr<Document>());
    spool->AddCommand(undated);
    // Attachment commands take their parent's date; the converted parent
    // itself is cancelled too.
    const AddCommandPtr parent = MakeAdd(SOURCE, u"parent");
    spool->AddCommand(parent);
    // Takes the adds queued ahead until the parent comes. Those taken stay pending without being
    // converted, which is why they can still be expected by address at the end.
    while (true) {
        const AddCommandPtr next = NextToConvert();
        if (next.Get() == parent.Get())
            break;
    }
    // The date is set before the conversion is reported, so the attachment command and its parent
    // both fall before the limit of 0.
    parent->GetDocument()->RetrievedDate(Vorsk::DateTime(-50));
    Vorsk::ByteStreamBuf attachments;
    StreamAttachments(attachments, {u"parent?x"});
    spool->CommandConverted(parent, attachments);
    ASSERT_EQ(PendingURIs(Command::ADD_ATTACHMENT).size(), 1u);

    spool->AddCommand(CommandPtr(new RemoveOlderThanCommand(SOURCE, Vorsk::DateTime(0), LogEntryPtr())));
    EXPECT_EQ(PendingURIs(Command::ADD), (std::vector<std::u16string>{u"dC", u"dD", u"dE", u"dF", u"undated"}));
    EXPECT_TRUE(PendingURIs(Command::ADD_ATTACHMENT).empty());
}

// All three numbers of the key must match. Each neighbour differs from SOURCE by one in a single
// number, so a comparison that skipped a number or matched a range would cancel one of them.
TEST_F(SpoolTest, RemoveSourceCancelsOnlyItsSourceAndNeverUpdatesOrDeletes)
{
    const SourceKey neighbours[] = {SourceKey(0, 2, 3), SourceKey(2, 2, 3), SourceKey(1, 1, 3), SourceKey(1, 3, 3),
                                    SourceKey(1, 2, 2), SourceKey(1, 2, 4)};
    for (const SourceKey& key : neighbours)
        spool->AddCommand(MakeAdd(key, u"n"));
    const AddCommandPtr parent = MakeAdd(SOURCE, u"p");
    spool->AddCommand(parent);
    spool->AddCommand(MakeAdd(SOURCE, u"q"));
    spool->AddCommand(CommandPtr(new UpdateCommand(SOURCE, u"u", true, 1, Vorsk::DateTime(1), LogEntryPtr())));
    spool->AddCommand(MakeDelete(SOURCE, u"old", true));
    AddCommandPtr next;
    // The neighbours' adds were queued first, so they are taken before the parent comes up.
    do
        next = NextToConvert();
    while (next.Get() != parent.Get());
    Vorsk::ByteStreamBuf attachments;
    StreamAttachments(attachments, {u"p?1", u"p?2"});
    spool->CommandConverted(parent, attachments);
    // One internal add drawn from the attachments.
    const AddCommandPtr internal = NextToConvert();
    ASSERT_EQ(internal->GetType(), Command::INTERNAL_ADD);

    spool->AddCommand(CommandPtr(new RemoveSourceCommand(SOURCE, LogEntryPtr())));
    std::size_t ofSource = 0;
    for (const CommandPtr& pending : spool->GetContents().pending) {
        if (!(pending->GetSourceKey() == SOURCE))
            continue;
        ++ofSource;
        EXPECT_FALSE(pending->IsAddCommand());
        EXPECT_NE(pending->GetType(), Command::ADD_ATTACHMENT);
    }
    EXPECT_EQ(ofSource, 3u); // update, delete URI, remove source
    // Six neighbours and the three commands that are not adds remain. The parent, "q", the
    // attachment command and the internal add are gone.
    EXPECT_EQ(spool->GetContents().pending.size(), 6u + 3u);
    EXPECT_TRUE(spool->GetContents().attachmentQueue.empty());
}

TEST_F(SpoolTest, AnAddOfAStoppedSourceNeverWaits)
{
    // The only place goes to the first add, so the second could not get one.
    MakeSpool(1);
    spool->AddCommand(MakeAdd(SOURCE, u"first"));
    spool->StopSource(SOURCE);
    const AddCommandPtr add = MakeAdd(SOURCE, u"second");
    spool->AddCommand(add); // would block for good if it waited
    // The add is accepted without taking a place, so the count of holders stays at one and there
    // is no place to give back for it later.
    EXPECT_FALSE(add->IsRestricted());
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 1);
}

// With two places taken, a third crawler waits until one is given back.
class PlacesTest : public SpoolFixture {
protected:
    // Both adds are also taken for conversion. Taking a command does not free its place, so the
    // spool is still full when a test starts.
    void SetUp() override
    {
        MakeSpool(2);
        for (const char16_t* uri : {u"a", u"b"}) {
            spool->AddCommand(MakeAdd(SOURCE, uri));
            converting.push_back(NextToConvert());
        }
    }
    // Returns once the spool counts the adding thread as waiting, so a test can act on a crawler
    // known to be blocked. The caller must then free a place or stop the source or the spool;
    // otherwise the returned future blocks in its destructor.
    std::future<void> Third()
    {
        third = MakeAdd(SOURCE, u"c");
        // The command is a member because the thread goes on using it after this method has
        // returned.
        auto done = std::async(std::launch::async, [this] { spool->AddCommand(third); });
        // EXPECT is used here because the fatal ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(Eventually([&] { return spool->WaitingCrawlers() == 1; }));
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout);
        return done;
    }
    static bool Finishes(std::future<void>& done)
    {
        // Returns as soon as the thread is done; the full minute passes only when the crawler was
        // not let through.
        return done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }

    std::vector<AddCommandPtr> converting;
    AddCommandPtr third;
};

// A place is held from the add until the command is applied. Conversion alone does not free it, so
// the third crawler is still blocked after CommandConverted and passes after CommandIndexed.
TEST_F(PlacesTest, ApplyingOneLetsTheThirdThrough)
{
    auto done = Third();
    Vorsk::ByteStreamBuf none;
    spool->CommandConverted(converting[0], none);
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout);
    const CommandPtr indexed = NextToIndex();
    ASSERT_EQ(indexed.Get(), converting[0].Get());
    spool->CommandIndexed(indexed);
    EXPECT_TRUE(Finishes(done));
    EXPECT_TRUE(third->IsRestricted());
    // The holders are now "b" and "c".
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 2);
}

// A command dropped after its conversion ended frees its place too, although it was neither
// converted with success nor indexed.
TEST_F(PlacesTest, DroppingOneLetsTheThirdThrough)
{
    auto done = Third();
    spool->ConversionEnded(converting[1]);
    spool->RemoveCommand(CommandPtr(converting[1]));
    EXPECT_TRUE(Finishes(done));
}

// Stopping the source raises the maximum from 2 to 3 for the one waiting crawler, and
// SourceIsStopped takes it back to 2. Left raised, the spool would go on admitting more commands
// than it was made for.
TEST_F(PlacesTest, StopSourceLetsTheThirdThroughAndSourceIsStoppedRestoresTheMaximumWhenNobodyWaits)
{
    auto done = Third();
    spool->StopSource(SOURCE);
    EXPECT_TRUE(Finishes(done));
    EXPECT_EQ(spool->ConversionPlaces().MaxCount(), 3);
    spool->SourceIsStopped(SOURCE);
    EXPECT_EQ(spool->ConversionPlaces().MaxCount(), 2);

    // While a crawler waits, the maximum stays raised.
    spool->RemoveCommand(CommandPtr(third));
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 2);
    // Another source is stopped here. The crawler of SOURCE started next still has to wait, so a
    // stop must let through the crawlers of its own source only. The wait also shows that
    // SourceIsStopped made SOURCE an ordinary source again.
    spool->StopSource(SourceKey(9, 9, 9));
    const AddCommandPtr fourth = MakeAdd(SOURCE, u"d");
    auto waiting = std::async(std::launch::async, [&] { spool->AddCommand(fourth); });
    ASSERT_TRUE(Eventually([&] { return spool->WaitingCrawlers() == 1; }));
    spool->SourceIsStopped(SourceKey(9, 9, 9));
    EXPECT_EQ(spool->ConversionPlaces().MaxCount(), 2);
    // Stopping the crawler's own source is what releases it, and it has to happen before the test
    // ends because the future waits for its thread.
    spool->StopSource(SOURCE);
    EXPECT_TRUE(Finishes(waiting));
    spool->SourceIsStopped(SOURCE);
    EXPECT_EQ(spool->ConversionPlaces().MaxCount(), 2);
}

// Stop concerns the whole spool and needs no source: the maximum rises for conversion places and
// both kinds of places read 4, while Start returns the conversion places to 2.
TEST_F(PlacesTest, StopLetsTheThirdThrough)
{
    auto done = Third();
    spool->Stop();
    EXPECT_TRUE(Finishes(done));
    EXPECT_EQ(spool->ConversionPlaces().MaxCount(), 4);
    EXPECT_EQ(spool->AttachmentPlaces().MaxCount(), 4);
    spool->Start();
    EXPECT_EQ(spool->ConversionPlaces().MaxCount(), 2);
}

// Attachment documents and waiting adds take turns: a document crawled
// while another one's attachments are converted waits for one of them only.
TEST_F(SpoolTest, AttachmentDocumentsAndWaitingAddsTakeTurns)
{
    const AddCommandPtr parent = MakeAdd(SOURCE, u"p", documentsLog);
    parent->GetLogEntry()->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, u"coll");
    spool->AddCommand(parent);
    ASSERT_EQ(NextToConvert().Get(), parent.Get());
    spool->AddCommand(MakeAdd(SOURCE, u"waiting"));
    spool->AddCommand(MakeAdd(SOURCE, u"waiting too"));
    Vorsk::ByteStreamBuf threadAttachments;
    StreamAttachments(threadAttachments, {u"p?1"});
    // Attachments reach the spool by two ways: the buffer passed to CommandConverted and the one
    // inside the document itself. Both must be used, and the order expected below puts the passed
    // buffer first.
    StreamAttachments(parent->GetDocument()->AttachmentBuffer(), {u"p?2", u"p?3"});
    spool->CommandConverted(parent, threadAttachments);
    // The three awaiting conversion are the two waiting adds and the single attachment command,
    // which counts once however many documents it carries. The one awaiting indexing is the
    // parent.
    EXPECT_EQ(spool->GetPendingDocumentsStatistics().at({1, 2}), (PendingDocumentsCount{3, 1}));

    std::vector<std::u16string> taken;
    // Five turns cover three attachment documents and two crawled adds. A sixth would find nothing
    // and wait.
    for (int i = 0; i < 5; ++i) {
        const AddCommandPtr next = NextToConvert();
        taken.push_back(next->GetURI());
        if (next->GetType() != Command::INTERNAL_ADD)
            continue;
        const auto& command = static_cast<const InternalAddCommand&>(*next);
        EXPECT_EQ(command.GetParentURI(), u"p");
        EXPECT_EQ(command.GetParentURICaption(), u"caption");
        // The collection is copied from the parent's log entry, while the address logged is the
        // attachment's own.
        EXPECT_EQ(next->GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION), u"coll");
        EXPECT_EQ(next->GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_URI), next->GetURI());
        Vorsk::ByteStreamBuf none;
        spool->CommandConverted(next, none);
        // An internal add keeps its attachment place after conversion. The three places are
        // counted below and come back only as the commands are indexed.
        EXPECT_TRUE(command.HoldsSemaphore());
    }
    // Once the waiting adds are taken, the attachments go on alone.
    EXPECT_EQ(taken, (std::vector<std::u16string>{u"p?1", u"waiting", u"p?2", u"waiting too", u"p?3"}));
    // The attachment data is used up: its command is gone.
    EXPECT_TRUE(PendingURIs(Command::ADD_ATTACHMENT).empty());
    EXPECT_EQ(spool->AttachmentPlaces().Holders(), 3);
    // Applied in ID order: the parent, then its attachments.
    std::vector<std::u16string> order;
    // Four commands are ready: the parent and its three attachments. The two crawled adds were
    // taken but not converted, and they must not hold up the indexing of the others.
    for (int i = 0; i < 4; ++i) {
        const CommandPtr next = NextToIndex();
        order.push_back(next->GetURI());
        spool->CommandIndexed(next);
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"p", u"p?1", u"p?2", u"p?3"}));
    EXPECT_EQ(spool->AttachmentPlaces().Holders(), 0);
}

// Attachment documents of `size` inflated bytes each.
void StreamSizedAttachments(Vorsk::BinaryStreamBuf& buffer, const std::vector<std::u16string>& uris,
                            std::uint32_t size)
{
    // The documents are written one after another, with no count in front.
    Vorsk::BinaryStream stream(buffer);
    for (const std::u16string& uri : uris) {
        Document document(uri, u"attachment", Vorsk::DateTime(100));
        document.CaseSensitive(true);
        // The size is only set on the document and no content of that length is supplied, so a
        // test can go past the byte bound with tiny buffers.
        document.OriginalSize(size);
        stream << document;
    }
}

// The spool's own checks of the attachment documents a conversion sent
// back: an address that is not one of its document's is refused and
// logged; the first document past a bound of the crawled document's budget
// ends the attachments of its pair, logged once per crawled document.
TEST_F(SpoolTest, AttachmentsMustBeTheirDocumentsAndFitTheCrawledDocumentsBudget)
{
    using Allowance = ZorvoConvertersNS::AttachmentAllowance;
    // One conversion and what it sent back. The parent must be "p" or an attachment accepted at an
    // earlier level, since it is looked up among the commands already taken.
    struct Level {
        std::u16string parent;
        std::vector<std::u16string> attachments;
    };
    struct Case {
        const char* what;
        // The bounds are given as depth, count and bytes. Each case about a bound makes that one
        // tight and leaves the others too wide to matter.
        Allowance bounds;
        std::uint32_t size;
        // Converted one after another, each level's parent being converted
        // once the spool made it an internal add.
        std::vector<Level> levels;
        std::vector<std::u16string> converted;
        std::vector<std::u16string> logged;
    };
    const std::uint64_t big = Allowance::DEFAULT_BYTES;
    // An attachment's address is its parent's, a '?' and at least one more character, and refusing
    // one does not end the rest: "p?fine" is still converted. A bound does end them. With a count
    // of 3, "p?a", "p?b" and "p?a?1" fit and "p?a?2" is the fourth. With 5120 bytes, two documents
    // make 4096 and a third would make 6144. With a depth of 2, "p?a?b" is at level 2 and its
    // attachments would be at level 3.
    const Case cases[] = {
        {"addresses of other documents",
         {10, 100, big},
         1,
         {{u"p", {u"p?ok", u"q?other", u"p", u"p?", u"px?1", u"p?fine"}}},
         {u"p?ok", u"p?fine"},
         {u"Refused an attachment whose address is not one of its document's (p): q?other",
          u"Refused an attachment whose address is not one of its document's (p): p",
          u"Refused an attachment whose address is not one of its document's (p): p?",
          u"Refused an attachment whose address is not one of its document's (p): px?1"}},
        {"the count, over every level",
         {10, 3, big},
         1,
         {{u"p", {u"p?a", u"p?b"}}, {u"p?a", {u"p?a?1", u"p?a?2", u"p?a?3"}}},
         {u"p?a", u"p?b", u"p?a?1"},
         {u"Attachments past the first 3 of the crawled document are not converted: p?a"}},
        {"the bytes",
         {10, 100, 5 * 1024},
         2048,
         {{u"p", {u"p?a", u"p?b", u"p?c", u"p?d"}}},
         {u"p?a", u"p?b"},
         {u"Attachments past 5 KiB in all for the crawled document are not converted: p"}},
        {"the depth",
         {2, 100, big},
         1,
         {{u"p", {u"p?a"}}, {u"p?a", {u"p?a?b"}}, {u"p?a?b", {u"p?a?b?c", u"p?a?b?d"}}},
         {u"p?a", u"p?a?b"},
         {u"Attachments more than 2 levels below the crawled document are not converted: p?a?b"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new log for each case keeps the comments compared below free of entries from earlier
        // cases.
        documentsLog = new CountingLog();
        MakeSpool(100);
        spool->SetAttachmentBounds(test.bounds);
        // Commands by address, so that a later level finds its parent. An address that was not
        // taken yields a null pointer, which the ASSERT in the loop catches.
        std::map<std::u16string, AddCommandPtr> commands;
        const AddCommandPtr crawled = MakeAdd(SOURCE, u"p", documentsLog);
        spool->AddCommand(crawled);
        commands[u"p"] = NextToConvert();
        // A crawled document's conversion may attach the whole budget.
        const Allowance first = spool->AttachmentAllowanceOf(*commands[u"p"]);
        EXPECT_EQ(first.Depth, test.bounds.Depth);
        EXPECT_EQ(first.Count, test.bounds.Count);
        std::vector<std::u16string> converted;
        for (const Level& level : test.levels) {
            const AddCommandPtr parent = commands[level.parent];
            ASSERT_TRUE(parent) << Vorsk::Testing::Utf8(level.parent);
            Vorsk::ByteStreamBuf attachments;
            StreamSizedAttachments(attachments, level.attachments, test.size);
            spool->CommandConverted(parent, attachments);
            // A thread takes what the spool makes of them until it waits
            // for more.
            std::vector<AddCommandPtr> taken;
            // Only this thread writes the list of taken commands while it runs, and the test reads
            // it after the future's get has joined the thread, so no lock is needed.
            auto converting = std::async(std::launch::async, [&] {
                while (const AddCommandPtr next = spool->GetNextCommandToConvert(stop))
                    taken.push_back(next);
            });
            // Both conditions are needed: with the queue empty the last command may still be on
            // its way into the list, and a waiting thread alone does not show that the attachments
            // are used up.
            EXPECT_TRUE(Eventually([&] {
                return spool->GetContents().attachmentQueue.empty() && spool->WaitingConverters() == 1;
            }));
            // The event stays set until it is reset. The reset has to follow the join, so that the
            // thread cannot miss the stop, and without it the next level's thread would end at
            // once.
            stop.Post();
            converting.get();
            stop.Reset();
            for (const AddCommandPtr& next : taken) {
                converted.push_back(next->GetURI());
                commands[next->GetURI()] = next;
                // What is left for its own conversion.
                const Allowance left = spool->AttachmentAllowanceOf(*next);
                EXPECT_EQ(left.Count, test.bounds.Count - next->GetAttachmentBudget()->TakenCount());
                EXPECT_EQ(left.Bytes, test.bounds.Bytes - next->GetAttachmentBudget()->TakenBytes());
                EXPECT_EQ(left.Depth, test.bounds.Depth - next->GetAttachmentLevel());
            }
        }
        EXPECT_EQ(converted, test.converted);
        std::vector<std::u16string> logged;
        // The search text leaves out the first letter so that it matches both "Attachments" at the
        // start of a comment and "attachment" within one.
        for (const std::u16string& comment : documentsLog->ClosedComments())
            if (comment.find(u"ttachment") != std::u16string::npos)
                logged.push_back(comment);
        EXPECT_EQ(logged, test.logged);
        // Every attachment document shares the crawled document's budget.
        for (const auto& [uri, command] : commands)
            EXPECT_EQ(command->GetAttachmentBudget().Get(), crawled->GetAttachmentBudget().Get()) << Vorsk::Testing::Utf8(uri);
        // A bound the conversion itself reports is logged once, like the
        // spool's own.
        spool->AttachmentBoundReached(*crawled, Allowance::COUNT_BOUND);
        spool->AttachmentBoundReached(*crawled, Allowance::COUNT_BOUND);
        std::size_t counted = 0;
        for (const std::u16string& comment : documentsLog->ClosedComments())
            counted += comment.find(u"past the first") != std::u16string::npos ? 1 : 0;
        EXPECT_EQ(counted, 1u);
    }
}

// The answer is 1 when the address itself or something after its '?' is pending, 2 when only
// something below its slash is, and -1 when nothing is. "xy" merely begins with the same letter
// and does not count.
TEST_F(SpoolTest, PendingDocumentType)
{
    struct Case {
        std::vector<std::u16string> pending;
        std::int32_t expected;
    };
    const Case cases[] = {
        {{u"x"}, 1}, {{u"x?y"}, 1}, {{u"x/y"}, 2}, {{u"xy"}, -1}, {{}, -1}, {{u"x/y", u"xy"}, 2}, {{u"w"}, -1},
    };
    for (const Case& c : cases) {
        MakeSpool(100);
        for (const std::u16string& uri : c.pending)
            spool->AddCommand(MakeAdd(SOURCE, uri));
        // The same address under another source is pending in every case. It must not turn a -1
        // into a 1.
        spool->AddCommand(MakeAdd(SourceKey(1, 2, 4), u"x"));
        EXPECT_EQ(spool->GetPendingDocumentType(SOURCE, u"x"), c.expected) << c.pending.size();
    }
}

// The flag decides whether deeper levels count: "d/e/f" is found below "d/" only with it, "d/g"
// without it. The prefix must match from the start of the address, so "e/" finds nothing.
TEST_F(SpoolTest, PendingChildren)
{
    spool->AddCommand(MakeAdd(SOURCE, u"d/e/f"));
    EXPECT_TRUE(spool->HasPendingChildren(SOURCE, u"d/", true));
    EXPECT_FALSE(spool->HasPendingChildren(SOURCE, u"d/", false));
    spool->AddCommand(MakeAdd(SOURCE, u"d/g"));
    EXPECT_TRUE(spool->HasPendingChildren(SOURCE, u"d/", false));
    EXPECT_FALSE(spool->HasPendingChildren(SOURCE, u"e/", true));
    EXPECT_FALSE(spool->HasPendingChildren(SourceKey(1, 2, 4), u"d/", true));
    EXPECT_TRUE(spool->FindPendingAddCommand(SOURCE, u"d/g"));
    // The lookup of an add wants the exact address; having children pending is not enough.
    EXPECT_FALSE(spool->FindPendingAddCommand(SOURCE, u"d/"));
}

// Deletes are used because they can be indexed without conversion. The value nextCommandID holds
// is the last number given: 2 while the second command is pending and 0 once the set is empty, so
// the third command gets 1 again.
TEST_F(SpoolTest, TheNextIDRestartsWhenThePendingSetEmpties)
{
    const CommandPtr first = MakeDelete(SOURCE, u"1", false);
    const CommandPtr second = MakeDelete(SOURCE, u"2", false);
    spool->AddCommand(first);
    spool->AddCommand(second);
    EXPECT_EQ(first->GetID(), 1u);
    EXPECT_EQ(second->GetID(), 2u);
    spool->CommandIndexed(NextToIndex());
    EXPECT_EQ(spool->GetContents().nextCommandID, 2u);
    spool->RemoveCommand(second);
    EXPECT_EQ(spool->GetContents().nextCommandID, 0u);
    const CommandPtr third = MakeDelete(SOURCE, u"3", false);
    spool->AddCommand(third);
    EXPECT_EQ(third->GetID(), 1u);
    // Indexing must follow the restart as well and find the command numbered 1 after the earlier
    // numbers were used.
    EXPECT_EQ(NextToIndex().Get(), third.Get());
}

// The numbers start again once the spool empties, so a command still being
// converted can share its number with a later command of its address: it is
// still not that command, and its end touches nothing of it.
TEST_F(SpoolTest, AnEndedCommandIsNeverTakenForALaterOneOfItsNumber)
{
    const AddCommandPtr old = MakeAdd(SOURCE, u"a");
    spool->AddCommand(old);
    ASSERT_EQ(NextToConvert().Get(), old.Get());
    const Vorsk::SmartPtr<FakeChannel> channel(new FakeChannel());
    spool->ConversionStarted(old, channel);
    // Removing the command while its conversion still runs empties the spool and resets the
    // numbering, which is what gives the next add the same number.
    spool->RemoveCommand(CommandPtr(old));
    EXPECT_EQ(spool->GetContents().nextCommandID, 0u);
    const AddCommandPtr later = MakeAdd(SOURCE, u"a");
    spool->AddCommand(later);
    // The rest of the test means something only if the numbers are equal. Source and address agree
    // too, so only the identity of the object tells the commands apart.
    ASSERT_EQ(later->GetID(), old->GetID());

    // The old conversion ends after all: nothing is queued for indexing,
    // and indexing it would leave the later command alone.
    Vorsk::ByteStreamBuf none;
    spool->CommandConverted(old, none);
    EXPECT_TRUE(spool->GetContents().indexingQueue.empty());
    spool->CommandIndexed(CommandPtr(old));
    ASSERT_EQ(spool->GetContents().pending.size(), 1u);
    EXPECT_EQ(spool->GetContents().pending[0].Get(), later.Get());
    EXPECT_EQ(spool->GetPendingDocumentsStatistics().at({1, 2}), (PendingDocumentsCount{1, 0}));
    // The old command's place came back when it was removed. Its late end must not give one back
    // again, or the later command's place would be lost.
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 1);
    ASSERT_EQ(NextToConvert().Get(), later.Get());
    spool->CommandConverted(later, none);
    spool->CommandIndexed(NextToIndex());
    EXPECT_TRUE(spool->GetContents().pending.empty());
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 0);
}

TEST_F(SpoolTest, StatisticsCommentsAndProgress)
{
    // The command's address and the one in its log entry differ in case, which shows that the
    // comment is built from the log field. Adding also sets the progress back from 0.5 to zero.
    const AddCommandPtr add = MakeAdd(SourceKey(4, 5, 6), u"file:///x");
    add->GetLogEntry()->SetField(LoggingFields::FIELD_CRAWLER_URI, u"file:///X");
    add->GetLogEntry()->SetProgress(0.5);
    spool->AddCommand(add);
    EXPECT_EQ(add->GetLogEntry()->GetComment(), u"Pending conversion: file:///X");
    EXPECT_EQ(add->GetLogEntry()->GetProgress(), 0.0);
    const CommandPtr remove = MakeDelete(SourceKey(4, 5, 7), u"y", false);
    remove->GetLogEntry()->SetField(LoggingFields::FIELD_CRAWLER_URI, u"y");
    spool->AddCommand(remove);
    EXPECT_EQ(remove->GetLogEntry()->GetComment(), u"Pending indexing operations: y");
    spool->AddCommand(MakeDelete(SourceKey(4, 6, 7), u"z", false));
    // Sources (4, 5, 6) and (4, 5, 7) are counted together, because the third number is not part
    // of the statistics key.
    const PendingDocumentsStatistics expected = {{{4, 5}, {1, 1}}, {{4, 6}, {0, 1}}};
    EXPECT_EQ(spool->GetPendingDocumentsStatistics(), expected);
    // Entries stay at zero once made.
    spool->CommandIndexed(NextToIndex());
    spool->CommandIndexed(NextToIndex());
    const PendingDocumentsStatistics after = {{{4, 5}, {1, 0}}, {{4, 6}, {0, 0}}};
    EXPECT_EQ(spool->GetPendingDocumentsStatistics(), after);
}

// One post ends both waits, and each thread gets a null command. The result is the same if a
// thread starts waiting only after the post, since the event stays set.
TEST_F(SpoolTest, StopEndsTheWaitsOfConvertingAndIndexingThreads)
{
    auto converting = std::async(std::launch::async, [&] { return NextToConvert(); });
    auto indexing = std::async(std::launch::async, [&] { return NextToIndex(); });
    stop.Post();
    EXPECT_FALSE(converting.get());
    EXPECT_FALSE(indexing.get());
}

// Each command queued for conversion wakes one waiting converting thread,
// not all of them; no command is left queued while a thread waits: commands
// that come together reach that many threads, and a thread woken just as it
// is stopped leaves its command to the next one.
TEST_F(SpoolTest, CommandsQueuedTogetherReachAsManyWaitingThreads)
{
    constexpr std::size_t THREADS = 4;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<std::size_t> taken{0};
        std::atomic<bool> release{false};
        std::vector<std::future<AddCommandPtr>> threads;
        for (std::size_t t = 0; t < THREADS; ++t)
            threads.push_back(std::async(std::launch::async, [&] {
                AddCommandPtr command = NextToConvert();
                // Each thread keeps its command until all of them have one,
                // so none takes two.
                ++taken;
                while (!release)
                    std::this_thread::yield();
                return command;
            }));
        // All threads must be waiting before the first add. Otherwise a thread could find a
        // command already queued and the wake-up would go untested.
        ASSERT_TRUE(Eventually([&] { return spool->WaitingConverters() == THREADS; }));
        std::vector<AddCommandPtr> adds;
        for (std::size_t t = 0; t < THREADS; ++t) {
            adds.push_back(MakeAdd(SOURCE, u"together/" + std::u16string(1, char16_t(u'a' + t))));
            spool->AddCommand(adds.back());
        }
        // On failure the threads still asleep are stopped and the others released before any get,
        // which would otherwise block. The ASSERT comes after the join and the reset for the same
        // reason.
        const bool all = Eventually([&] { return taken == THREADS; });
        if (!all)
            stop.Post();
        release = true;
        // A command taken twice would appear once in the set, making it smaller than the number of
        // threads. A null is caught by the check for each add.
        std::set<const AddCommand*> got;
        for (auto& thread : threads)
            got.insert(thread.get().Get());
        stop.Reset();
        ASSERT_TRUE(all);
        EXPECT_EQ(got.size(), THREADS);
        for (const AddCommandPtr& add : adds) {
            EXPECT_EQ(got.count(add.Get()), 1u);
            // Ends and removes each command so that the next round starts with an empty spool.
            spool->ConversionEnded(add);
            spool->RemoveCommand(CommandPtr(add));
        }
    }
}

TEST_F(SpoolTest, AThreadStoppedAsItIsWokenLeavesTheCommandToTheNext)
{
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // The first thread has an event of its own, so it can be stopped while the second keeps
        // waiting on the shared one.
        VorskThread::EventSemaphore ownStop(true, false);
        auto second = std::async(std::launch::async, [&] { return NextToConvert(); });
        // The second thread must be waiting before the first one starts, as the order of waiting
        // decides which of them is woken.
        ASSERT_TRUE(Eventually([&] { return spool->WaitingConverters() == 1; }));
        // The thread that waited last is woken first.
        auto first = std::async(std::launch::async, [&] { return spool->GetNextCommandToConvert(ownStop); });
        ASSERT_TRUE(Eventually([&] { return spool->WaitingConverters() == 2; }));
        const AddCommandPtr add = MakeAdd(SOURCE, u"left");
        // The command wakes the first thread, which is stopped at once:
        // unless it took the command before it saw its stop, the second
        // takes it.
        spool->AddCommand(add);
        ownStop.Post();
        const AddCommandPtr byFirst = first.get();
        // Both outcomes are right, depending on whether the thread saw its command or its stop
        // first. What must hold is that exactly one thread gets the command and it is not left
        // queued beside a sleeping thread.
        if (byFirst) {
            EXPECT_EQ(byFirst.Get(), add.Get());
            stop.Post();
            EXPECT_FALSE(second.get());
            stop.Reset();
        } else {
            // The second thread is woken through its own event: a bound
            // far past any scheduling delay, ended by the event itself.
            const bool woken = second.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            // If the wake-up was missed, the shared stop ends the wait so that the get below
            // returns and the failure can be reported.
            if (!woken)
                stop.Post();
            EXPECT_EQ(second.get().Get(), add.Get());
            stop.Reset();
            ASSERT_TRUE(woken);
        }
        spool->ConversionEnded(add);
        spool->RemoveCommand(CommandPtr(add));
    }
}

// GetPendingCommands hands back an add without a document once a converting thread has taken it.
// Handing it back also removes it from the pending set and frees its place, so the caller is left
// with the command.
TEST_F(SpoolTest, PendingCommandsWithoutDataAreHandedBack)
{
    const AddCommandPtr bare = MakeAdd(SOURCE, u"bare");
    bare->SetDocument(Vorsk::SmartPtr<Document>());
    // Held by a converting thread: not handed back while queued.
    spool->AddCommand(bare);
    CommandVector out;
    spool->GetPendingCommands(SOURCE, out);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(NextToConvert().Get(), bare.Get());
    spool->GetPendingCommands(SOURCE, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Get(), bare.Get());
    EXPECT_FALSE(IsPending(bare));
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 0);
}

} // namespace
} // namespace Tolvan
