// The indexing thread against a real container: what each command does to
// the index and to its log entry, the failures that cost one command or
// end the thread, and starting again.

#include "CoreTestSupport.h"

#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/UpdateCommand.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Tolvan;
using namespace Tolvan::Testing;

class IndexingThread : public CoreFixture {
protected:
    // Puts `uri` in the index directly.
    void Preindex(const std::u16string& uri)
    {
        container->AddDocument(uri, CORE_KEY, ConvertedDocument(scratch.Path(), uri, "delta epsilon"));
        ASSERT_TRUE(Indexed(uri));
    }
    std::vector<LineLog::Line> SystemLines(Vorsk::LogEntryCallInterface::EntrySeverities severity) const
    {
        return systemLog->Lines(severity);
    }
};

TEST_F(IndexingThread, AppliesAnAddByTheStateOfItsDocument)
{
    struct Case {
        std::int32_t state;
        bool reference;
        bool indexedAfter;
        std::u16string comment; // "%uri%" expanded
    };
    const std::u16string pending = u"Pending indexing operations: ";
    const std::vector<Case> cases = {
        {0, false, true, u"Indexed: "},
        {0, true, true, u"Indexed by reference (no converter): "},
        {1, false, false, u"Removed: "},
        {2, false, false, u"Removed: "},
        {4, false, false, u"Removed: "},
        {3, false, false, u"Removed (document is empty): "},
        // Never converted, or stopped: the index and the comment stay.
        {-1, false, true, pending},
        {5, false, true, pending},
    };
    StartIndexingByHand();
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.state);
        const std::u16string uri = u"file:///docs/state" + std::u16string(1, u'a' + number++);
        Preindex(uri);
        const AddCommandPtr add = Add(uri);
        add->GetLogEntry()->SetField(u"lasterror", u" (no converter)");
        Convert(test.state, test.reference);
        ASSERT_TRUE(Drained());
        EXPECT_EQ(Indexed(uri), test.indexedAfter);
        EXPECT_EQ(add->GetLogEntry()->GetComment(), test.comment + uri);
    }
    EXPECT_EQ(documentsLog->Cancelled(), 0);
    EXPECT_TRUE(SystemLines(Vorsk::LogEntryCallInterface::ERROR).empty());
}

TEST_F(IndexingThread, AppliesDeletesAndUpdates)
{
    for (const char16_t* uri : {u"file:///tree", u"file:///tree/a", u"file:///tree/sub/b", u"file:///one",
                                u"file:///warned", u"file:///updated"})
        Preindex(uri);
    core->StartIndexing();

    const CommandPtr deleteTree =
        Queue(new DeleteURICommand(CORE_KEY, u"file:///tree", true, true, Entry(u"file:///tree")));
    const CommandPtr removeOne = Queue(new RemoveDocumentCommand(CORE_KEY, u"file:///one", true, Entry(u"file:///one")));
    // A remove-document whose entry already carries a warning keeps its
    // comment (the spool's, by then).
    const LogEntryPtr warned = Entry(u"file:///warned");
    warned->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
    const CommandPtr removeWarned = Queue(new RemoveDocumentCommand(CORE_KEY, u"file:///warned", true, warned));
    const CommandPtr update = Queue(new UpdateCommand(CORE_KEY, u"file:///updated", true, 4, Vorsk::DateTime(5000),
                                                      Entry(u"file:///updated")));
    ASSERT_TRUE(Drained());

    for (const char16_t* uri : {u"file:///tree", u"file:///tree/a", u"file:///tree/sub/b", u"file:///one",
                                u"file:///warned"})
        EXPECT_FALSE(Indexed(uri)) << Vorsk::Testing::Utf8(uri);
    EXPECT_TRUE(Indexed(u"file:///updated"));
    EXPECT_EQ(deleteTree->GetLogEntry()->GetComment(), u"Removed: file:///tree");
    EXPECT_EQ(removeOne->GetLogEntry()->GetComment(), u"Removed: file:///one");
    EXPECT_EQ(removeWarned->GetLogEntry()->GetComment(), u"Pending indexing operations: file:///warned");
    EXPECT_EQ(update->GetLogEntry()->GetComment(), u"Indexed: file:///updated");

    // Older than a date after everything: the whole source goes, no comment.
    Preindex(u"file:///old");
    const CommandPtr olderThan =
        Queue(new RemoveOlderThanCommand(CORE_KEY, Vorsk::DateTime(2100, 1, 1, 0, 0, 0, true), LogEntryPtr()));
    ASSERT_TRUE(Drained());
    EXPECT_FALSE(Indexed(u"file:///old"));
    EXPECT_FALSE(Indexed(u"file:///updated"));
    EXPECT_EQ(olderThan->GetLogEntry()->GetComment(), u"Pending indexing operations: ");

    Preindex(u"file:///source/a");
    const LogEntryPtr sourceEntry = Entry(u"");
    const CommandPtr removeSource = Queue(new RemoveSourceCommand(CORE_KEY, sourceEntry));
    ASSERT_TRUE(Drained());
    EXPECT_FALSE(Indexed(u"file:///source/a"));
    EXPECT_EQ(removeSource->GetLogEntry()->GetComment(), u"Removed: ");
    EXPECT_EQ(documentsLog->Cancelled(), 0);
}

