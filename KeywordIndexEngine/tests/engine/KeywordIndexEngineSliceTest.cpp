// The slice object before it starts: its folder, the common refusals and
// their failure lines, a clean destruction; the failure-line convention
// itself; and the ranking source over a slice's real stores.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include "../../src/engine/OperationFailures.h"
#include "../../src/engine/SliceRankingSource.h"

#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace SliceObjectTests {

using Tolvan::KeywordIndexEngine;

// Records the closed one-line entries it is given.
class SliceTestLog : public Vorsk::LogCallInterface {
public:
    struct Line {
        std::u16string Text;
        Vorsk::LogEntryCallInterface::EntrySeverities Severity;
    };
    std::vector<Line> Lines;

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    // Only closed entries leave a line; added, changed or cancelled ones do not. The size of Lines
    // is therefore the number of finished log lines, which the tests compare exactly.
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        Lines.push_back({entry->GetComment(), entry->GetSeverity()});
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

Tolvan::KeywordIndexEngineConfig SliceConfig(const std::string& folder)
{
    // The same three numbers go into each configuration here, so slices in these tests differ by
    // their folder alone.
    Tolvan::KeywordIndexEngineConfig config(1, 2, 3);
    config.SetIndexFilesPath(Platform::WidenUtf8(folder));
    return config;
}

bool EndsWith(const std::u16string& text, const std::u16string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class SliceObject : public testing::Test {
protected:
    SliceObject() : m_Log(new SliceTestLog())
    {
        // The slice is built and given its log but not started, because the tests in this class
        // are about a slice in that state.
        m_Slice = std::make_unique<KeywordIndexEngine>(SliceConfig(Folder()), Tolvan::RankingEngineConfig());
        m_Slice->Initialize(m_Log.Get());
    }

    std::string Folder() const { return m_Scratch.File("a/b/slice"); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // slice goes while its log and its folder still exist.
    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<SliceTestLog> m_Log;
    std::unique_ptr<KeywordIndexEngine> m_Slice;
};

TEST_F(SliceObject, ANewSliceIsNotStartedAndItsFolderExists)
{
    EXPECT_TRUE(std::filesystem::is_directory(Folder()));
    EXPECT_FALSE(m_Slice->IsStarted());
    EXPECT_FALSE(m_Slice->IsReadOnly());
    EXPECT_EQ(m_Slice->GetDocumentsWithShingles(), 0);
    // The two document figures are refused before a start, whereas the shingle counter answers 0
    // and can be changed.
    EXPECT_THROW(m_Slice->GetCurrentDocumentID(), Tolvan::KIEIndexNotStarted);
    EXPECT_THROW(m_Slice->GetNumberOfDocuments(), Tolvan::KIEIndexNotStarted);
    m_Slice->AddDocumentContainingShingle();
    m_Slice->AddDocumentContainingShingle();
    m_Slice->DeleteDocumentContainingShingle();
    // Two additions and one deletion from 0 leave 1, with no start in between.
    EXPECT_EQ(m_Slice->GetDocumentsWithShingles(), 1);
}

TEST_F(SliceObject, EachRefusedCallWritesExactlyOneErrorLineEndingInItsContext)
{
    const Tolvan::KeywordIndexEngineCallInterface::Identities identities;
    // Wrapping each operation in a function without arguments lets calls with quite different
    // signatures share one table and one check.
    struct Case {
        const char16_t* Context;
        std::function<void()> Call;
    };
    const std::vector<Case> cases = {
        {u" : KeywordIndexEngine::PreCommit", [&] { m_Slice->PreCommit(); }},
        {u" : KeywordIndexEngine::Commit", [&] { m_Slice->Commit(); }},
        {u" : KeywordIndexEngine::AddDocument",
         [&] { m_Slice->AddDocument(Tolvan::DocumentConstPtr(new Tolvan::Document()), 7); }},
        {u" : KeywordIndexEngine::DeleteDocuments", [&] { m_Slice->DeleteDocuments({{7, 1}}); }},
        {u" : KeywordIndexEngine::Flush", [&] { m_Slice->Flush(); }},
        {u" : KeywordIndexEngine::LoadDocument", [&] { m_Slice->LoadDocument(7, identities, false); }},
        {u" : KeywordIndexEngine::LoadDocumentAndHighlights",
         [&] {
             Tolvan::IndexedDocumentWeight result;
             m_Slice->LoadDocumentAndHighlights(7, identities, true, u"word", false, result);
         }},
        {u" : KeywordIndexEngine::PerformQuery",
         [&] {
             // PerformQuery hands back its answers through reference parameters, so the lambda
             // needs a variable for each. None is read, since the call has to throw.
             std::vector<Tolvan::IndexedDocumentWeight> results;
             std::uint32_t total = 0, filtered = 0;
             double seconds = 0;
             std::vector<std::u16string> ignored;
             KeywordIndexEngine::QueryCorrections corrections;
             Tolvan::QueryException error;
             bool optimized = false;
             m_Slice->PerformQuery(u"word", u"", identities, {}, results, 0, 10, 0, false, false,
                                   Tolvan::SORT_BY_RELEVANCE, u"", false, total, filtered, seconds, ignored,
                                   corrections, error, optimized);
         }},
        {u" : KeywordIndexEngine::Shrink", [&] { m_Slice->Shrink({}, {}); }},
    };
    // The cases run one after another on the same slice, so a refused call must also leave it able
    // to refuse the next one in the same way.
    for (const Case& c : cases) {
        // Without this the second case would find two lines and fail the count of one.
        m_Log->Lines.clear();
        try {
            c.Call();
            ADD_FAILURE() << "accepted on a slice that is not started";
        } catch (const Tolvan::KIEIndexNotStarted& refusal) {
            // The refusal carries no text of its own, which is why the logged line below equals
            // the context exactly, with its leading space and colon.
            EXPECT_TRUE(refusal.What().empty());
        }
        // A fatal check, because the next two lines read element 0, which does not exist when
        // nothing was logged.
        ASSERT_EQ(m_Log->Lines.size(), 1u) << Platform::NarrowToUtf8(c.Context);
        EXPECT_EQ(m_Log->Lines[0].Text, c.Context);
        EXPECT_EQ(m_Log->Lines[0].Severity, Vorsk::LogEntryCallInterface::ERROR);
    }
}

TEST_F(SliceObject, RefusalsOfAStoppedSliceAndOperationsWithoutContext)
{
    // DoRecovery of a clean stopped slice, Stop, the wildcard look-up (no
    // rotated lexicon: the list stays as it was) and CheckForRecovery of a
    // clean folder log nothing; did-you-mean refuses without a line.
    m_Slice->DoRecovery(true);
    m_Slice->DoRecovery(false);
    m_Slice->CheckForRecovery();
    KeywordIndexEngine::QueryCorrections corrections;
    // This call throws like the refused ones above but adds no log line, as the check for empty
    // Lines at the end confirms.
    EXPECT_THROW(m_Slice->PerformDidYouMean(u"word", false, {}, {}, corrections), Tolvan::KIEIndexNotStarted);
    // The list starts with one entry so that a look-up that cleared or replaced it would be
    // noticed.
    std::vector<std::u16string> terms{u"kept"};
    m_Slice->ExpandWildcardTerm(u"wor*", {}, {}, terms);
    EXPECT_EQ(terms, std::vector<std::u16string>{u"kept"});
    // Stopping a slice that was never started is accepted with either value of the flag.
    m_Slice->Stop(true);
    m_Slice->Stop(false);
    EXPECT_TRUE(m_Log->Lines.empty());
    EXPECT_FALSE(m_Slice->IsStarted());
}

TEST_F(SliceObject, OffersTheSystemsCustomFields)
{
    std::vector<Tolvan::CustomField> fields;
    std::vector<Tolvan::CustomField> expected;
    m_Slice->GetAvailableFieldsList(fields);
    Tolvan::CustomField::GetAvailableCustomFieldsList(expected);
    // Two empty lists would pass the comparison below without showing anything.
    ASSERT_FALSE(expected.empty());
    // Fatal, because the loop uses one index for both lists. The comparison is by position, so the
    // order of the fields counts too.
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].GetFieldName(), expected[i].GetFieldName());
}

TEST(SliceObjectLifetime, NeverStartedSlicesAreDestroyedCleanly)
{
    Vorsk::Testing::ScratchDirectory scratch;
    // Each round builds a slice on the same folder and destroys it through the interface pointer
    // at the end of the body, so a later round also meets what an earlier one left behind.
    for (int i = 0; i < 3; ++i) {
        // Without a log, and through the interface the container holds.
        std::unique_ptr<Tolvan::KeywordIndexEngineCallInterface> slice =
            std::make_unique<KeywordIndexEngine>(SliceConfig(scratch.Path()), Tolvan::RankingEngineConfig());
        // Initialize was not called, so the refusal has to come through with no log to write to.
        EXPECT_THROW(slice->Flush(), Tolvan::KIEIndexNotStarted);
    }
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path()));
}

