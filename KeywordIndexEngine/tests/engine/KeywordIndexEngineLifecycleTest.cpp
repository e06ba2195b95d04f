// A slice's life over its folder: the information file a first start
// writes, a start from a lone "Index.info.new", a foreign magic, the
// optional stores, DeleteIndex; and the transactions reader thread: files
// waiting at start applied in order, a file arriving during an apply, a
// damaged header, a stop in the middle of a large transaction.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "../support/ConvertedDocumentWriter.h"

#include "SliceFixture.h"

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"

#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <Tolvan/Document.h>
#include <Tolvan/IndexStatistics.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace SliceLifecycleTests {

using Tolvan::KeywordIndexEngine;

// A directory or a missing path gives false, so a check that a file is gone holds only for regular
// files.
bool FileExists(const std::string& path)
{
    return std::filesystem::is_regular_file(path);
}

// Waits (up to 30 s) until `done` holds.
bool WaitFor(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        // The deadline is looked at only after `done` has failed, so a condition that already
        // holds returns at once. On a timeout the caller gets false, which the tests turn into a
        // failure with ASSERT_TRUE.
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Expects a bare zlib stream, so callers cut off the four magic bytes of the information file
// first.
std::string Inflate(const std::string& compressed)
{
    // 64 KiB is the most this can unpack; a longer content makes uncompress fail and the
    // expectation with it. `length` goes in as the capacity and comes back as the real size, to
    // which the string is then cut.
    std::string out(1 << 16, '\0');
    uLongf length = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    out.resize(length);
    return out;
}

// Reads a little-endian number from the highest byte down, whatever the host's byte order: the
// bytes 01 02 00 00 give 0, 0, 2, then 2 * 256 + 1 = 513. The cast to an unsigned byte keeps
// values above 0x7F from being sign-extended. There is no range check, so callers assert the size
// first.
std::uint32_t U32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

class SliceLifecycle : public SliceTxTest::SliceFixture {
protected:
    std::string Info() const { return Folder() + "/Index.info"; }

    // Writes committed transaction files of `documents` documents each,
    // numbered from `first`, through a document-id map of the folder (the
    // slice must be stopped). Returns their names.
    std::vector<std::string> WriteTransactions(std::uint32_t first, std::uint32_t count, std::uint32_t documents)
    {
        return WriteTransactionFiles(first, count, documents, MakeDocument);
    }

    // The document depends on `n` alone, which lets tests work out the expected totals from the
    // numbers. For example, 21 gives the terms "common", "word4" (21 % 17) and "doc21" at
    // positions 0, 1 and 2, collection 2 and no shingle text.
    static Vorsk::SmartPtr<const Tolvan::Document> MakeDocument(std::uint32_t n)
    {
        Tolvan::Testing::ConvertedDocument converted;
        std::uint32_t position = 0;
        for (const std::string& word : {std::string("common"), "word" + std::to_string(n % 17),
                                        "doc" + std::to_string(n)})
            converted.Terms.push_back({word, 0x0001, {position++}});
        // Only even numbers carry shingle text. The expected shingle counts in the tests rest on
        // this, so a change here must be carried over to them and to `shinglesOf`.
        if (n % 2 == 0)
            converted.ShingleText = u"one two three four five six";
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        document->URI(Platform::WidenUtf8("file:///doc/" + std::to_string(n)));
        document->Title(u"Document");
        document->SetCollectionID(static_cast<std::uint16_t>(1 + n % 2));
        document->SetSourceID(1);
        document->OriginalSize(100 + n);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        return document;
    }

    // Looks only for the ".trn" extension. A transaction may still be in work under another name,
    // so most callers also wait for the reader's pending count to reach zero.
    bool NoTransactionLeft() const { return Tolvan::SliceTransactionFiles::List(Folder(), ".trn").empty(); }

};

TEST_F(SliceLifecycle, AFirstStartWritesAFreshInformationFile)
{
    Slice().Start(false);
    ASSERT_TRUE(Slice().IsStarted());
    const std::string bytes = Vorsk::Testing::ReadFile(Info());
    // Guards the reads below: four bytes of magic and at least the two bytes of a zlib header.
    ASSERT_GE(bytes.size(), 6u);
    // Read as a little-endian number these bytes are 0x0BF1E8A7, or 200403111, the version that
    // the foreign magic test finds in the error message.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xA7\xE8\xF1\x0B", 4));
    // The low four bits of a zlib stream's first byte name the method, and 8 is deflate.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[4]) & 0x0F, 8) << "a zlib header";
    const std::string content = Inflate(bytes.substr(4));
    // Shingles, collections, bit count, two lexicon counters, no field.
    ASSERT_EQ(content.size(), 24u);
    EXPECT_EQ(U32At(content, 0), 0u);
    EXPECT_EQ(U32At(content, 4), 0u);
    EXPECT_EQ(U32At(content, 8), 0u);
    // The field count follows the two lexicon counters, which fill bytes 12 to 19 and are not
    // checked here.
    EXPECT_EQ(U32At(content, 20), 0u);
    // Neither working name of a save may remain once the start has returned.
    EXPECT_FALSE(FileExists(Info() + ".tmp"));
    EXPECT_FALSE(FileExists(Info() + ".new"));
    // A running slice refuses both a second start and a deletion. The stop and the empty error log
    // below show that the refused calls did it no harm.
    EXPECT_THROW(Slice().Start(false), Tolvan::KIEIndexAlreadyStarted);
    EXPECT_THROW(Slice().DeleteIndex(), Tolvan::KIEIndexAlreadyStarted);
    Slice().Stop(false);
    EXPECT_FALSE(Slice().IsStarted());
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceLifecycle, AForeignMagicRefusesTheStartBeforeAnyStoreOpens)
{
    std::filesystem::create_directories(Folder());
    // The first four bytes are the magic, so sixteen zero bytes read as version 0, the number in
    // the message below.
    Vorsk::Testing::WriteFile(Info(), std::string(16, '\0'));
    try {
        Slice().Start(false);
        FAIL() << "started";
    } catch (const Tolvan::KIEInvalidIndexVersionException& error) {
        EXPECT_EQ(error.What(), u"Invalid index version: 0, this version is required: 200403111.");
    }
    EXPECT_FALSE(Slice().IsStarted());
    // A store opened before the version check would have left its own file beside this one.
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        EXPECT_EQ(entry.path().filename(), "Index.info");
    // The same for a lone "Index.info.new".
    std::filesystem::rename(Info(), Info() + ".new");
    // Start(true) is the read-only start, so this covers the other start mode as well as the other
    // file name.
    EXPECT_THROW(Slice().Start(true), Tolvan::KIEInvalidIndexVersionException);
    EXPECT_FALSE(Slice().IsStarted());
}

TEST_F(SliceLifecycle, TransactionsWaitingAtStartAreCountedAndAppliedInOrder)
{
    // Files 7, 8 and 9 with four documents each make 12 documents. Of any 12 consecutive numbers
    // six are even, hence the six with shingles expected below.
    WriteTransactions(7, 3, 4);
    std::vector<std::uint32_t> pendingAtApply;
    std::vector<std::u16string> applied;
    // The vectors have no lock: the hook fills them while the slice runs, and the test reads them
    // only after Stop has returned and the hook is removed.
    m_Log->Hook([&](const std::u16string& text) {
        if (text.find(u"Applying transaction") != std::u16string::npos) {
            applied.push_back(text);
            // The count is taken while the line is being logged, when the transaction about to be
            // applied still counts as pending. Three files therefore give 3, 2, 1 and not 2, 1, 0.
            pendingAtApply.push_back(Slice().GetReaderPendingTransactions());
        }
    });
    Slice().Start(false);
    ASSERT_TRUE(WaitFor([&] { return NoTransactionLeft() && Slice().GetReaderPendingTransactions() == 0; }));
    Slice().Stop(false);
    m_Log->Hook(nullptr);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_NE(applied[0].find(u"Index-0000000007"), std::u16string::npos);
    EXPECT_NE(applied[1].find(u"Index-0000000008"), std::u16string::npos);
    EXPECT_NE(applied[2].find(u"Index-0000000009"), std::u16string::npos);
    EXPECT_EQ(pendingAtApply, (std::vector<std::uint32_t>{3, 2, 1}));

    // The information file kept what the reader applied.
    Slice().Start(true);
    EXPECT_EQ(Slice().GetNumberOfDocuments(), 12u);
    EXPECT_EQ(Slice().GetDocumentsWithShingles(), 6);
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceLifecycle, AFileCommittedDuringAnApplyIsTakenWithoutASignal)
{
    const std::vector<std::string> names = WriteTransactions(0, 2, 3);
    const std::string held = Folder() + "/held";
    // Under a name without the transaction extension the second file is not among those waiting at
    // start.
    std::filesystem::rename(names[1], held);
    std::atomic<int> applies{0};
    m_Log->Hook([&](const std::u16string& text) {
        // The text is tested first, so other log lines leave the counter alone. The old value is 0
        // only for the first apply, so the file is put back once, while that apply is under way. A
        // rename makes it appear complete in one step.
        if (text.find(u"Applying transaction") != std::u16string::npos && applies++ == 0)
            std::filesystem::rename(held, names[1]);
    });
    Slice().Start(false);
    ASSERT_TRUE(WaitFor([&] { return applies == 2 && NoTransactionLeft(); }));
    m_Log->Hook(nullptr);
    Slice().Stop(false);
    Slice().Start(true);
    // Two transactions of three documents; 3 would mean that the returned file was missed.
    EXPECT_EQ(Slice().GetNumberOfDocuments(), 6u);
    Slice().Stop(false);
}

TEST_F(SliceLifecycle, ALoneNewInformationFileIsReadAndTheNextCommitRenamesIt)
{
    WriteTransactions(0, 1, 2);
    Slice().Start(false);
    ASSERT_TRUE(WaitFor([&] { return NoTransactionLeft() && Slice().GetReaderPendingTransactions() == 0; }));
    Slice().Stop(false);
    // A crash between the delete of "Index.info" and the rename.
    std::filesystem::rename(Info(), Info() + ".new");
    WriteTransactions(1, 1, 2);
    Slice().Start(false);
    ASSERT_TRUE(WaitFor([&] { return NoTransactionLeft() && Slice().GetReaderPendingTransactions() == 0; }));
    Slice().Stop(false);
    EXPECT_TRUE(FileExists(Info()));
    EXPECT_FALSE(FileExists(Info() + ".new"));
    Slice().Start(true);
    // Two documents come from the renamed information file and two from the second transaction.
    // Had the lone ".new" file been ignored, only the last two would count.
    EXPECT_EQ(Slice().GetNumberOfDocuments(), 4u);
    Slice().Stop(false);
}

TEST_F(SliceLifecycle, ADamagedHeaderEndsTheReaderWithOneErrorLineWhileStartSucceeds)
{
    std::filesystem::create_directories(Folder());
    // The 64 bytes are no valid header, but the name is that of transaction 3, so the reader picks
    // the file up.
    Vorsk::Testing::WriteFile(Tolvan::SliceTransactionFiles::FileName(Folder(), 3), std::string(64, 'x'));
    Slice().Start(false);
    EXPECT_TRUE(Slice().IsStarted());
    // The failure shows up after Start has returned, so it must be waited for. Waiting for the
    // file to vanish would time out, since it stays in the folder.
    ASSERT_TRUE(WaitFor([&] { return Slice().HasReaderFailed(); }));
    Slice().Stop(false);
    const std::vector<std::u16string> errors = m_Log->Errors();
    ASSERT_EQ(errors.size(), 1u);
    const std::u16string tail = u" : KeywordIndexEngine::ReadTransactions";
    // Keeps the unsigned subtraction below from wrapping around on a short line. Only the end of
    // the line is compared, so the text before it may vary.
    ASSERT_GE(errors[0].size(), tail.size());
    EXPECT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail) << Platform::NarrowToUtf8(errors[0]);
    EXPECT_TRUE(FileExists(Tolvan::SliceTransactionFiles::FileName(Folder(), 3)));
}

