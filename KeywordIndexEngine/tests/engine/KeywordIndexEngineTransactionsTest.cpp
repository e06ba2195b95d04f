// A slice's document transactions and loads: refusals, the numbering of
// transaction files, commits that make documents loadable and deletions
// that hold, document-level access on loads, summaries for queries that do
// not parse, Flush over a reader that has ended, did-you-mean and wildcard
// expansion.

#include "SliceTransactionTestSupport.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace SliceTxTest {

using Tolvan::KeywordIndexEngine;

class SliceTransactions : public testing::Test {
protected:
    // The slice is not built here but on the first call of Slice(), which leaves a test time to
    // change m_Config.
    SliceTransactions() : m_Log(new SliceTxLog()), m_Config(SliceTxConfig(Folder())) {}
    ~SliceTransactions() override { m_Slice.reset(); }

    std::string Folder() const { return m_Scratch.File("slice"); }

    // Builds the slice on first use, initialized but not started. Resetting m_Slice and calling
    // this again gives a new object over the same folder, with the settings m_Config has by then;
    // a test that changes settings midway must do so in that order.
    KeywordIndexEngine& Slice()
    {
        if (!m_Slice) {
            m_Slice = std::make_unique<KeywordIndexEngine>(m_Config, Tolvan::RankingEngineConfig());
            m_Slice->Initialize(m_Log.Get());
            m_Slice->AddSupportedCollection(1);
        }
        return *m_Slice;
    }

    // Adds documents `first` to `first + count - 1` (container ids 1000 +
    // n) in one transaction, commits it and waits until it is applied.
    void AddCommitted(std::uint32_t first, std::uint32_t count, const std::vector<std::string>& extra = {},
                      const std::u16string& reader = std::u16string())
    {
        // Document n gets container id 1000 + n, so the two numbers can't be confused:
        // AddCommitted(1, 3) gives ids 1001 to 1003.
        for (std::uint32_t n = first; n < first + count; ++n)
            Slice().AddDocument(SliceTxDocument(n, extra, reader), 1000 + n);
        Slice().PreCommit();
        Slice().Commit();
        // Commit alone doesn't make the documents' stored form readable; the reader applies the
        // transaction on its own thread, and Flush waits for it.
        Slice().Flush();
    }

    // Lists the transaction files directly in the slice folder. The iterator doesn't descend, so
    // files kept in the "Transactions" subfolder don't appear, and an empty result means that
    // nothing is open or waiting.
    std::vector<std::string> FolderFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            if (entry.path().filename().string().starts_with("Index-"))
                names.push_back(entry.path().filename());
        // Directory iteration has no defined order, so the names are sorted before tests compare
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives an empty string when the load returns null, so an unknown, deleted or forbidden
    // document all compare equal to u"". With `isSliceID` the id is the slice's own dense number
    // and not the container's.
    std::u16string LoadedAddress(std::uint32_t id, const KeywordIndexEngine::Identities& identities = {},
                                 bool isSliceID = false)
    {
        const Vorsk::SmartPtrToConst<Tolvan::IndexedDocument> document = Slice().LoadDocument(id, identities, isSliceID);
        return document ? Platform::WidenUtf8(document->GetURI()) : std::u16string();
    }

    // The order of these members matters. Folder() is called while m_Config is being initialized
    // and reads m_Scratch, which must therefore be declared earlier; m_Slice comes last because it
    // works with the log and the folder.
    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<SliceTxLog> m_Log;
    Tolvan::KeywordIndexEngineConfig m_Config;
    std::unique_ptr<KeywordIndexEngine> m_Slice;
};

