// The slice lexicon's terms: ids and counters, the two term trees and the
// moves between them, lookups, small terms, the records of the term files,
// the information stream and the transaction steps.

#include "../support/KeywordIndexEngineLexiconTestSupport.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/RotatedLexicon.h>

#include "../../src/files/KIECrashPoints.h"

#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskLogEntry.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

using SliceLexiconTesting::CommitLexicon;
using SliceLexiconTesting::Counted;
using SliceLexiconTesting::DocumentOperations;
using SliceLexiconTesting::DocumentRange;
using SliceLexiconTesting::LittleEndian;
using Tolvan::Lexicon;

// Leaves id as it was when the term is missing, so the caller has to look at the return value
// before using it.
bool TermLexiconHolds(Tolvan::LexiconWordMap& tree, const std::string& term, std::uint32_t& id)
{
    const auto found = tree.Find(term);
    if (found == tree.End())
        return false;
    id = found->second;
    return true;
}

// Each test gets a new fixture, and with it its own m_Folder. Lexicons opened one after another
// within a test work on the same files, which is how the tests check what was stored.
class TermLexicon : public testing::Test {
protected:
    // The tree holding the term: 'F' frequent, 'N' the other, '-' none.
    char WhereIs(Lexicon& lexicon, const std::string& term, std::uint32_t& id)
    {
        // Both lookups run under one hold of the lock, so the two answers describe the same state
        // of the trees. The caller must not rely on id after '-', since it then keeps its former
        // value.
        const VorskThread::CriticalSectionLock lock(lexicon.GetWordMapsLock());
        const bool frequent = TermLexiconHolds(lexicon.GetFrequentWords(), term, id);
        std::uint32_t other = 0;
        // The second lookup writes to its own variable, so that a term wrongly held by both trees
        // still reports the frequent tree's id along with the failure.
        const bool rare = TermLexiconHolds(lexicon.GetOtherWords(), term, other);
        EXPECT_FALSE(frequent && rare) << term << " is in both trees";
        if (rare)
            id = other;
        return frequent ? 'F' : (rare ? 'N' : '-');
    }

    SliceLexiconTesting::LexiconFolder m_Folder;
};

TEST_F(TermLexicon, SameTermSameIdAndTheFirstIdsOfBothRanges)
{
    const auto lexicon = m_Folder.Open();
    bool added = false;
    EXPECT_EQ(lexicon->AddTerm("alpha", 0, false, added), 0u);
    EXPECT_TRUE(added);
    EXPECT_EQ(lexicon->AddTerm("small", 0, true, added), Lexicon::FIRST_SMALL_TERM_ID);
    EXPECT_TRUE(added);
    // The two id ranges have separate counters: "small" was added in between, yet "beta" follows
    // "alpha" with 1.
    EXPECT_EQ(lexicon->AddTerm("beta", 0, false, added), 1u);
    // Again: the same ids, nothing new, no counter moved.
    EXPECT_EQ(lexicon->AddTerm("alpha", 70, false, added), 0u);
    EXPECT_FALSE(added);
    EXPECT_EQ(lexicon->AddTerm("small", 0, true, added), Lexicon::FIRST_SMALL_TERM_ID);
    EXPECT_FALSE(added);
    // The small flag counts only for a new term. "small" was added with true, so asking with false
    // still finds it and takes no id from the other range.
    EXPECT_EQ(lexicon->AddTerm("small", 0, false, added), Lexicon::FIRST_SMALL_TERM_ID) << "found as it is";
    EXPECT_EQ(lexicon->GetNextTermID(), 2u);
    EXPECT_EQ(lexicon->GetNextSmallTermID(), Lexicon::FIRST_SMALL_TERM_ID + 1);
    // Terms are bytes: no folding, and the empty term is a term.
    EXPECT_EQ(lexicon->AddTerm("Alpha", 0, false, added), 2u);
    EXPECT_EQ(lexicon->AddTerm("", 0, false, added), 3u);
    EXPECT_TRUE(added);
    // An oversized term is the tree's refusal; it is not stored.
    const std::string huge(70000, 'x');
    EXPECT_THROW(lexicon->AddTerm(huge, 0, false, added), VorskBTree::BTreeRecordTooLargeException);
    // The call before left added at true, so false here shows that AddTerm resets it even when it
    // ends in an exception.
    EXPECT_FALSE(added);
    EXPECT_FALSE(lexicon->LoadTerm(huge, false));
    // The ids so far are alpha 0, beta 1, Alpha 2 and the empty term 3. The refused term had
    // already taken 4 when the tree threw, so the next one gets 5 and the ids have a gap.
    EXPECT_EQ(lexicon->AddTerm("after", 0, false, added), 5u) << "the refused term's id is not reused";
}