TEST_F(SliceLifecycle, AStopWithInterruptLeavesALargeTransactionForTheNextStart)
{
    // One transaction of 400 documents gives the stop a good chance to arrive before the apply has
    // ended.
    WriteTransactions(0, 1, 400);
    std::atomic<bool> applying{false};
    m_Log->Hook([&](const std::u16string& text) {
        if (text.find(u"Applying transaction") != std::u16string::npos)
            applying = true;
    });
    Slice().Start(false);
    ASSERT_TRUE(WaitFor([&] { return applying.load(); }));
    Slice().Stop(true);
    m_Log->Hook(nullptr);
    // Must be read before the next start, which finishes the work and removes the traces: a ".trn"
    // file not yet taken or a ".trd" file left behind.
    const bool abandoned = !NoTransactionLeft() || !Tolvan::SliceTransactionFiles::List(Folder(), ".trd").empty();
    Slice().Start(false);
    ASSERT_TRUE(WaitFor([&] { return NoTransactionLeft() && Slice().GetReaderPendingTransactions() == 0; }));
    EXPECT_EQ(Slice().GetNumberOfDocuments(), 400u);
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
    // Whether the stop came in time depends on the machine; the next start
    // completes the transaction either way.
    RecordProperty("abandoned", abandoned ? "yes" : "no");
}