TEST_F(SliceTransactions, RefusalsComeBeforeAnyFileIsWritten)
{
    const auto document = SliceTxDocument(1);
    // The slice is initialized but not started, so each of these calls must throw. The log check
    // at the end counts on their number and order.
    EXPECT_THROW(Slice().AddDocument(document, 1), Tolvan::KIEIndexNotStarted);
    EXPECT_THROW(Slice().DeleteDocuments({{1, 1}}), Tolvan::KIEIndexNotStarted);
    EXPECT_THROW(Slice().PreCommit(), Tolvan::KIEIndexNotStarted);
    EXPECT_THROW(Slice().Commit(), Tolvan::KIEIndexNotStarted);
    EXPECT_THROW(Slice().Flush(), Tolvan::KIEIndexNotStarted);
    EXPECT_THROW(Slice().LoadDocument(1, {}, false), Tolvan::KIEIndexNotStarted);
    EXPECT_THROW(Slice().RemoveSupportedCollection(9), Tolvan::KIEInvalidCollectionID);

    Slice().Start(false);
    // Recovery is allowed only on a slice that is not started, which is why other tests call it
    // between Stop and Start.
    EXPECT_THROW(Slice().DoRecovery(true), Tolvan::KIEIndexAlreadyStarted);
    const auto foreign = SliceTxDocument(2);
    // Only collection 1 was added to the slice, so 7 must be refused.
    foreign->SetCollectionID(7);
    try {
        Slice().AddDocument(foreign, 2);
        FAIL() << "accepted";
    } catch (const Tolvan::KIEInvalidCollectionID& error) {
        EXPECT_EQ(error.What(), u"This collection (id: 7) is not supported by the keyword index engine.");
    }
    // A document the crawler did not convert is dropped without error.
    const auto unconverted = SliceTxDocument(3);
    unconverted->State(Tolvan::Document::NOT_PROCESSED);
    Slice().AddDocument(unconverted, 3);
    // A refused or dropped document must not open a transaction file. The message after the check
    // is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(FolderFiles().empty()) << FolderFiles().front();
    // A commit without changes only wakes the reader.
    Slice().PreCommit();
    Slice().Commit();
    Slice().Flush();
    EXPECT_TRUE(FolderFiles().empty());
    Slice().Stop(false);

    // Start(true) opens the slice read-only: changes and Flush are refused with an exception of
    // their own.
    Slice().Start(true);
    EXPECT_THROW(Slice().AddDocument(document, 1), Tolvan::KIEIndexReadOnly);
    EXPECT_THROW(Slice().DeleteDocuments({{1, 1}}), Tolvan::KIEIndexReadOnly);
    EXPECT_THROW(Slice().Flush(), Tolvan::KIEIndexReadOnly);
    Slice().Stop(false);
    // Every refusal of an operation with a log context wrote one line.
    const std::vector<std::u16string> errors = m_Log->Errors();
    // Seven refusals before the start, one for the recovery, one for the foreign collection and
    // three in read-only mode make 12. The foreign document is the ninth, hence index 8.
    ASSERT_EQ(errors.size(), 12u);
    EXPECT_EQ(errors[8], u"This collection (id: 7) is not supported by the keyword index engine. : "
                         u"KeywordIndexEngine::AddDocument");
}