TEST(SliceObjectLifetime, AFolderThatIsAFileRefusesConstruction)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string file = scratch.Create("slice", "not a folder");
    // The constructor itself must throw, as neither Initialize nor Start is called. The check
    // after it shows that the file was not replaced by a folder.
    EXPECT_ANY_THROW(KeywordIndexEngine(SliceConfig(file), Tolvan::RankingEngineConfig()));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// ---- The failure-line convention -------------------------------------------------------------------

TEST(OperationFailureLines, TextOfEachKindOfException)
{
    // Runs the given function and asks for the text inside the handler, because
    // CurrentExceptionText takes no argument and depends on the exception being handled at that
    // moment. If nothing is thrown, the fixed text at the end makes the comparison fail visibly.
    const auto textOf = [](const std::function<void()>& raise) {
        try {
            raise();
        } catch (...) {
            return Tolvan::OperationFailures::CurrentExceptionText();
        }
        return std::u16string(u"nothing thrown");
    };
    // The bytes C3 A9 are the UTF-8 form of one character, U+00E9, so two bytes become one UTF-16
    // unit.
    EXPECT_EQ(textOf([] { throw std::runtime_error("caf\xC3\xA9 closed"); }), u"caf\u00E9 closed");
    // A lone E9 opens a longer UTF-8 sequence that never follows, so the text is not valid UTF-8
    // and the byte is taken as the character with the same number.
    EXPECT_EQ(textOf([] { throw std::runtime_error("caf\xE9"); }), u"caf\u00E9") << "Latin-1 for bytes that are not UTF-8";
    EXPECT_EQ(textOf([] { throw Tolvan::KIEException(u"own text"); }), u"own text");
    EXPECT_EQ(textOf([] { throw Tolvan::KIEIndexReadOnly(std::u16string()); }), u"");
    // A thrown int has no message to read, so a fixed text stands in for it.
    EXPECT_EQ(textOf([] { throw 42; }), u"UNEXPECTED ERROR");
}