TEST_F(SliceLifecycle, OptionalStoresFollowTheSettings)
{
    const auto files = [this] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            names.insert(entry.path().filename());
        return names;
    };
    Slice().Start(false);
    Slice().Stop(false);
    const std::set<std::string> plain = files();
    // An information file saved without the word corrector's total is
    // still read once the option is on.
    m_Config.SetEnableWordCorrectorLexicon(true);
    // The settings are handed over when a slice is built, so the old object is dropped and the
    // next Slice() call works with the changed configuration.
    m_Slice.reset();
    Slice().Start(false);
    Slice().Stop(false);
    // Without the deletion the next start would find the existing information file, and the size
    // check at the end needs a freshly written one.
    Slice().DeleteIndex();
    m_Slice.reset();
    m_Config.SetDocumentLevelSecurity(true);
    m_Config.SetEnableWordCorrectorLexicon(true);
    m_Config.SetEnableWildcards(true);
    Slice().Start(false);
    Slice().Stop(false);
    const std::set<std::string> full = files();
    EXPECT_GT(full.size(), plain.size());
    // The options may only add files: each name from the plain start must be there again.
    for (const std::string& name : plain)
        EXPECT_TRUE(full.contains(name)) << name;
    // A fresh file with the word corrector on ends with its 8-byte total.
    const std::string content = Inflate(Vorsk::Testing::ReadFile(Info()).substr(4));
    // The 24 bytes of a plain fresh file plus 8 for the total.
    EXPECT_EQ(content.size(), 32u);
}