TEST_F(SliceTransactions, ADocumentArrivingWhileTheSliceStopsIsDropped)
{
    Slice().Start(false);
    // The reader is held inside its apply, so a Stop waits for it with the
    // slice still started.
    std::promise<void> applying;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Only the first matching log line may block. A second one would call set_value again on the
    // same promise, which throws.
    std::atomic<bool> held{false};
    m_Log->Hook([&](const std::u16string& text) {
        if (text.find(u"Applying transaction") != std::u16string::npos && !held.exchange(true)) {
            applying.set_value();
            released.wait();
        }
    });
    Slice().AddDocument(SliceTxDocument(1), 1001);
    Slice().PreCommit();
    Slice().Commit();
    // Stop must not begin before the reader is inside its apply, or it would have nothing to wait
    // for.
    applying.get_future().wait();
    std::thread stopping([&] { Slice().Stop(false); });
    // Stop gives no signal that it has begun waiting, so the test allows it 200 ms before it sends
    // the second document.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Slice().AddDocument(SliceTxDocument(2), 1002);
    for (const std::string& name : FolderFiles())
        EXPECT_FALSE(name.ends_with(".ttp")) << name << ": a transaction was opened";
    // The release has to come before the join: Stop waits for the reader, and the reader waits for
    // this promise, so the other order would hang.
    release.set_value();
    stopping.join();
    // The hook refers to locals of this test, so it is taken off before the slice starts again.
    m_Log->Hook(nullptr);
    Slice().Start(false);
    // Flushing after the restart shows that document 2 was really dropped and is not just waiting
    // to be applied.
    Slice().Flush();
    EXPECT_EQ(LoadedAddress(1001), SliceTxAddress(1));
    EXPECT_EQ(LoadedAddress(1002), u"");
    Slice().Stop(false);
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceTransactions, TransactionsAreNumberedFromZeroAndPastEveryKeptFile)
{
    Slice().Start(false);
    Slice().AddDocument(SliceTxDocument(1), 1001);
    // The first change opens the file as ".ttp", PreCommit renames it to ".trc", and once it is
    // committed and applied it has left the folder.
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Index-0000000000.trn.ttp"});
    Slice().PreCommit();
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Index-0000000000.trn.trc"});
    Slice().Commit();
    Slice().Flush();
    EXPECT_TRUE(FolderFiles().empty());
    Slice().AddDocument(SliceTxDocument(2), 1002);
    // The folder is empty again, yet the number goes on from 0 to 1: numbers are not reused once
    // their file is gone.
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Index-0000000001.trn.ttp"});
    Slice().PreCommit();
    Slice().Commit();
    Slice().Flush();
    Slice().Stop(false);

    // A fresh slice object looks at the folder and its kept files.
    m_Slice.reset();
    Slice().Start(false);
    std::filesystem::create_directories(Folder() + "/Transactions");
    // Both files are put in place after Start and still count, so the next number is found when a
    // transaction opens. The highest is 43, in the subfolder, against 41 in the slice folder,
    // which gives 44.
    Vorsk::Testing::WriteFile(Folder() + "/Transactions/Index-0000000043.trn", "kept");
    Vorsk::Testing::WriteFile(Folder() + "/Index-0000000041.trd", "applying");
    // A deletion opens a transaction just as an addition does.
    Slice().DeleteDocuments({{1001, 1}});
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/Index-0000000044.trn.ttp"));
    Slice().Stop(false);
}

TEST_F(SliceTransactions, CommittedDocumentsLoadAndCommittedDeletionsHold)
{
    Slice().Start(false);
    AddCommitted(1, 3);
    EXPECT_EQ(LoadedAddress(1001), SliceTxAddress(1));
    EXPECT_EQ(LoadedAddress(1003), SliceTxAddress(3));
    EXPECT_EQ(LoadedAddress(4242), u"") << "a container id the slice does not hold";
    EXPECT_EQ(LoadedAddress(0xFFFFFF, {}, true), u"");
    // Slice ids are dense from 0.
    EXPECT_EQ(LoadedAddress(0, {}, true), SliceTxAddress(1));

    // A deleted document leaves the id map at once, but its stored form
    // stays until the transaction is applied; an open transaction survives
    // a flush.
    Slice().DeleteDocuments({{1002, 1}, {9999, 1}});
    Slice().Flush();
    EXPECT_EQ(LoadedAddress(1002), u"");
    // Slice ids start at 0, so id 1 is the second document, the one with container id 1002.
    EXPECT_EQ(LoadedAddress(1, {}, true), SliceTxAddress(2));
    Slice().PreCommit();
    Slice().Commit();
    Slice().Flush();
    EXPECT_EQ(LoadedAddress(1, {}, true), u"");
    EXPECT_EQ(LoadedAddress(1001), SliceTxAddress(1));
    // Three documents were added and one deletion was applied, which leaves two.
    EXPECT_EQ(Slice().GetNumberOfDocuments(), 2u);

    // An open transaction is dropped by Stop.
    Slice().AddDocument(SliceTxDocument(4), 1004);
    Slice().Stop(false);
    // Rolls back what Stop left, so that document 1004 can't come back with the next start.
    Slice().DoRecovery(false);
    Slice().Start(false);
    Slice().Flush();
    EXPECT_EQ(LoadedAddress(1004), u"");
    EXPECT_EQ(LoadedAddress(1003), SliceTxAddress(3));
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceTransactions, APreCommittedTransactionIsCompletedOrRolledBackByRecovery)
{
    for (const bool direction : {false, true}) {
        SCOPED_TRACE(direction);
        // The old object is released before its folder is removed, so each direction starts from
        // an empty slice.
        m_Slice.reset();
        std::filesystem::remove_all(Folder());
        Slice().Start(false);
        AddCommitted(1, 1);
        Slice().AddDocument(SliceTxDocument(2), 1002);
        // The transaction holds an addition and a deletion, so both must go the same way: forward
        // gives 1002 without 1001, back gives 1001 without 1002.
        Slice().DeleteDocuments({{1001, 1}});
        Slice().PreCommit();
        // The process ends here: Stop drops the writer, the ".trc" stays.
        Slice().Stop(false);
        Slice().DoRecovery(direction);
        Slice().Start(false);
        Slice().Flush();
        EXPECT_EQ(LoadedAddress(1002), direction ? SliceTxAddress(2) : u"");
        EXPECT_EQ(LoadedAddress(1001), direction ? u"" : SliceTxAddress(1));
        // The next transaction takes a new number and works.
        AddCommitted(3, 1);
        EXPECT_EQ(LoadedAddress(1003), SliceTxAddress(3));
        Slice().Stop(false);
    }
}

