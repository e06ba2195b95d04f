// The spool file: its bytes, the commit steps, and what comes back.

#include "SpoolTestSupport.h"

#include <CommandDispatcher/CommandDispatcherException.h>
#include <CommandDispatcher/CommandRecord.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskPath.h>
#include <VorskTestSupport.h>

#include <sys/stat.h>

#include <cstdlib>
#include <future>

namespace Tolvan {
namespace {

using namespace Testing;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using Vorsk::Testing::WriteFile;

// Checks the spool's save file from both sides: the bytes a save leaves on disk, and the state a
// new spool rebuilds from them. A typical test adds commands, calls Precommit to write the ".new"
// file and Commit to make it the ".lst" file, then swaps in a fresh spool with Restart and loads
// the list through Rollback or Commit. Decompress and ReadEntries let a test look at the saved
// layout without the spool, while Compress builds files the spool would not write itself. The
// order matters: whether Stop came before Precommit decides if documents are saved, and commands
// holding a place must be released before their spool is replaced.
const SourceKey FILE_SOURCE(1, 2, 3);

// Reads block by block until Get returns 0. The last block is usually shorter than the buffer, so
// only the returned number of bytes is appended.
std::string Decompress(const std::string& compressed)
{
    Vorsk::ByteStreamBuf source(compressed);
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::ICompressedBufferT<unsigned int> reader(&source, &zlib, 65536);
    std::string out;
    char block[4096];
    while (const std::uint32_t got = reader.Get(block, sizeof block))
        out.append(block, got);
    return out;
}

// The inverse of Decompress, with the same ZLib numbers and buffer size. It lets a test hand the
// spool a file with chosen content, such as a wrong version or a section cut out.
std::string Compress(const std::string& bytes)
{
    Vorsk::ByteStreamBuf target;
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OCompressedBufferT<unsigned int> writer(&target, &zlib, 65536);
    writer.Put(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The run is ended before the bytes are taken from the target, because a zlib stream is
    // complete only once it has been finished.
    writer.EndRun();
    return target.Bytes();
}

// Each test gets its own fixture object, hence its own folder and a running spool in it. Restart
// replaces only the spool; the files in the folder stay and are what the next spool finds.
class SpoolFileTest : public SpoolFixture {
protected:
    void SetUp() override { MakeSpool(10, directory.Path()); }
    std::string NewFile() const { return directory.File("CDSpooledCommands.new"); }
    std::string ListFile() const { return directory.File("CDSpooledCommands.lst"); }
    bool Exists(const std::string& path) const { return VorskFile::PathT<char>(path).Exists(); }
    // A new spool over the same folder, as after a restart.
    void Restart() { MakeSpool(10, directory.Path()); }
    // Decompressed pending entries: (type, flags) in order; documents
    // skipped by reading them.
    std::vector<std::pair<std::int16_t, std::uint16_t>> Entries(const std::string& path) const
    {
        Vorsk::ByteStreamBuf buffer(Decompress(ReadFile(path)));
        Vorsk::BinaryStream stream(buffer);
        return ReadEntries(stream);
    }
    // The same, read from decompressed content: the stream then stands
    // after the pending entries.
    static std::vector<std::pair<std::int16_t, std::uint16_t>> ReadEntries(Vorsk::BinaryStream& stream)
    {
        // The header is three 32-bit numbers. Version and next ID are read only to move the stream
        // on to the count, which drives the loop.
        std::uint32_t version, next, count;
        stream >> version >> next >> count;
        std::vector<std::pair<std::int16_t, std::uint16_t>> entries;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int16_t type;
            stream >> type;
            // The type code stands before the record because it selects how the record is read. No
            // log entry exists here, so a null one is passed.
            const CommandPtr command = ReadCommandRecord(type, stream, LogEntryPtr());
            std::uint16_t flags;
            stream >> flags;
            // Bit 4 says that a document follows the flags. It has to be read even though it is
            // dropped, or the next type code would be taken from the middle of the document.
            if (flags & 4) {
                Document document;
                stream >> document;
            }
            entries.emplace_back(type, flags);
        }
        return entries;
    }

    // Being a member, it is built before SetUp runs, so its path is ready when the first spool is
    // made.
    ScratchDirectory directory;
};

TEST_F(SpoolFileTest, AnEmptySpoolWritesTheHeaderAndReadsBackNothing)
{
    spool->AddCommand(MakeDelete(FILE_SOURCE, u"x", false));
    // The two deletes leave the pending set by different ways, the first by being indexed and the
    // second by removal. With the set empty, the next command ID is back at 0.
    spool->CommandIndexed(NextToIndex());
    spool->AddCommand(MakeDelete(FILE_SOURCE, u"y", false));
    spool->RemoveCommand(spool->GetContents().pending[0]);
    EXPECT_EQ(spool->GetContents().nextCommandID, 0u);
    spool->Precommit();
    ASSERT_TRUE(Exists(NewFile()));
    // Thirteen bytes: the version 20040315 (0x0131CA7B, low byte first), next ID 0, count 0, and
    // one final byte that is 0 for a running spool. No budget section is written when there are no
    // budgets.
    EXPECT_EQ(Decompress(ReadFile(NewFile())),
              Vorsk::Testing::Bytes({0x7B, 0xCA, 0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    struct stat status;
    ASSERT_EQ(::stat(NewFile().c_str(), &status), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    spool->Commit();
    EXPECT_FALSE(Exists(NewFile()));
    EXPECT_TRUE(Exists(ListFile()));
    Restart();
    EXPECT_EQ(spool->Rollback(), 0u);
    EXPECT_TRUE(spool->GetContents().pending.empty());
    // Neither saving nor loading an empty set adds a progress entry to the system log.
    EXPECT_EQ(systemLog->Added(), 0);
}

TEST_F(SpoolFileTest, CommitWithoutANewFileLeavesTheListAlone)
{
    WriteFile(ListFile(), "not even compressed");
    Restart();
    spool->Start();
    spool->Stop(); // a stopped spool does not read at commit
    EXPECT_EQ(spool->Commit(), 0u);
    EXPECT_EQ(ReadFile(ListFile()), "not even compressed");
}

TEST_F(SpoolFileTest, AnotherVersionFailsCommitAndRollbackNamingBothNumbersAndThePath)
{
    Vorsk::ByteStreamBuf content;
    Vorsk::BinaryStream stream(content);
    // A complete empty file apart from its version, which is one too high. The next ID 77 is a
    // marker value that shows below how far the header was read.
    stream << std::uint32_t(20040316) << std::uint32_t(77) << std::uint32_t(0) << std::uint8_t(0);
    WriteFile(ListFile(), Compress(content.Bytes()));
    const std::u16string expected = u"Invalid version 20040316,  required: 20040315 for file " +
                                    Platform::WidenUtf8(ListFile());
    // Commit and Rollback both read the list on a fresh spool, so each must refuse it with the
    // same message.
    for (const bool commit : {true, false}) {
        Restart();
        try {
            if (commit)
                spool->Commit();
            else
                spool->Rollback();
            ADD_FAILURE() << "no error";
        } catch (const CommandDispatcherException& error) {
            EXPECT_EQ(error.What(), expected);
        }
        // The next ID from the header is taken over although the version is refused, but no
        // command is.
        EXPECT_EQ(spool->GetContents().nextCommandID, 77u);
        EXPECT_TRUE(spool->GetContents().pending.empty());
    }
    EXPECT_TRUE(Exists(ListFile()));
}

TEST_F(SpoolFileTest, AnUnknownTypeCodeRejectsTheFile)
{
    Vorsk::ByteStreamBuf content;
    Vorsk::BinaryStream stream(content);
    stream << std::uint32_t(20040315) << std::uint32_t(1) << std::uint32_t(1) << std::int16_t(9);
    // Filler after the type code, so that the content does not simply end where the record would
    // begin.
    stream << std::string(40, '\0');
    WriteFile(ListFile(), Compress(content.Bytes()));
    try {
        // The spool was made before this file was written. The list is read when Rollback runs,
        // not when the spool is constructed.
        spool->Rollback();
        ADD_FAILURE() << "no error";
    } catch (const CommandDispatcherException& error) {
        EXPECT_NE(error.What().find(u"9"), std::u16string::npos);
        EXPECT_NE(error.What().find(Platform::WidenUtf8(ListFile())), std::u16string::npos);
    }
}

TEST_F(SpoolFileTest, AStoppedSpoolKeepsTheDocumentAndARestartQueuesItWithAPlace)
{
    const AddCommandPtr add = MakeAdd(FILE_SOURCE, u"doc", documentsLog);
    add->GetDocument()->Title(u"kept title");
    spool->AddCommand(add);
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 1);
    // Stopping before Precommit is what makes the save include the document. A running spool saves
    // its adds without one.
    spool->Stop();
    spool->Precommit();
    // The save gives the place back and cancels the entry: the restart
    // logs the command.
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 0);
    EXPECT_FALSE(add->IsRestricted());
    EXPECT_EQ(documentsLog->Cancelled(), 1);
    spool->Commit();
    // One add (type 0) with flags 5, that is 4 + 1; the 4 means its document follows in the file.
    EXPECT_EQ(Entries(ListFile()), (std::vector<std::pair<std::int16_t, std::uint16_t>>{{0, 5}}));

    Restart();
    EXPECT_EQ(spool->Rollback(), 1u);
    const CommandSpooler::Contents contents = spool->GetContents();
    ASSERT_EQ(contents.conversionQueue.size(), 1u);
    const auto& loaded = static_cast<const AddCommand&>(*contents.conversionQueue[0]);
    EXPECT_EQ(loaded.GetURI(), u"doc");
    EXPECT_EQ(loaded.GetID(), add->GetID());
    ASSERT_TRUE(loaded.GetDocument());
    EXPECT_EQ(loaded.GetDocument()->Title(), u"kept title");
    EXPECT_TRUE(loaded.IsRestricted());
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 1);
    // The key is the first two numbers of FILE_SOURCE. The reloaded add counts as a pending
    // document again.
    EXPECT_EQ(spool->GetPendingDocumentsStatistics().at({1, 2}), (PendingDocumentsCount{1, 0}));
    // The converter is given the very object that was loaded, not a second copy of the command.
    EXPECT_EQ(NextToConvert().Get(), contents.conversionQueue[0].Get());
    EXPECT_EQ(loaded.GetLogEntry()->GetLog().Get(), documentsLog.Get());
    // Progress entries of the save and the load reached the system log.
    EXPECT_EQ(systemLog->Closed(), 2);
}

TEST_F(SpoolFileTest, ARunningSpoolsCommandsComeBackWithoutQueueAndAreHandedBack)
{
    const AddCommandPtr waiting = MakeAdd(FILE_SOURCE, u"waiting");
    const AddCommandPtr converting = MakeAdd(FILE_SOURCE, u"converting");
    spool->AddCommand(converting);
    spool->AddCommand(waiting);
    ASSERT_EQ(NextToConvert().Get(), converting.Get());
    spool->AddCommand(MakeDelete(FILE_SOURCE, u"gone", false));
    spool->Precommit();
    spool->Commit();
    // None of the flags contains 4, so no document was saved for either add, not even for the one
    // still waiting in the queue.
    EXPECT_EQ(Entries(ListFile()), (std::vector<std::pair<std::int16_t, std::uint16_t>>{{0, 0}, {0, 1}, {3, 2}}));
    // This run's own file is not read back, even once the set is empty.
    spool->RemovePendingCommands(FILE_SOURCE);
    spool->CommandIndexed(NextToIndex());
    EXPECT_TRUE(spool->GetContents().pending.empty());
    EXPECT_EQ(spool->Commit(), 0u);
    EXPECT_TRUE(spool->GetContents().pending.empty());

    Restart();
    // Read back: the two adds without their documents and the delete.
    EXPECT_EQ(spool->Commit(), 3u);
    const CommandSpooler::Contents contents = spool->GetContents();
    EXPECT_EQ(contents.pending.size(), 3u);
    // Without a document an add cannot be converted, so it gets neither a queue entry nor a place.
    // The delete needs no document and goes straight to indexing.
    EXPECT_TRUE(contents.conversionQueue.empty());
    ASSERT_EQ(contents.indexingQueue.size(), 1u);
    EXPECT_EQ(spool->ConversionPlaces().Holders(), 0);
    CommandVector out;
    spool->GetPendingCommands(FILE_SOURCE, out);
    std::vector<std::u16string> uris;
    for (const CommandPtr& command : out)
        uris.push_back(command->GetURI());
    EXPECT_EQ(uris, (std::vector<std::u16string>{u"converting", u"waiting"}));
    // Handing the commands back takes them out of the pending set: three were loaded, two adds
    // went out, and the delete remains.
    EXPECT_EQ(spool->GetContents().pending.size(), 1u);
}

TEST_F(SpoolFileTest, AStoppedSpoolSavesCommandsInConversionWithoutTheirDocument)
{
    const AddCommandPtr converting = MakeAdd(FILE_SOURCE, u"converting");
    spool->AddCommand(converting);
    ASSERT_EQ(NextToConvert().Get(), converting.Get());
    const AddCommandPtr bare = MakeAdd(FILE_SOURCE, u"bare");
    bare->SetDocument(Vorsk::SmartPtr<Document>());
    spool->AddCommand(bare);
    spool->Stop();
    spool->Precommit();
    spool->Commit();
    // Never flags 8: both come back pending, to be handed back.
    EXPECT_EQ(Entries(ListFile()), (std::vector<std::pair<std::int16_t, std::uint16_t>>{{0, 1}, {0, 0}}));
    // A command already handed to a converter keeps its place through the save, unlike a queued
    // one, whose place is given back.
    EXPECT_TRUE(converting->IsRestricted());
    Restart();
    spool->Rollback();
    CommandVector out;
    spool->GetPendingCommands(FILE_SOURCE, out);
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(SpoolFileTest, TheAttachmentSectionKeepsTheUnreadDocuments)
{
    const AddCommandPtr parent = MakeAdd(FILE_SOURCE, u"p");
    spool->AddCommand(parent);
    ASSERT_EQ(NextToConvert().Get(), parent.Get());
    Vorsk::ByteStreamBuf attachments;
    StreamAttachments(attachments, {u"p?1", u"p?2", u"p?3"});
    spool->CommandConverted(parent, attachments);
    AddCommandPtr first = NextToConvert();
    ASSERT_EQ(first->GetURI(), u"p?1");
    Vorsk::ByteStreamBuf none;
    spool->CommandConverted(first, none);
    // It holds an attachment place of this spool: it goes before the spool.
    first.Reset();
    spool->Stop();
    spool->Precommit();
    spool->Commit();
    // Saving does not consume the queue's data.
    EXPECT_EQ(NextToConvert()->GetURI(), u"p?2");

    // The section holds p?2 and p?3 (p?2 was unread at the save).
    Vorsk::ByteStreamBuf expected;
    StreamAttachments(expected, {u"p?2", u"p?3"});
    const std::string content = Decompress(ReadFile(ListFile()));
    // The attachment data forms the end of the file, so comparing a tail of the expected length is
    // enough. p?1 was already drawn and is not in it.
    EXPECT_EQ(content.substr(content.size() - expected.Bytes().size()), expected.Bytes());
    Restart();
    spool->Rollback();
    EXPECT_EQ(spool->GetContents().attachmentQueue.size(), 1u);
    // The parent and p?1 were both converted before the stop and were saved from the indexing
    // queue.
    EXPECT_EQ(spool->GetContents().indexingQueue.size(), 2u);
    std::vector<std::u16string> drawn;
    for (int i = 0; i < 2; ++i)
        drawn.push_back(NextToConvert()->GetURI());
    EXPECT_EQ(drawn, (std::vector<std::u16string>{u"p?2", u"p?3"}));
    EXPECT_TRUE(spool->GetContents().attachmentQueue.empty());
}

// Draws what the spool makes of its attachment queue until a converting
// thread would wait for more: the URIs of the internal adds, in order.
std::vector<std::u16string> DrawAttachments(CommandSpooler& spool, VorskThread::EventSemaphore& stop,
                                            std::vector<AddCommandPtr>& taken)
{
    // The draw runs on its own thread because the call blocks once nothing is left. This thread
    // watches for that moment and then ends it.
    auto converting = std::async(std::launch::async, [&] {
        while (const AddCommandPtr next = spool.GetNextCommandToConvert(stop))
            taken.push_back(next);
    });
    // An empty queue alone is not enough, as the last add might still be on its way out. A waiting
    // converter shows that it has been stored in the list.
    EXPECT_TRUE(Eventually(
        [&] { return spool.GetContents().attachmentQueue.empty() && spool.WaitingConverters() == 1; }));
    stop.Post();
    // Joins the thread, so the list of taken commands is read only after its last write.
    converting.get();
    // The caller uses the same semaphore again in its next round, where a signal left standing
    // would end the draw at once.
    stop.Reset();
    std::vector<std::u16string> uris;
    for (const AddCommandPtr& command : taken)
        uris.push_back(command->GetURI());
    return uris;
}

// A crawled document whose attachments were still being made when the
// spool stopped: its budget (3 attachments, one taken) is saved with the
// commands that share it, and the restart resumes it, one budget for the
// two pairs left, its bound logged once. A file without the budgets (as
// older runs wrote) still loads, each pair then given a new budget.
TEST_F(SpoolFileTest, AStoppedSpoolsAttachmentBudgetsResumeAfterARestart)
{
    using Allowance = ZorvoConvertersNS::AttachmentAllowance;
    const Allowance bounds{10, 3, Allowance::DEFAULT_BYTES};
    spool->SetAttachmentBounds(bounds);
    const AddCommandPtr parent = MakeAdd(FILE_SOURCE, u"p");
    spool->AddCommand(parent);
    ASSERT_EQ(NextToConvert().Get(), parent.Get());
    EXPECT_EQ(spool->AttachmentAllowanceOf(*parent).Count, 3u);
    Vorsk::ByteStreamBuf attachments;
    StreamAttachments(attachments, {u"p?1", u"p?2", u"p?3", u"p?4", u"p?5"});
    spool->CommandConverted(parent, attachments);
    AddCommandPtr first = NextToConvert();
    ASSERT_EQ(first->GetURI(), u"p?1");
    // The child shares its parent's budget: of 3 attachments one is taken, so 2 are left.
    EXPECT_EQ(spool->AttachmentAllowanceOf(*first).Count, 2u);
    Vorsk::ByteStreamBuf nested;
    StreamAttachments(nested, {u"p?1?a", u"p?1?b", u"p?1?c"});
    spool->CommandConverted(first, nested);
    spool->CommandIndexed(NextToIndex());
    // It holds an attachment place of this spool: it goes before the spool.
    first.Reset();
    spool->Stop();
    spool->Precommit();
    spool->Commit();
    const std::string saved = ReadFile(ListFile());

    for (const bool withBudgets : {true, false}) {
        SCOPED_TRACE(withBudgets ? "the budgets saved" : "an older file");
        if (!withBudgets) {
            // The same file without its budgets: they stand between the
            // pending entries and the stopped byte.
            const std::string content = Decompress(saved);
            Vorsk::ByteStreamBuf buffer(content);
            Vorsk::BinaryStream stream(buffer);
            ReadEntries(stream);
            const std::uint32_t at = buffer.TellG();
            std::uint8_t marker;
            std::uint32_t budgets, uses;
            stream >> marker >> budgets;
            ASSERT_EQ(marker, 0xB5);
            ASSERT_EQ(budgets, 1u);
            std::uint32_t taken;
            std::uint64_t bytes;
            std::uint8_t reported;
            stream >> taken >> bytes >> reported >> uses;
            EXPECT_EQ(taken, 1u);
            // Marker 1, budget count 4, one budget of 4 + 8 + 1 = 13, use count 4, then 12 bytes
            // for each use. With 3 uses the section would be 22 + 36 = 58 bytes long. This holds
            // for a single budget only, as asserted above.
            const std::uint32_t end = at + 1 + 4 + 13 + 4 + uses * 12;
            WriteFile(ListFile(), Compress(content.substr(0, at) + content.substr(end)));
        } else {
            WriteFile(ListFile(), saved);
        }
        // A new log for each round, so the count of logged bounds below covers this round alone.
        documentsLog = new CountingLog();
        Restart();
        spool->SetAttachmentBounds(bounds);
        spool->Rollback();
        ASSERT_EQ(spool->GetContents().attachmentQueue.size(), 2u);
        std::vector<AddCommandPtr> taken;
        const std::vector<std::u16string> drawn = DrawAttachments(*spool, stop, taken);
        if (withBudgets) {
            // One budget of 3 with one already taken leaves two for both pairs together. p?2 and
            // p?3 use them up, and p?4, p?5 and the three nested attachments are not made.
            EXPECT_EQ(drawn, (std::vector<std::u16string>{u"p?2", u"p?3"}));
            for (AddCommandPtr& command : taken) {
                ASSERT_TRUE(command->GetAttachmentBudget());
                EXPECT_EQ(command->GetAttachmentBudget()->TakenCount(), 3u);
                EXPECT_EQ(command->GetAttachmentLevel(), 1u);
                EXPECT_EQ(spool->AttachmentAllowanceOf(*command).Count, 0u);
            }
        } else {
            // Each pair now starts with a fresh budget of 3. The first yields p?2 to p?4 and drops
            // p?5; the nested pair has exactly three and fits, so here too the bound is passed,
            // and logged, just once.
            EXPECT_EQ(drawn, (std::vector<std::u16string>{u"p?2", u"p?3", u"p?4", u"p?1?a", u"p?1?b", u"p?1?c"}));
        }
        std::size_t logged = 0;
        for (const std::u16string& comment : documentsLog->ClosedComments())
            logged += comment.find(u"past the first 3") != std::u16string::npos ? 1 : 0;
        EXPECT_EQ(logged, 1u);
        // The commands are released before the next round replaces the spool whose places they
        // hold.
        taken.clear();
    }
}

TEST_F(SpoolFileTest, RollbackDeletesTheNewFile)
{
    spool->AddCommand(MakeDelete(FILE_SOURCE, u"x", false));
    spool->Precommit();
    ASSERT_TRUE(Exists(NewFile()));
    spool->Rollback();
    EXPECT_FALSE(Exists(NewFile()));
    // Nothing was ever committed, so rolling back leaves neither file behind.
    EXPECT_FALSE(Exists(ListFile()));
}

TEST_F(SpoolFileTest, PythonsZlibReadsTheFile)
{
    if (std::system("python3 -c 'import zlib' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    // With its source stopped, an add does not wait for a free place. Otherwise this single thread
    // would block, since nobody converts anything here.
    spool->StopSource(FILE_SOURCE); // more adds than places
    for (int i = 0; i < 50; ++i)
        spool->AddCommand(MakeAdd(FILE_SOURCE, u"doc" + std::u16string(1, char16_t(u'A' + i))));
    spool->Stop();
    spool->Precommit();
    const std::string decompressed = directory.File("decompressed");
    const std::string command = "python3 -c 'import sys,zlib; open(sys.argv[2],\"wb\").write(zlib.decompress("
                                "open(sys.argv[1],\"rb\").read()))' " +
                                NewFile() + " " + decompressed;
    // Python's zlib.decompress raises an error on an incomplete or damaged stream, which ends the
    // command with a non-zero status.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(decompressed), Decompress(ReadFile(NewFile())));
    EXPECT_EQ(ReadFile(decompressed).substr(0, 4), Vorsk::Testing::Bytes({0x7B, 0xCA, 0x31, 0x01}));
}

} // namespace
} // namespace Tolvan