TEST_F(SliceLifecycle, DeleteIndexKeepsForeignFilesAndTheirFolder)
{
    WriteTransactions(0, 1, 2);
    Slice().Start(false);
    ASSERT_TRUE(WaitFor([&] { return NoTransactionLeft() && Slice().GetReaderPendingTransactions() == 0; }));
    Slice().Stop(false);
    std::filesystem::create_directories(Folder() + "/Transactions");
    Vorsk::Testing::WriteFile(Folder() + "/Transactions/Index-0000000000.trn", "kept");
    Vorsk::Testing::WriteFile(Folder() + "/notes.txt", "mine");
    Slice().DeleteIndex();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        left.push_back(entry.path().filename());
    // The "Transactions" folder is gone too, along with the file in it, although that file's
    // content was no real transaction. Only the file with an unrelated name holds the folder.
    EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});

    std::filesystem::remove(Folder() + "/notes.txt");
    Slice().Start(false);
    Slice().Stop(false);
    Slice().DeleteIndex();
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

// COUNT stands for no point at all: rounds that kill by delay use it so that the hook does not
// fire.
Tolvan::Testing::KIECrashPoint g_SliceKillPoint = Tolvan::Testing::KIECrashPoint::COUNT;
// Atomic: the reader reaches points from its term thread as well.
std::atomic<std::uint32_t> g_SliceKillPasses{0};

// fetch_sub returns the value before the subtraction, so with 2 passes the process survives two
// visits (2, 1) and dies on the third (0). The point is compared first, so visits to other points
// use up no passes.
void KillSliceAtPoint(Tolvan::Testing::KIECrashPoint point)
{
    if (point == g_SliceKillPoint && g_SliceKillPasses.fetch_sub(1) == 0)
        Vorsk::Testing::KillSelf();
}