TEST_F(SliceTransactions, LoadsFollowDocumentLevelSecurity)
{
    // Set before the first call of Slice(), which passes the configuration to the engine.
    m_Config.SetDocumentLevelSecurity(true);
    Slice().Start(false);
    AddCommitted(1, 1, {}, u"readers");
    AddCommitted(2, 1, {}, u"others");
    const KeywordIndexEngine::Identities readers{VorskSecurity::NetworkID(u"readers", u"test")};
    const KeywordIndexEngine::Identities others{VorskSecurity::NetworkID(u"others", u"test")};
    EXPECT_EQ(LoadedAddress(1001, readers), SliceTxAddress(1));
    EXPECT_EQ(LoadedAddress(1001, others), u"");
    EXPECT_EQ(LoadedAddress(1002, others), SliceTxAddress(2));
    // A caller without identities gets nothing, and the result looks the same as for a document
    // that doesn't exist.
    EXPECT_EQ(LoadedAddress(1002, {}), u"");

    Tolvan::IndexedDocumentWeight forbidden;
    // The query word is in the document, but a caller without access must receive neither the
    // document nor a sentence of its text.
    Slice().LoadDocumentAndHighlights(1001, others, false, u"uniq1", false, forbidden);
    EXPECT_FALSE(forbidden.GetDocument());
    EXPECT_TRUE(forbidden.GetSentence().empty());
    Slice().Stop(false);
}