TEST_F(TermLexicon, PlacementByCountAndSmallTermsInTheFrequentTree)
{
    const auto lexicon = m_Folder.Open();
    bool added = false;
    lexicon->AddTerm("fifty", 50, false, added);
    lexicon->AddTerm("fiftyone", 51, false, added);
    lexicon->AddTerm("small", 0, true, added);
    std::uint32_t id = 0;
    // The limit is exclusive: a count of 50 still goes to the other tree and 51 is the first to go
    // to the frequent one. A small term goes to the frequent tree whatever its count, here 0.
    EXPECT_EQ(WhereIs(*lexicon, "fifty", id), 'N');
    EXPECT_EQ(WhereIs(*lexicon, "fiftyone", id), 'F');
    EXPECT_EQ(WhereIs(*lexicon, "small", id), 'F');
}

TEST_F(TermLexicon, TermsMoveBetweenTreesAsTheirPostingsCrossFiftyKeepingTheirIds)
{
    // The postings are built here and shared with the lexicon, because each transaction below has
    // to set the document total on them directly.
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> postings(new Tolvan::FileIndexedTerms(m_Folder.Config(), false, false));
    Vorsk::SmartPtr<Lexicon> lexicon(new Lexicon(m_Folder.Config(), postings, nullptr, nullptr, false));
    // Runs one committed transaction that adds documents to "gamma" and returns the term's id.
    // NO_TERM_ID lets the lexicon find or create the term; later calls pass the id they already
    // know.
    const auto apply = [&](const std::vector<std::uint32_t>& documents, std::uint32_t id,
                           const Vorsk::BitVector* deleted = nullptr) {
        std::uint32_t result = 0;
        CommitLexicon(*lexicon, [&](Lexicon& l) {
            postings->SetTotalNumberOfDocuments(1000);
            if (deleted != nullptr)
                postings->SetDeletedDocumentsVector(*deleted);
            bool added = false;
            // Takes id 0 on the first call, so "gamma" gets 1 and a result left at its initial 0
            // would be noticed. On later calls the term is found again and no id is used.
            l.AddTerm("earlier", 0, false, added);
            result = l.AddDocumentsForTerm("gamma", DocumentOperations(documents), id);
        });
        return result;
    };
    const std::uint32_t id = apply(DocumentRange(0, 50), Lexicon::NO_TERM_ID);
    EXPECT_EQ(id, 1u);
    std::uint32_t found = 0;
    EXPECT_EQ(WhereIs(*lexicon, "gamma", found), 'N');
    EXPECT_EQ(found, id);

    // The first call added documents 0 to 49, so document 50 is the 51st and takes the count over
    // the limit.
    EXPECT_EQ(apply({50}, id), id);
    EXPECT_EQ(WhereIs(*lexicon, "gamma", found), 'F') << "50 -> 51";
    EXPECT_EQ(found, id);
    EXPECT_EQ(lexicon->LoadTerm("gamma", false)->GetNumberOfDocuments(), 51u);
    apply({51}, id);
    EXPECT_EQ(WhereIs(*lexicon, "gamma", found), 'F') << "51 -> 52 stays";

    // Two terms exist, so the counter stands at 2: moving "gamma" to the other tree took no new
    // id.
    EXPECT_EQ(lexicon->GetNextTermID(), 2u);
}