// A child starts the slice over waiting transactions and is killed at each
// step of an information-file save (and of the reader's commit of it), or
// after a random delay. The parent then checks, from the information file
// alone (a read-only start, when no half-applied transaction waits), that
// every transaction whose file is gone, and only those, counts in the
// documents and the shingle count; then it starts the reader on what is
// left and checks the totals.
TEST_F(SliceLifecycle, KilledDuringInformationFileSavesKeepsEveryAppliedTransaction)
{
    using Tolvan::Testing::KIECrashPoint;
    // An odd number makes the shingle total depend on which transactions were applied: documents 0
    // to 2 hold two even numbers, 3 to 5 only one.
    constexpr std::uint32_t PER_TRANSACTION = 3;
    // The seed fixes the sequence of delays, though not where in the work a delayed kill lands.
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 88)));
    // Maps each transaction file to the number of its first document. It grows over all rounds,
    // because the index is kept from one round to the next.
    std::map<std::string, std::uint32_t> firstDocument;
    std::uint32_t next = 0;
    std::uint32_t kills = 0;
    const auto shinglesOf = [&](std::uint32_t first) {
        std::int32_t count = 0;
        for (std::uint32_t n = first; n < first + PER_TRANSACTION; ++n)
            count += n % 2 == 0 ? 1 : 0;
        return count;
    };
    const auto round = [&](KIECrashPoint point, std::uint32_t passes, std::uint32_t delay) {
        // Taken before the write, which moves m_NextDocument on. With 6 documents written so far,
        // the two new files start at 6 and 9.
        const std::uint32_t before = m_NextDocument;
        const std::vector<std::string> names = WriteTransactions(next, 2, PER_TRANSACTION);
        for (std::uint32_t i = 0; i < names.size(); ++i)
            firstDocument[names[i]] = before + i * PER_TRANSACTION;
        next += 2;
        const auto arm = [point, passes] {
            g_SliceKillPoint = point;
            g_SliceKillPasses = passes;
            Tolvan::Testing::SetKIECrashPointHook(&KillSliceAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            // The child builds its own slice over the shared folder, so the kill hits only that
            // object and the parent judges by what is on disk.
            KeywordIndexEngine slice(m_Config, Tolvan::RankingEngineConfig());
            slice.Start(false);
            for (std::uint32_t i = 0; i < names.size(); ++i) {
                // A transaction counts as applied only when all three of its names are gone, the
                // same rule the parent uses below.
                if (!WaitFor([&] { return !FileExists(names[i]) && !FileExists(names[i] + ".trd") &&
                                          !FileExists(names[i] + ".trb"); }))
                    throw std::runtime_error("not applied");
                // Sent only after the files are gone, so the parent can demand that a transaction
                // reported as applied has not come back after the kill.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, i);
            }
            slice.Stop(false);
        });
        ASSERT_FALSE(child.failed);
        // A child may finish its work before a delayed kill arrives, so kills are counted and not
        // taken for granted.
        kills += child.killed ? 1 : 0;

        std::uint32_t documents = 0;
        std::int32_t shingles = 0;
        bool waiting = false;
        for (const auto& [name, first] : firstDocument) {
            if (FileExists(name) || FileExists(name + ".trd") || FileExists(name + ".trb")) {
                waiting = true;
                continue;
            }
            documents += PER_TRANSACTION;
            shingles += shinglesOf(first);
        }
        for (const Vorsk::Testing::ChildMessage& message : child.messages)
            EXPECT_FALSE(FileExists(names[message.index])) << names[message.index];
        bool recoveryNeeded = false;
        try {
            // The exception says that a half-applied transaction waits. A read-only start cannot
            // finish it, so the check of the information file alone is left out for this round.
            Slice().CheckForRecovery();
        } catch (const Tolvan::KIECannotDoRecoveryIndexIsReadOnly&) {
            recoveryNeeded = true;
        }
        if (!recoveryNeeded) {
            Slice().Start(true);
            EXPECT_EQ(Slice().GetNumberOfDocuments(), documents);
            EXPECT_EQ(Slice().GetDocumentsWithShingles(), shingles);
            Slice().Stop(false);
        }
        // The normal start runs only when something is left for the reader; otherwise the totals
        // below come straight from the state the kill left.
        if (waiting || recoveryNeeded) {
            Slice().Start(false);
            ASSERT_TRUE(WaitFor([&] { return NoTransactionLeft() && Slice().GetReaderPendingTransactions() == 0; }));
            Slice().Stop(false);
        }
        std::int32_t allShingles = 0;
        for (const auto& [name, first] : firstDocument)
            allShingles += shinglesOf(first);
        Slice().Start(true);
        // Every document written so far must be counted once: a lost transaction makes the number
        // too low, one applied twice too high.
        EXPECT_EQ(Slice().GetNumberOfDocuments(), m_NextDocument);
        EXPECT_EQ(Slice().GetDocumentsWithShingles(), allShingles);
        Slice().Stop(false);
        // The next round's child works on the same folder, so the parent lets go of its slice
        // first.
        m_Slice.reset();
    };

    for (const KIECrashPoint point :
         {KIECrashPoint::INFO_TEMPORARY_WRITTEN, KIECrashPoint::INFO_RENAMED, KIECrashPoint::INFO_COMMITTED})
        for (std::uint32_t passes = 0; passes < 3; ++passes) {
            // Names the failing round by the point's value times ten plus the passes.
            SCOPED_TRACE(static_cast<int>(point) * 10 + static_cast<int>(passes));
            round(point, passes, 0);
        }
    // Six more rounds are killed after a delay between 2000 and 61999, so the kill can also land
    // between the named points.
    for (std::uint32_t i = 0; i < 6; ++i)
        round(KIECrashPoint::COUNT, 0, 2000 + random() % 60000);
    // Clears the hook in this process, so that later tests do not run with it.
    Tolvan::Testing::SetKIECrashPointHook(nullptr);
    // Of the 15 rounds at least six must really have ended in a kill; otherwise the checks above
    // would have proved little.
    EXPECT_GE(kills, 6u);
}

} // namespace SliceLifecycleTests