TEST_F(IndexingThread, ConvertedAddsAreAppliedTogetherInTheirPlaces)
{
    // Adds of documents read at their conversion go together up to the
    // next other command: the removal of an indexed document comes before
    // its new version, queued after the removal.
    Preindex(u"file:///together/x");
    const AddCommandPtr first = Add(u"file:///together/a");
    const CommandPtr remove =
        Queue(new RemoveDocumentCommand(CORE_KEY, u"file:///together/x", true, Entry(u"file:///together/x")));
    std::vector<AddCommandPtr> adds{first, Add(u"file:///together/x")};
    for (char16_t name = u'c'; name < u'c' + 5; ++name)
        adds.push_back(Add(u"file:///together/" + std::u16string(1, name)));
    for (std::size_t converted = 0; converted < adds.size(); ++converted)
        EXPECT_TRUE(Convert(0)->GetPrepared());
    core->StartIndexing();
    ASSERT_TRUE(Drained());
    EXPECT_EQ(remove->GetLogEntry()->GetComment(), u"Removed: file:///together/x");
    for (const AddCommandPtr& add : adds) {
        EXPECT_TRUE(Indexed(add->GetURI())) << Vorsk::Testing::Utf8(add->GetURI());
        EXPECT_EQ(add->GetLogEntry()->GetComment(), u"Indexed: " + add->GetURI());
        // The prepared form goes once the document is in the index.
        EXPECT_FALSE(add->GetPrepared());
    }
    EXPECT_EQ(documentsLog->Cancelled(), 0);
    EXPECT_TRUE(SystemLines(Vorsk::LogEntryCallInterface::ERROR).empty());
}

TEST_F(IndexingThread, AFullIndexEndsTheThreadAndKeepsTheQueuedCommands)
{
    struct Case {
        FailingSlice::Failure failure;
        Vorsk::LogEntryCallInterface::EntrySeverities severity;
    };
    for (const Case test : {Case{FailingSlice::Failure::TOO_MANY_DOCUMENTS, Vorsk::LogEntryCallInterface::ERROR},
                            Case{FailingSlice::Failure::DISK_FULL, Vorsk::LogEntryCallInterface::FATAL}}) {
        SCOPED_TRACE(static_cast<int>(test.failure));
        Close();
        Open();
        // The container of the previous case is opened again: new URIs.
        const std::u16string prefix = u"file:///full" + std::u16string(1, u'0' + static_cast<int>(test.failure));
        slice->FailOn(prefix + u"/2", test.failure);
        const AddCommandPtr first = Add(prefix + u"/1");
        const AddCommandPtr full = Add(prefix + u"/2");
        const AddCommandPtr third = Add(prefix + u"/3");
        for (int converted = 0; converted < 3; ++converted)
            Convert(0);
        // The full index may stop the converters before this thread looks,
        // so only their stop is checked, below.
        core->StartIndexing();
        // The thread is told to stop before it hands the failed command to
        // the core, which stops the converting threads and then drops it.
        ASSERT_TRUE(Eventually([&] { return !core->GetIndexerManager().IsIndexing() && !IsPending(full.Get()); }));

        EXPECT_TRUE(Indexed(prefix + u"/1"));
        EXPECT_FALSE(Indexed(prefix + u"/3"));
        const std::vector<LineLog::Line> lines = systemLog->Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].severity, test.severity);
        EXPECT_FALSE(lines[0].text.empty());
        // The failed command is dropped unlogged; the next one waits.
        EXPECT_EQ(documentsLog->Cancelled(), 1);
        EXPECT_FALSE(IsPending(full.Get()));
        EXPECT_TRUE(IsPending(third.Get()));
        EXPECT_EQ(Spool().GetContents().indexingQueue.size(), 1u);
        EXPECT_FALSE(core->GetConverterManager().IsRunning());

        // Once there is room again, starting indexing (without a stop)
        // goes on where it ended.
        core->StartIndexing();
        ASSERT_TRUE(Drained());
        EXPECT_TRUE(Indexed(prefix + u"/3"));
        EXPECT_TRUE(core->GetIndexerManager().IsIndexing());
    }
}

TEST_F(IndexingThread, AnyOtherLibraryErrorCostsOneCommand)
{
    slice->FailOn(u"file:///bad", FailingSlice::Failure::OTHER);
    const AddCommandPtr before = Add(u"file:///before");
    const AddCommandPtr bad = Add(u"file:///bad");
    const AddCommandPtr after = Add(u"file:///after");
    for (int converted = 0; converted < 3; ++converted)
        Convert(0);
    core->StartIndexing();
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(Indexed(u"file:///before"));
    EXPECT_TRUE(Indexed(u"file:///after"));
    const std::vector<LineLog::Line> lines = SystemLines(Vorsk::LogEntryCallInterface::ERROR);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"the slice refused the document");
    EXPECT_EQ(documentsLog->Cancelled(), 1);
    EXPECT_TRUE(core->GetIndexerManager().IsIndexing());
    EXPECT_TRUE(core->GetConverterManager().IsRunning());
}

TEST_F(IndexingThread, StopsWhileWaitingAndStartsAgain)
{
    core->StartIndexing();
    EXPECT_TRUE(core->GetIndexerManager().IsIndexing());
    // Nothing queued: the thread waits for work and sees the stop at once.
    core->StopIndexing();
    EXPECT_FALSE(core->GetIndexerManager().IsIndexing());

    // Commands given while stopped wait, and are applied after the start.
    const AddCommandPtr add = Add(u"file:///later");
    Convert(0);
    const CommandPtr remove =
        Queue(new DeleteURICommand(CORE_KEY, u"file:///gone", true, false, Entry(u"file:///gone")));
    EXPECT_EQ(Spool().PendingCount(), 2u);
    core->StartIndexing();
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(Indexed(u"file:///later"));
    EXPECT_EQ(remove->GetLogEntry()->GetComment(), u"Removed: file:///gone");

    // Starting twice keeps the one thread.
    core->StartIndexing();
    core->StartIndexing();
    EXPECT_TRUE(core->GetIndexerManager().IsIndexing());
    core->StopIndexing();
    core->StopIndexing();
    EXPECT_FALSE(core->GetIndexerManager().IsIndexing());
}

} // namespace
