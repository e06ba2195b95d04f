// The tests' in-memory index dispatcher: commands applied as they arrive,
// the document queries with their paging, and the journal replayed into a
// new index.

#include "support/MemoryIndexDispatcher.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace Tolvan::Testing {
namespace {

const SourceKey INDEX_SOURCE(2, 1, 1);

// Builds an add for INDEX_SOURCE whose modified date is one less than its retrieved date, so a
// check can tell the two fields apart: Add(uri, 100) leaves a modified date of 99.
CommandPtr Add(const std::u16string& uri, std::int32_t retrieved, bool caseSensitive = true)
{
    Vorsk::SmartPtr<Document> document(new Document());
    document->URI(uri);
    document->RetrievedDate(Vorsk::DateTime(retrieved));
    document->ModifiedDate(Vorsk::DateTime(retrieved - 1));
    return CommandPtr(new AddCommand(INDEX_SOURCE, uri, caseSensitive, document, uri, 1, LogEntryPtr()));
}

class MemoryIndexDispatcherTest : public ::testing::Test {
protected:
    void Fill(MemoryIndexDispatcher& dispatcher)
    {
        // Two folders are implied by the files below them: nothing adds /d/s or /d/u as a
        // document. /d/a?1 sorts between /d/a and /d/b, where the paging test would meet it.
        for (const std::u16string uri : {u"/d/a", u"/d/a?1", u"/d/b", u"/d/s/c", u"/d/s/t/e", u"/d/u/f", u"/e"})
            dispatcher.AddCommand(Add(uri, 100));
    }

    // Passed to the listing calls as their stop flag; it stays false, so no listing here is cut
    // short.
    std::atomic<bool> m_Stop{false};
};

TEST_F(MemoryIndexDispatcherTest, QueriesAndPaging)
{
    MemoryIndexDispatcher dispatcher;
    Fill(dispatcher);
    std::u16string next;
    std::vector<std::u16string> files;
    // With a limit of 1 the first page holds /d/a, and next names the place to go on from: /d/b,
    // not /d/a?1, which this listing passes over.
    dispatcher.GetChildFilesFromURI(INDEX_SOURCE, u"", true, false, m_Stop, 1, u"/d", next, files);
    EXPECT_EQ(files, (std::vector<std::u16string>{u"/d/a"}));
    EXPECT_EQ(next, u"/d/b");
    // The same string is the start and the output here, so the start must be read before next is
    // written. Results are appended to files, hence both names, and an empty next means that no
    // page is left.
    dispatcher.GetChildFilesFromURI(INDEX_SOURCE, next, true, false, m_Stop, 1, u"/d", next, files);
    EXPECT_EQ(files, (std::vector<std::u16string>{u"/d/a", u"/d/b"}));
    EXPECT_EQ(next, u"");

    std::vector<std::u16string> folders;
    // A limit of 0 returns all folders at once, and the slash at the end of /d/ makes no
    // difference. /d/s is listed once although /d/s/c and /d/s/t/e both lie below it, and the
    // deeper /d/s/t is left out.
    dispatcher.GetChildDirectoriesFromURI(INDEX_SOURCE, u"", true, m_Stop, 0, u"/d/", next, folders);
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"/d/s", u"/d/u"}));

    EXPECT_EQ(dispatcher.GetIndexedDocumentType(INDEX_SOURCE, u"/d/a", true), INDEXED_FILE);
    // A folder counts as indexed because documents lie below it, with or without the slash at its
    // end.
    EXPECT_EQ(dispatcher.GetIndexedDocumentType(INDEX_SOURCE, u"/d/s/", true), INDEXED_DIRECTORY);
    EXPECT_EQ(dispatcher.GetIndexedDocumentType(INDEX_SOURCE, u"/d/x", true), NOT_INDEXED);
    EXPECT_TRUE(dispatcher.HasChildren(INDEX_SOURCE, u"/d/s", true, false));
    EXPECT_FALSE(dispatcher.HasChildren(INDEX_SOURCE, u"/d/u/f/g", true, true));
    EXPECT_TRUE(dispatcher.HasChildren(INDEX_SOURCE, u"/d", true, true));
    // The document was added as case sensitive, so the flag of the question decides: /D/A misses
    // with true and meets /d/a with false.
    EXPECT_FALSE(dispatcher.DocumentIsIndexed(INDEX_SOURCE, u"/D/A", true));
    EXPECT_TRUE(dispatcher.DocumentIsIndexed(INDEX_SOURCE, u"/D/A", false));

    std::vector<std::u16string> all;
    dispatcher.GetURIsFromSource(INDEX_SOURCE, u"", false, m_Stop, 0, next, all);
    // One less than the seven URIs that Fill adds.
    EXPECT_EQ(all.size(), 6u);

    // Folded URIs meet for a source that is not case sensitive.
    dispatcher.AddCommand(Add(u"/Mixed/Case", 100, false));
    EXPECT_TRUE(dispatcher.DocumentIsIndexed(INDEX_SOURCE, u"/MIXED/case", false));
    DocumentInformation information;
    ASSERT_TRUE(dispatcher.GetDocumentInformation(INDEX_SOURCE, u"/mixed/CASE", false, false, information));
    // The third spelling still reaches the same entry; 99 is the retrieved date 100 less one.
    EXPECT_EQ(information.GetModifiedDate(), Vorsk::DateTime(99));
}