TEST_F(SliceTransactions, AQueryThatDoesNotParseStillGivesTheDocumentAndItsSummary)
{
    Slice().Start(false);
    AddCommitted(1, 2, {"alpha", "beta"});
    // One query that parses is followed by an open parenthesis and an open quote. The load must
    // give the same document and sentence whatever the parser makes of the query.
    for (const std::u16string query : {u"alpha", u"(alpha AND", u"\"beta", u""}) {
        SCOPED_TRACE(Platform::NarrowToUtf8(query));
        Tolvan::IndexedDocumentWeight loaded;
        Slice().LoadDocumentAndHighlights(1002, {}, false, query, false, loaded);
        ASSERT_TRUE(loaded.GetDocument());
        EXPECT_EQ(Platform::WidenUtf8(loaded.GetDocument()->GetURI()), SliceTxAddress(2));
        ASSERT_EQ(loaded.GetSentence().size(), 1u);
        EXPECT_EQ(loaded.GetSentence()[0].text, u"common uniq2 alpha beta.");
    }
    Tolvan::IndexedDocumentWeight missing;
    Slice().LoadDocumentAndHighlights(77, {}, false, u"alpha", false, missing);
    EXPECT_FALSE(missing.GetDocument());
    Slice().Stop(false);
    // A query that doesn't parse and an unknown id are ordinary input, so neither is logged as an
    // error.
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceTransactions, HighlightsAreThoseOfTheQueryWithinTheSlicesLimits)
{
    m_Config.SetEnableWildcards(true);
    // With a limit of one term, the wildcard checks below show which word is chosen and not just
    // that some word matches.
    m_Config.SetWildcardsNumberOfTerms(1);
    Slice().Start(false);
    AddCommitted(1, 2, {"alpha", "beta"});
    // The sentence is "common uniq2 alpha beta.".
    using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // Returns position and length pairs, counted in characters from the start of the sentence.
    // Without exactly one sentence the list is empty, so a missing summary fails the comparison
    // and doesn't read past the end.
    const auto highlights = [&](const std::u16string& query, bool useWildcards,
                                const KeywordIndexEngine::Identities& caller = {}) {
        Tolvan::IndexedDocumentWeight loaded;
        Slice().LoadDocumentAndHighlights(1002, caller, false, query, useWildcards, loaded);
        EXPECT_TRUE(loaded.GetDocument());
        Spans spans;
        if (loaded.GetSentence().size() == 1)
            for (const Tolvan::Highlight& highlight : loaded.GetSentence()[0].highlights)
                spans.emplace_back(highlight.position, highlight.length);
        return spans;
    };
    // "common " takes positions 0 to 6 and "uniq2 " 7 to 12, so alpha starts at 13 and beta at 19.
    EXPECT_EQ(highlights(u"alpha", false), (Spans{{13, 5}}));
    EXPECT_EQ(highlights(u"beta OR gamma", false), (Spans{{19, 4}}));
    // A phrase is a single span that includes the space: 5 + 1 + 4 = 10 characters.
    EXPECT_EQ(highlights(u"\"alpha beta\"", false), (Spans{{13, 10}}));
    EXPECT_EQ(highlights(u"gamma", false), Spans{});
    // A query that does not parse highlights the words read before the
    // error.
    EXPECT_EQ(highlights(u"beta AND (alpha OR", false), (Spans{{13, 5}, {19, 4}}));
    // One wildcard expansion at most: for root, "uniq1" (the first of the
    // slice's equally common words), which this document lacks; for
    // another caller it is chosen among the words of the document.
    EXPECT_EQ(highlights(u"uniq*", true, SliceTxRoot()), Spans{});
    EXPECT_EQ(highlights(u"uniq*", true), (Spans{{7, 5}}));
    // Just one word of the slice begins with "uniq2", so the limit has nothing to choose and both
    // callers get the same span.
    EXPECT_EQ(highlights(u"uniq2*", true), (Spans{{7, 5}}));
    EXPECT_EQ(highlights(u"uniq2*", true, SliceTxRoot()), (Spans{{7, 5}}));
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceTransactions, FlushReturnsAtOnceAndFailsOverAReaderThatHasEnded)
{
    Slice().Start(false);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        Slice().Flush();
    // Twenty flushes in under two seconds leave less than 100 ms for each on average, so a Flush
    // with nothing to apply can't be sitting out a long wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    Slice().Stop(false);

    // A committed file with a damaged header ends the reader at start.
    Vorsk::Testing::WriteFile(Tolvan::SliceTransactionFiles::FileName(Folder(), 5), std::string(64, 'x'));
    Slice().Start(false);
    const auto waited = std::chrono::steady_clock::now();
    // The reader fails on its own thread some time after Start has returned, so the test polls for
    // it, for 30 seconds at most.
    while (!Slice().HasReaderFailed() && std::chrono::steady_clock::now() - waited < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Slice().HasReaderFailed());
    // The message is checked as well as the type, so the exception is caught by hand; FAIL ends
    // the test if Flush returns normally.
    try {
        Slice().Flush();
        FAIL() << "flushed";
    } catch (const Tolvan::KIEException& error) {
        EXPECT_NE(error.What().find(u"transactions reader"), std::u16string::npos);
    }
    // The writer lock was left: changes go on, and wait for the next start.
    Slice().AddDocument(SliceTxDocument(1), 1001);
    Slice().PreCommit();
    Slice().Commit();
    // Stop must also return when the reader thread has already ended by itself.
    Slice().Stop(false);
}