TEST_F(TermLexicon, ATermFallingBackToFiftyMovesBack)
{
    // A compaction target keeps little slack, so the next addition
    // rewrites the list, which drops the deleted documents: 51 -> 36.
    {
        Tolvan::FileIndexedTerms target(m_Folder.Config(), false, true);
        target.SetTotalNumberOfDocuments(51);
        // Writes the list under term id 0 before there is a lexicon. The block then closes the
        // target, so that the same files can be opened again below.
        target.AddDocumentsForTerm(0, DocumentOperations(DocumentRange(0, 51)));
        target.PreCommit();
    }
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> postings(new Tolvan::FileIndexedTerms(m_Folder.Config(), false, false));
    Vorsk::SmartPtr<Lexicon> lexicon(new Lexicon(m_Folder.Config(), postings, nullptr, nullptr, false));
    bool added = false;
    // The lexicon is still empty, so "gamma" gets id 0, the id under which the 51 documents were
    // written. Passing 51 puts the term in the tree that fits that list.
    ASSERT_EQ(lexicon->AddTerm("gamma", 51, false, added), 0u);
    std::uint32_t found = 0;
    EXPECT_EQ(WhereIs(*lexicon, "gamma", found), 'F');
    Vorsk::BitVector deleted(100, false);
    // Documents 0 to 44 are deleted, which leaves 45 to 50 of the old list. Those 6 and the 30 new
    // ones, 60 to 89, make the 36 expected below.
    for (std::uint32_t d = 0; d < 45; ++d)
        deleted.set(d, true);
    CommitLexicon(*lexicon, [&](Lexicon& l) {
        postings->SetTotalNumberOfDocuments(100);
        postings->SetDeletedDocumentsVector(deleted);
        EXPECT_EQ(l.AddDocumentsForTerm("gamma", DocumentOperations(DocumentRange(60, 30)), 0), 0u);
    });
    EXPECT_EQ(lexicon->LoadTerm("gamma", false)->GetNumberOfDocuments(), 36u);
    // The move is decided by the count after the rewrite, 36, and not by 51 + 30 = 81, which would
    // have kept the term in the frequent tree.
    EXPECT_EQ(WhereIs(*lexicon, "gamma", found), 'N');
    EXPECT_EQ(found, 0u);
}

TEST_F(TermLexicon, LookupsOfUnknownTermsAndOfSmallTerms)
{
    {
        // No postings at all: an unknown term never reaches them.
        const auto lexicon = m_Folder.Open();
        EXPECT_FALSE(lexicon->LoadTerm("nowhere", true));
        bool added = false;
        lexicon->AddTerm("known", 0, false, added);
        EXPECT_FALSE(lexicon->LoadTerm("known", true)) << "nothing to load from";
    }
    const auto lexicon = m_Folder.Open({.Postings = true, .SmallTerms = true});
    lexicon->RecoveryDone();
    CommitLexicon(*lexicon, [](Lexicon& l) {
        l.AddDocumentsForTerm("delta", DocumentOperations({2, 4}), Lexicon::NO_TERM_ID);
        Lexicon::DocumentIDs ids;
        for (std::uint32_t d : {1u, 3u, 9u})
            ids.push_back(d);
        // This overload takes plain document ids and no term id. The list is read back below as a
        // bit vector with one bit for each document number.
        l.AddDocumentsForTerm("@hasauthor", ids);
    });
    const auto delta = lexicon->LoadTerm("delta", false);
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->GetTermID(), 0u);
    EXPECT_EQ(delta->GetNumberOfDocuments(), 2u);
    EXPECT_FALSE(lexicon->LoadTerm("epsilon", false));

    Vorsk::RefCount<Vorsk::BitVector> bits;
    lexicon->GetDocumentsListForSmallTerm("@hasauthor", bits);
    ASSERT_TRUE(bits);
    EXPECT_TRUE(bits->at(1) && bits->at(3) && bits->at(9));
    EXPECT_FALSE(bits->at(2));
    // Through an alias.
    lexicon->AddCustomFieldAlias("writer", "hasauthor");
    Vorsk::RefCount<Vorsk::BitVector> aliased;
    lexicon->GetDocumentsListForSmallTerm("@writer", aliased);
    ASSERT_TRUE(aliased);
    EXPECT_TRUE(aliased->at(9));
    // "delta" lies in the other tree only: the output stays as it was.
    Vorsk::RefCount<Vorsk::BitVector> untouched(new Vorsk::BitVector(3, true));
    // The output starts out non-null, so that clearing it would be noticed as well as replacing
    // it. The pointer is compared, not the bits.
    const Vorsk::BitVector* before = untouched.Get();
    lexicon->GetDocumentsListForSmallTerm("delta", untouched);
    EXPECT_EQ(untouched.Get(), before);
}