TEST(OperationFailureLines, LoggedRethrowsTheSameExceptionAfterOneLine)
{
    Vorsk::SmartPtr<SliceTestLog> log(new SliceTestLog());
    // The return type is spelled out because the lambda only throws and would otherwise return
    // void. The last check of this test passes such a void function, so both kinds go through
    // Logged.
    EXPECT_THROW(Tolvan::OperationFailures::Logged(log.Get(), u" : KeywordIndexEngine::Flush",
                                                   []() -> int { throw std::out_of_range("range"); }),
                 std::out_of_range);
    ASSERT_EQ(log->Lines.size(), 1u);
    // The line is the exception's text followed directly by the context, so the separator has to
    // be part of the context.
    EXPECT_EQ(log->Lines[0].Text, u"range : KeywordIndexEngine::Flush");
    // On success the function's result is passed through and no line is added, so the count below
    // stays at 1.
    EXPECT_EQ(Tolvan::OperationFailures::Logged(log.Get(), u" : x", [] { return 5; }), 5);
    EXPECT_EQ(log->Lines.size(), 1u);
    // Without a log the exception still goes on.
    EXPECT_THROW(Tolvan::OperationFailures::Logged(nullptr, u" : x", [] { throw 1; }), int);
}

// ---- The ranking source over a slice's stores ----------------------------------------------------------

TEST(SliceRanking, SourceReadsTheStoredDocumentsAndHasNoPositionsWithoutLexicon)
{
    Vorsk::Testing::ScratchDirectory scratch;
    Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> documents(
        new Tolvan::FileIndexedDocuments(SliceConfig(scratch.Path()), false));
    // The empty pointer takes the place of the lexicon; the source must accept it and still serve
    // what comes from the document store.
    Tolvan::SliceRankingSource source(documents, Vorsk::SmartPtr<Tolvan::Lexicon>());
    EXPECT_EQ(source.GetNumberOfDocuments(), 0u);
    source.ReadLockWeights();
    // Document 12 is not in the empty store, and the answer is a weight with zero fields rather
    // than an exception. It is read between lock and unlock but kept by value, so it can be
    // examined afterwards.
    const Tolvan::RankingEngineDocWeight weight = source.GetDocumentWeight(12);
    source.ReadUnlockWeights();
    EXPECT_EQ(weight.GetDocumentDate(), 0u);
    EXPECT_EQ(weight.GetCollectionID(), 0u);
    Vorsk::SmartPtr<Tolvan::Term> term(new Tolvan::Term(1));
    Vorsk::SmartPtr<Tolvan::RankingDocumentSource::Occurence> occurence;
    // With no lexicon to look in, the source reports false instead of failing.
    EXPECT_FALSE(source.GetOccurences(term, 12, occurence));
}

} // namespace SliceObjectTests