TEST_F(MemoryIndexDispatcherTest, DeletionsAndTheJournalReplayed)
{
    Vorsk::Testing::ScratchDirectory folder;
    const std::string journal = folder.File("journal");
    MemoryIndexDispatcher dispatcher;
    dispatcher.OpenJournal(journal);
    Fill(dispatcher);
    dispatcher.AddCommand(CommandPtr(new RemoveDocumentCommand(INDEX_SOURCE, u"/d/a", true, LogEntryPtr())));
    // Takes /d/s/c but leaves /d/s/t/e, which lies one folder deeper, as the expected list shows.
    dispatcher.AddCommand(CommandPtr(new DeleteURICommand(INDEX_SOURCE, u"/d/s", true, false, LogEntryPtr())));
    dispatcher.AddCommand(Add(u"/n", 300));
    dispatcher.AddCommand(CommandPtr(new UpdateCommand(INDEX_SOURCE, u"/n", true, 2, Vorsk::DateTime(7), LogEntryPtr())));
    // Removes nothing: the documents were retrieved at 100 or 300. /n stays although its modified
    // date has just become 7, so that date is not the one compared with 50.
    dispatcher.AddCommand(CommandPtr(new RemoveOlderThanCommand(INDEX_SOURCE, Vorsk::DateTime(50), LogEntryPtr())));
    const std::vector<std::u16string> expected{u"/d/b", u"/d/s/t/e", u"/d/u/f", u"/e", u"/n"};
    EXPECT_EQ(dispatcher.URIs(INDEX_SOURCE), expected);
    EXPECT_EQ(dispatcher.Get(INDEX_SOURCE, u"/n").DeleteCount, 2u);

    MemoryIndexDispatcher replayed;
    // Twelve commands were journalled: seven by Fill and the five after it. The first dispatcher
    // still has the journal open, so each record must reach the file without waiting for a close.
    EXPECT_EQ(replayed.Replay(journal), 12u);
    EXPECT_EQ(replayed.URIs(INDEX_SOURCE), expected);
    EXPECT_EQ(replayed.Get(INDEX_SOURCE, u"/n").ModifiedDate, Vorsk::DateTime(7));
    EXPECT_EQ(replayed.Get(INDEX_SOURCE, u"/e").ModifiedDate, Vorsk::DateTime(99));
    EXPECT_EQ(replayed.Get(INDEX_SOURCE, u"/e").RetrievedDate, dispatcher.Get(INDEX_SOURCE, u"/e").RetrievedDate);

    // A record cut short by a kill ends the replay there.
    std::ofstream(journal, std::ios::binary | std::ios::app).write("\x40\x00\x00\x00\x01", 5);
    // The five bytes just appended begin a record that has no end. Replay must keep the twelve
    // whole records before it and give the same URIs.
    MemoryIndexDispatcher cut;
    EXPECT_EQ(cut.Replay(journal), 12u);
    EXPECT_EQ(cut.URIs(INDEX_SOURCE), expected);
}

} // namespace
} // namespace Tolvan::Testing