TEST_F(TermLexicon, TermRecordsByteForByte)
{
    {
        // The lexicon is closed at the end of this block, before the term files are read as raw
        // records.
        const auto lexicon = m_Folder.Open();
        CommitLexicon(*lexicon, [](Lexicon& l) {
            bool added = false;
            // Added in reverse of their sort order, so "b" has id 0 and "a" has id 2. Records
            // stored by id instead of by term would then come out in a different order.
            l.AddTerm("b", 0, false, added);
            l.AddTerm("ab", 0, false, added);
            l.AddTerm("a", 0, false, added);
            // The first byte, 0xC3, is negative as a signed char. A signed comparison would put
            // this term before "a" instead of last.
            l.AddTerm("\xC3\xA9t\xC3\xA9", 0, false, added);
            l.AddTerm("many", 51, false, added);
            l.AddTerm("tiny", 0, true, added);
        });
    }
    using SliceLexiconTesting::RawRecords;
    using SliceLexiconTesting::ReadRawRecords;
    const RawRecords rare = ReadRawRecords<Tolvan::LexiconWordMap>(m_Folder.File("Lexicon.ltr"));
    // Unsigned byte order, the shorter first on a common prefix.
    const RawRecords expectedRare = {{Counted("a"), LittleEndian<std::uint32_t>(2)},
                                     {Counted("ab"), LittleEndian<std::uint32_t>(1)},
                                     {Counted("b"), LittleEndian<std::uint32_t>(0)},
                                     {Counted("\xC3\xA9t\xC3\xA9"), LittleEndian<std::uint32_t>(3)}};
    EXPECT_EQ(rare, expectedRare);
    // Both kinds of term share this file: "many" has the normal id 4 and lies here for its count
    // of 51, while "tiny" has the first id of the small range.
    const RawRecords frequent = ReadRawRecords<Tolvan::LexiconWordMap>(m_Folder.File("Lexicon-Freq.ltr"));
    const RawRecords expectedFrequent = {{Counted("many"), LittleEndian<std::uint32_t>(4)},
                                         {Counted("tiny"), LittleEndian<std::uint32_t>(3000000000U)}};
    EXPECT_EQ(frequent, expectedFrequent);
}

