// Loaded terms: weight lookups with and without hints, document lists, and
// the ordering of transaction term operations.

#include <KeywordIndexEngine/Term.h>
#include <KeywordIndexEngine/TransactionTermOperation.h>

#include <VorskCore/VorskBitVector.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using Tolvan::DocIDWeightStruct;
using Tolvan::Term;

Vorsk::SmartPtr<Term> TermOfDocuments(std::initializer_list<std::uint32_t> documents)
{
    Vorsk::SmartPtr<Term> term(new Term(42));
    std::uint16_t weight = 1;
    for (std::uint32_t document : documents) {
        DocIDWeightStruct entry;
        entry.DocID = document;
        // Flag bits above the id take no part in lookups.
        entry.Flags = 0xFF;
        entry.Weight = weight++;
        term->GetDocumentWeights().push_back(entry);
        term->GetDocumentPositions().push_back(document * 100);
    }
    return term;
}

TEST(LoadedTerm, LookupsFindTheFirstEntryOfAnId)
{
    const Vorsk::SmartPtr<Term> term = TermOfDocuments({3, 7, 7});
    const DocIDWeightStruct* const entries = term->GetDocumentWeights().data();
    EXPECT_EQ(term->GetTermID(), 42u);
    EXPECT_EQ(term->GetNumberOfDocuments(), 3u);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "scan");
        const DocIDWeightStruct* found = nullptr;
        EXPECT_TRUE(term->GetDocumentWeight(7, binary, nullptr, found));
        EXPECT_EQ(found, entries + 1);
        EXPECT_EQ(found->Weight, 2);
        EXPECT_EQ(term->GetDocumentPositions(found), 700u);
        // Absent ids leave the result alone; the flag bits of the asked id
        // are ignored.
        EXPECT_FALSE(term->GetDocumentWeight(5, binary, nullptr, found));
        EXPECT_EQ(found, entries + 1);
        EXPECT_TRUE(term->GetDocumentWeight(0x7F000003, binary, nullptr, found));
        EXPECT_EQ(found, entries);
        // One pointer as hint and result walks forward.
        const DocIDWeightStruct* cursor = nullptr;
        EXPECT_TRUE(term->GetDocumentWeight(3, binary, cursor, cursor));
        EXPECT_TRUE(term->GetDocumentWeight(7, binary, cursor, cursor));
        EXPECT_EQ(cursor, entries + 1);
        EXPECT_FALSE(term->GetDocumentWeight(3, binary, cursor, cursor));
        // A hint one past the end is no hint; a hint at the end finds
        // nothing.
        const DocIDWeightStruct* const pastEnd = entries + 4;
        EXPECT_TRUE(term->GetDocumentWeight(3, binary, pastEnd, found));
        EXPECT_EQ(found, entries);
        const DocIDWeightStruct* const atEnd = entries + 3;
        EXPECT_FALSE(term->GetDocumentWeight(7, binary, atEnd, found));
    }
    // The scan stops at once at a larger id.
    const DocIDWeightStruct* found = nullptr;
    EXPECT_FALSE(term->GetDocumentWeight(2, false, entries + 1, found));
    EXPECT_EQ(found, nullptr);
}

TEST(LoadedTerm, DocumentLists)
{
    const auto list = TermOfDocuments({0, 8})->GetDocumentList();
    ASSERT_EQ(list->size(), 9u);
    ASSERT_EQ(list->sizeInBytes(), 2u);
    EXPECT_EQ(list->getPtr()[0], 0x80);
    EXPECT_EQ(list->getPtr()[1], 0x80);

    const auto spread = TermOfDocuments({1, 2, 9, 15})->GetDocumentList();
    ASSERT_EQ(spread->size(), 16u);
    EXPECT_EQ(spread->getPtr()[0], 0x60);
    EXPECT_EQ(spread->getPtr()[1], 0x41);

    const Vorsk::SmartPtr<Term> empty(new Term());
    EXPECT_EQ(empty->GetTermID(), Term::NO_TERM_ID);
    EXPECT_EQ(empty->GetNumberOfDocuments(), 0u);
    const auto none = empty->GetDocumentList();
    EXPECT_EQ(none->size(), 0u);
    EXPECT_EQ(none->sizeInBytes(), 0u);
    EXPECT_EQ(none.NbRef(), 1);
}

TEST(TransactionTermOperations, CompareByDocumentIdOnly)
{
    Tolvan::TransactionTermOperation a{}, b{};
    a.DocumentWord = 0x40000005;
    a.Weight = 3;
    b.DocumentWord = 0x9E000005;
    b.Weight = 9;
    b.PositionsLength = 4;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    b.DocumentWord = 0x00000006;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a == b);
    Tolvan::TransactionTermOperation fresh;
    EXPECT_EQ(fresh.PositionsLength, 0);
    EXPECT_EQ(fresh.Positions, nullptr);
}

} // namespace