TEST_F(SliceTransactions, DidYouMeanCorrectsFromTheSliceLexicon)
{
    Slice().Start(false);
    KeywordIndexEngine::QueryCorrections corrections;
    // The caller supplies the entry, and the engine writes its correction into it.
    corrections.push_back(new Tolvan::QueryCorrection());
    // The lexicon is off: the entry stays empty.
    Slice().PerformDidYouMean(u"elephnat", false, SliceTxRoot(), {}, corrections);
    EXPECT_TRUE(corrections.back()->CorrectedQuery().empty());
    Slice().Stop(false);
    m_Slice.reset();

    m_Config.SetEnableWordCorrectorLexicon(true);
    Slice().Start(false);
    // Each document is a transaction of its own, so the lexicon has to gather the words over three
    // commits.
    for (std::uint32_t n = 1; n <= 3; ++n)
        AddCommitted(n, 1, {"elephant", "giraffe", "oeuvre"});
    // Every query gets a new list, so a correction can't be left over from the one before. The
    // size check shows that the existing entry is filled and none is added.
    const auto corrected = [&](const std::u16string& query) {
        KeywordIndexEngine::QueryCorrections list;
        list.push_back(new Tolvan::QueryCorrection());
        Slice().PerformDidYouMean(query, false, SliceTxRoot(), {}, list);
        EXPECT_EQ(list.size(), 1u);
        return list.back()->CorrectedQuery();
    };
    EXPECT_EQ(corrected(u"elephnat"), u"elephant");
    // A syntax error still gets its correction attempt.
    EXPECT_EQ(corrected(u"(elephnat AND giraffe"), u"(elephant AND giraffe");
    // The text written back is the query as typed, ligatures spelled out.
    EXPECT_EQ(corrected(u"\u0153uvre elephnat"), u"oeuvre elephant");
    Slice().Stop(false);
    // Unlike wildcard expansion, which leaves its output alone on a slice that is not started,
    // correction throws.
    EXPECT_THROW(Slice().PerformDidYouMean(u"elephnat", false, SliceTxRoot(), {}, corrections),
                 Tolvan::KIEIndexNotStarted);
}

TEST_F(SliceTransactions, WildcardExpansionIsCutToTheConfiguredNumberOfTerms)
{
    // The word already in the list shows whether the call touched it. Without a started slice or a
    // lexicon for wildcards, the list must come back unchanged and no exception is thrown.
    std::vector<std::u16string> words{u"kept"};
    Slice().ExpandWildcardTerm(u"uniq*", SliceTxRoot(), {}, words);
    EXPECT_EQ(words, std::vector<std::u16string>{u"kept"}) << "not started";
    Slice().Start(false);
    Slice().ExpandWildcardTerm(u"uniq*", SliceTxRoot(), {}, words);
    EXPECT_EQ(words, std::vector<std::u16string>{u"kept"}) << "no rotated lexicon";
    Slice().Stop(false);
    m_Slice.reset();

    m_Config.SetEnableWildcards(true);
    m_Config.SetWildcardsNumberOfTerms(3);
    Slice().Start(false);
    AddCommitted(1, 5);
    // Old entries must be replaced and not added to. The slice holds uniq1 to uniq5, so five
    // candidates are cut to the limit of 3, and none of the nine old words remains.
    words.assign(9, u"old");
    Slice().ExpandWildcardTerm(u"uniq*", SliceTxRoot(), {}, words);
    ASSERT_EQ(words.size(), 3u);
    for (const std::u16string& word : words)
        EXPECT_TRUE(word.starts_with(u"uniq")) << Platform::NarrowToUtf8(word);
    // A longer output list is cut to the candidates.
    words.assign(9, u"old");
    // The single candidate is below the limit of 3, so the list shrinks from nine entries to one
    // and is not padded.
    Slice().ExpandWildcardTerm(u"uniq4*", SliceTxRoot(), {}, words);
    EXPECT_EQ(words, std::vector<std::u16string>{u"uniq4"});
    Slice().Stop(false);
}

} // namespace SliceTxTest