TEST_F(TermLexicon, CountersAtTheEndsOfTheirRangesRefuseBeforeStoring)
{
    const auto lexicon = m_Folder.Open();
    Vorsk::ByteStreamBuf info;
    {
        Vorsk::BinaryStream stream(info);
        // The stream holds the next term id, the next small-term id and the number of custom
        // fields, here none. Each counter is set to the last id it may still hand out.
        stream << std::uint32_t{2999999998U} << std::uint32_t{0xFFFFFFFEU} << std::uint32_t{0};
    }
    lexicon->LoadInfo(info);
    bool added = false;
    EXPECT_EQ(lexicon->AddTerm("last", 0, false, added), 2999999998U);
    // The counter now stands at 2999999999, one below the first small-term id 3000000000. That
    // value is already refused, so the two ranges cannot meet.
    EXPECT_THROW(lexicon->AddTerm("over", 0, false, added), Tolvan::KIETooManyDocuments);
    EXPECT_FALSE(added);
    EXPECT_EQ(lexicon->AddTerm("lastsmall", 0, true, added), 0xFFFFFFFEU);
    // Caught by hand because the message id is checked too, which EXPECT_THROW cannot do.
    // ADD_FAILURE covers the case that nothing is thrown.
    try {
        lexicon->AddTerm("wraps", 0, true, added);
        ADD_FAILURE() << "the small-term counter wrapped";
    } catch (const Tolvan::KIETooManyDocuments& error) {
        ASSERT_TRUE(error.GetMessageInfo());
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), Tolvan::KIEMessages::TOO_MANY_DOCUMENTS);
    }
    // A string value takes from the same counter.
    EXPECT_THROW(lexicon->AddCustomField(Tolvan::CustomField("@tag", "@tag", std::string("v")), 1),
                 Tolvan::KIETooManyDocuments);
    // The refused calls left both counters where they were, so a repeated attempt is refused again
    // instead of wrapping round to ids already in use.
    EXPECT_EQ(lexicon->GetNextTermID(), 2999999999U);
    EXPECT_EQ(lexicon->GetNextSmallTermID(), 0xFFFFFFFFU);
    std::uint32_t id = 0;
    // The id is checked before anything is written. Otherwise a refused term would stay behind in
    // a tree, or a refused value among the custom fields.
    EXPECT_EQ(WhereIs(*lexicon, "over", id), '-');
    EXPECT_EQ(WhereIs(*lexicon, "wraps", id), '-');
    EXPECT_FALSE(lexicon->LoadCustomField("@tag", "v", false));
}

TEST_F(TermLexicon, InformationStreamBytesAndRoundTrip)
{
    Vorsk::ByteStreamBuf saved;
    {
        const auto lexicon = m_Folder.Open();
        bool added = false;
        lexicon->AddTerm("one", 0, false, added);
        lexicon->AddTerm("two", 0, true, added);
        lexicon->AddCustomField(Tolvan::CustomField("@size", "@size", std::int32_t{5}), 7);
        // Added after "@size" although its name sorts before it, so the saved order shows sorting
        // by name. Added without a document, its entry carries 0 as the document number.
        lexicon->AddCustomField(Tolvan::CustomField("@a", "@a", 1.5), Lexicon::NO_DOCUMENT);
        lexicon->SaveInfo(saved);
    }
    // Counters (string value none: next term id 1), two entries in name
    // order, no document-id field.
    const std::string expected = LittleEndian<std::uint32_t>(1) + LittleEndian<std::uint32_t>(3000000001U) +
                                 LittleEndian<std::uint32_t>(2) + Counted("@a") + std::string(1, '\x01') +
                                 LittleEndian<std::uint32_t>(0) + Counted("@size") + std::string(1, '\x03') +
                                 LittleEndian<std::uint32_t>(7);
    // After the two counters and the entry count 2, each entry is a counted name, a type byte (1
    // for the double, 3 for the 32-bit integer) and a four-byte document number, 0 for "@a" and 7
    // for "@size".
    EXPECT_EQ(saved.Bytes(), expected);

    const auto lexicon = m_Folder.Open();
    // A copy taken before loading. The size check below uses it to show that the load added
    // exactly the two saved fields to those registered at the start.
    const Lexicon::CustomFieldRegistry atStart = lexicon->GetCustomFieldRegistry();
    ASSERT_EQ(atStart.count("@sysdocid"), 1u);
    EXPECT_EQ(atStart.at("@sysdocid").Type, Lexicon::DOCUMENT_ID_TYPE);
    lexicon->LoadInfo(saved);
    EXPECT_EQ(lexicon->GetNextTermID(), 1u);
    EXPECT_EQ(lexicon->GetNextSmallTermID(), 3000000001U);
    Lexicon::CustomFieldRegistry registry = lexicon->GetCustomFieldRegistry();
    EXPECT_EQ(registry.at("@size"), (Lexicon::CustomFieldInfo{3, 7}));
    EXPECT_EQ(registry.at("@a"), (Lexicon::CustomFieldInfo{1, 0}));
    EXPECT_EQ(registry.at("@sysdocid").Type, Lexicon::DOCUMENT_ID_TYPE) << "registered again";
    EXPECT_EQ(registry.size(), atStart.size() + 2);

    // A long name takes the long length form; a name twice keeps its first
    // entry; a stream that ends early raises the end-of-data error.
    Vorsk::ByteStreamBuf crafted;
    {
        Vorsk::BinaryStream stream(crafted);
        const std::string longName(70000, 'n');
        // The count says 4 but three entries follow, so reading the fourth runs into the end of
        // the data. The second "@x" differs in both type and document, which shows whose values
        // were kept.
        stream << std::uint32_t{9} << std::uint32_t{3000000009U} << std::uint32_t{4} << longName << std::uint8_t{0}
               << std::uint32_t{1} << std::string("@x") << std::uint8_t{3} << std::uint32_t{4} << std::string("@x")
               << std::uint8_t{1} << std::uint32_t{8};
    }
    // The three counters take 12 bytes. The length 70000 does not fit in two bytes, so FF FF
    // stands there as a mark and the real length follows in four.
    EXPECT_EQ(crafted.Bytes().substr(12, 6), std::string("\xFF\xFF", 2) + LittleEndian<std::uint32_t>(70000));
    EXPECT_THROW(lexicon->LoadInfo(crafted), Vorsk::BinaryStreamGetEOFException);
    // The failed load is not undone: the entries read before the end of the data stay, the counter
    // is the new 9, and "@size" from the previous load is gone.
    registry = lexicon->GetCustomFieldRegistry();
    EXPECT_EQ(registry.at("@x"), (Lexicon::CustomFieldInfo{3, 4}));
    EXPECT_EQ(registry.count(std::string(70000, 'n')), 1u);
    EXPECT_EQ(registry.count("@size"), 0u) << "emptied first";
    EXPECT_EQ(lexicon->GetNextTermID(), 9u);
}

// Counts the lexicon's crash points.
std::map<Tolvan::Testing::KIECrashPoint, int> g_TermLexiconPoints;

void CountTermLexiconPoint(Tolvan::Testing::KIECrashPoint point)
{
    ++g_TermLexiconPoints[point];
}

// Records the progress values it is given.
class TermLexiconProgress : public Vorsk::LogEntry {
public:
    // Passes the value on to the base class as well, so the entry still behaves like an ordinary
    // log entry.
    void SetProgress(double progress) override
    {
        Values.push_back(progress);
        LogEntry::SetProgress(progress);
    }
    std::vector<double> Values;
};

TEST_F(TermLexicon, TransactionStepsStopFlagAndProgress)
{
    using Tolvan::Testing::KIECrashPoint;
    {
        const auto lexicon = m_Folder.Open();
        lexicon->BeginTransaction();
        bool added = false;
        lexicon->AddTerm("rare", 0, false, added);
        lexicon->AddTerm("common", 99, false, added);
        g_TermLexiconPoints.clear();
        Tolvan::Testing::SetKIECrashPointHook(&CountTermLexiconPoint);
        // Set from the start, the flag still lets one tree through: PreCommit prepares Lexicon.ltr
        // and then leaves the rest.
        const std::atomic<bool> stop{true};
        lexicon->PreCommit(stop);
        Tolvan::Testing::SetKIECrashPointHook(nullptr);
        EXPECT_EQ(g_TermLexiconPoints[KIECrashPoint::LEXICON_TREE_PRECOMMITTED], 1) << "only Lexicon.ltr";
        // The other tree's change was never prepared: closed, it is lost.
    }
    {
        const auto lexicon = m_Folder.Open();
        // Finishes, in a newly opened lexicon, what the closed one had pre-committed. "rare" lies
        // in the prepared tree and survives, whereas "common" with its 99 documents was in the
        // frequent tree and is lost.
        lexicon->Commit(SliceLexiconTesting::g_NoStop, nullptr);
        std::uint32_t id = 0;
        EXPECT_EQ(WhereIs(*lexicon, "rare", id), 'N');
        EXPECT_EQ(WhereIs(*lexicon, "common", id), '-');

        lexicon->BeginTransaction();
        bool added = false;
        lexicon->AddTerm("common", 99, false, added);
        lexicon->PreCommit(SliceLexiconTesting::g_NoStop);
        Vorsk::SmartPtr<TermLexiconProgress> progress(new TermLexiconProgress());
        // The counts are global and still hold those of the first block, so they are cleared
        // before each measurement.
        g_TermLexiconPoints.clear();
        Tolvan::Testing::SetKIECrashPointHook(&CountTermLexiconPoint);
        lexicon->Commit(SliceLexiconTesting::g_NoStop, progress);
        Tolvan::Testing::SetKIECrashPointHook(nullptr);
        // Five progress values go with six commit points, so the two are not tied one to one.
        EXPECT_EQ(progress->Values, (std::vector<double>{0.05, 0.10, 0.15, 0.20, 0.25}));
        EXPECT_EQ(g_TermLexiconPoints[KIECrashPoint::LEXICON_TREE_COMMITTED], 6);
        EXPECT_EQ(WhereIs(*lexicon, "common", id), 'F');

        // Rolled back: gone again.
        lexicon->AddTerm("fleeting", 0, false, added);
        lexicon->Rollback();
        EXPECT_EQ(WhereIs(*lexicon, "fleeting", id), '-');
        // Means at least 6 * 65536 = 393216 bytes.
        EXPECT_GT(lexicon->GetDiskSpaceUsed(), 6u * 65536u - 1);
    }
    // Read-only: the same terms, nothing to add.
    const auto readOnly = m_Folder.Open({}, true);
    std::uint32_t id = 0;
    EXPECT_EQ(WhereIs(*readOnly, "common", id), 'F');
    bool added = false;
    EXPECT_ANY_THROW(readOnly->AddTerm("new", 0, false, added));
}

TEST_F(TermLexicon, TheRotatedLexiconRebuildsFromBothTermTrees)
{
    const auto lexicon = m_Folder.Open({.SmallTerms = true});
    CommitLexicon(*lexicon, [](Lexicon& l) {
        bool added = false;
        // "parse" and "sparse" go to the other tree, "parser" with 80 and the small term to the
        // frequent one, so a rebuild that read one tree alone would miss some of them.
        l.AddTerm("parse", 0, false, added);
        l.AddTerm("parser", 80, false, added);
        l.AddTerm("sparse", 0, false, added);
        l.AddTerm("@partial", 0, true, added);
    });
    SliceLexiconTesting::LexiconFolder rotatedFolder;
    const Vorsk::SmartPtr<Tolvan::RotatedLexicon> rotated(new Tolvan::RotatedLexicon(rotatedFolder.Config(), false));
    const std::atomic<bool> cancel{false};
    // Nothing was added to the rotated lexicon before, and it has its own folder, so whatever it
    // finds below came from the term trees.
    rotated->Shrink(rotated, *lexicon, nullptr, cancel);
    Tolvan::RotatedLexicon::TermList terms;
    rotated->GetCandidates("*pars*", terms);
    // "@partial" is absent because it contains "part" but not "pars".
    EXPECT_EQ(terms, (Tolvan::RotatedLexicon::TermList{"parse", "parser", "sparse"}));
    terms.clear();
    rotated->GetCandidates("@par*", terms);
    EXPECT_EQ(terms, (Tolvan::RotatedLexicon::TermList{"@partial"}));
}

} // namespace
