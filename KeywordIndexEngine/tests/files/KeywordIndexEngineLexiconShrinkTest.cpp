// Compaction of a slice's lexicon: dropped terms and values, renumbered
// terms and documents, the copy's counters and registry, cancellation,
// errors, progress and the refusals.

#include "KeywordIndexEngineLexiconShrinkSupport.h"

#include <Tolvan/CustomField.h>

#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogEntry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace {

using LexiconShrinkTesting::ProgressProbe;
using LexiconShrinkTesting::ShrinkIDs;
using LexiconShrinkTesting::TermsOf;
using SliceLexiconTesting::CommitLexicon;
using SliceLexiconTesting::Counted;
using SliceLexiconTesting::LittleEndian;
using SliceLexiconTesting::RawRecords;
using SliceLexiconTesting::ReadRawRecords;
using Tolvan::CustomField;
using Tolvan::Lexicon;

// Term ids come from two ranges: ordinary terms and string values count up from 0, small terms
// count up from this id. Expectations on small ids are written as an offset from it.
constexpr std::uint32_t SMALL = Lexicon::FIRST_SMALL_TERM_ID;

class LexiconShrink : public LexiconShrinkTesting::ShrinkFolders, public testing::Test {};

// Of the ids 0 to 9, the test drops 3, 4, 5, 6 and 8, so 0, 1 and 2 stay and 7 and 9 close up to 3
// and 4. The small ids are not renumbered: dropping SMALL + 1 leaves a gap there.
TEST_F(LexiconShrink, DropsAndRenumbersTermsAndStringValues)
{
    const auto source = Source().Open();
    CommitLexicon(*source, [](Lexicon& l) {
        bool added = false;
        // t0 .. t7 take 0 .. 7, t0 and t4 frequent; the values 8 and 9;
        // the small terms s0 .. s5 3,000,000,000 .. 3,000,000,005.
        for (int i = 0; i < 8; ++i)
            l.AddTerm("t" + std::to_string(i), i % 4 == 0 ? 60 : 1, false, added);
        // String values draw their ids from the same counter as ordinary terms: t0 to t7 used 0 to
        // 7, so the first value gets 8.
        EXPECT_EQ(l.AddCustomField(CustomField("@tag", "@tag", std::string("red")), Lexicon::NO_DOCUMENT), 8u);
        EXPECT_EQ(l.AddCustomField(CustomField("@tag", "@tag", std::string("blue")), 4), 9u);
        for (int i = 0; i < 6; ++i)
            l.AddTerm("s" + std::to_string(i), 0, true, added);
    });
    Vorsk::ByteStreamBuf info;
    // The four lists are dropped documents, document renumbering, dropped terms and term
    // renumbering. A pair is (old id, new id), and an id in neither list keeps its number. Value
    // ids go in the term lists, as 8 and 9 do here.
    source->Shrink(CopyFolder(), info, {}, {}, ShrinkIDs({3, 4, 5, 6, 8, SMALL + 1}), {{7, 3}, {9, 4}}, nullptr,
                   SliceLexiconTesting::g_NoStop);

    EXPECT_EQ(CopyFiles(), LexiconShrinkTesting::LexiconFileNames());
    // The key of a string record is the field name followed by the value, and its data is the id.
    // "red" went with id 8, and "blue" must carry its new id 4 rather than 9.
    EXPECT_EQ(ReadRawRecords<Tolvan::Detail::StringValueTree>(CopyFile("LexiconCFS.lcf")),
              (RawRecords{{Counted("@tag") + Counted("blue"), LittleEndian(4U)}}));
    const auto copy = OpenCopy(info);
    // The flag tells which tree holds the term. t0, added with 60 documents, and the small terms
    // are in the frequent tree; a term must not change trees when its id changes.
    const LexiconShrinkTesting::TermPlaces expected{
        {"t0", {0, true}},         {"t1", {1, false}},        {"t2", {2, false}},        {"t7", {3, false}},
        {"s0", {SMALL, true}},     {"s2", {SMALL + 2, true}}, {"s3", {SMALL + 3, true}}, {"s4", {SMALL + 4, true}},
        {"s5", {SMALL + 5, true}},
    };
    EXPECT_EQ(TermsOf(*copy), expected);
    // One above the largest id copied, in each range.
    EXPECT_EQ(copy->GetNextTermID(), 5u);
    EXPECT_EQ(copy->GetNextSmallTermID(), SMALL + 6);
    EXPECT_EQ(copy->GetCustomFieldType("@tag"), Tolvan::CustomFieldValue::TYPE_STRING);
    // The source is as it was.
    EXPECT_EQ(TermsOf(*source).size(), 14u);
    // Ten ids for eight ordinary terms, because the two string values took 8 and 9. The 14 terms
    // counted above are the eight and the six small ones, without the values.
    EXPECT_EQ(source->GetNextTermID(), 10u);
}

TEST_F(LexiconShrink, NumericValuesFollowTheirDocuments)
{
    const auto source = Source().Open();
    CommitLexicon(*source, [](Lexicon& l) {
        const auto when = [](std::int32_t seconds) { return CustomField("@when", "@when", Vorsk::DateTime(seconds), std::string()); };
        l.AddCustomField(CustomField("@ratio", "@ratio", 1.5), 3);
        l.AddCustomField(CustomField("@ratio", "@ratio", 2.5), 12);
        l.AddCustomField(CustomField("@ratio", "@ratio", 2.5), 2);
        // A value without a document matches no entry of the document lists. It must be copied
        // with NO_DOCUMENT unchanged and must not raise the field's largest document id.
        l.AddCustomField(CustomField("@ratio", "@ratio", 9.0), Lexicon::NO_DOCUMENT);
        l.AddCustomField(CustomField("@pages", "@pages", std::int32_t{10}), 12);
        l.AddCustomField(CustomField("@pages", "@pages", std::int32_t{10}), 3);
        l.AddCustomField(CustomField("@gone", "@gone", std::int32_t{7}), 3);
        l.AddCustomField(when(1700000000), 12);
        l.AddCustomField(when(1700000000), 2);
        l.AddCustomField(when(1600000000), 3);
    });
    Vorsk::ByteStreamBuf info;
    // Document 3 is deleted, 12 becomes 5, 2 keeps its id.
    source->Shrink(CopyFolder(), info, ShrinkIDs({3}), {{5, 4}, {12, 5}}, {}, {}, nullptr, SliceLexiconTesting::g_NoStop);

    // Numeric records put the value before the field name, the reverse of the string tree, and
    // their data is the document id.
    const auto doubleRecord = [](double value, std::uint32_t document) {
        return std::make_pair(LittleEndian(value) + Counted("@ratio"), LittleEndian(document));
    };
    RawRecords doubles = ReadRawRecords<Tolvan::Detail::DoubleValueTree>(CopyFile("LexiconCFD.lcf"));
    // Two records share the key 2.5, and byte order need not be the tree's order. Sorting both
    // sides makes the comparison independent of how the records are stored.
    std::sort(doubles.begin(), doubles.end());
    RawRecords expectedDoubles{doubleRecord(2.5, 2), doubleRecord(2.5, 5), doubleRecord(9.0, Lexicon::NO_DOCUMENT)};
    std::sort(expectedDoubles.begin(), expectedDoubles.end());
    EXPECT_EQ(doubles, expectedDoubles);
    // Documents 12 and 3 both had 10 pages. The record of 3 is gone, that of 12 now names 5, and
    // the deleted document's @gone value has left no record in this tree.
    EXPECT_EQ(ReadRawRecords<Tolvan::Detail::LongValueTree>(CopyFile("LexiconCFL.lcf")),
              (RawRecords{{LittleEndian(std::int32_t{10}) + Counted("@pages"), LittleEndian(5U)}}));
    EXPECT_EQ(ReadRawRecords<Tolvan::Detail::DateValueTree>(CopyFile("LexiconCFT.lcf")).size(), 2u);

    const auto copy = OpenCopy(info);
    Lexicon::CustomFieldRegistry registry = copy->GetCustomFieldRegistry();
    // This test does not add "@sysdocid" itself, so it is taken out and the comparison covers the
    // four fields added above.
    registry.erase("@sysdocid");
    // The largest document ids count the new ids only; a field whose
    // values all went stays registered.
    const Lexicon::CustomFieldRegistry expected{
        {"@gone", {Tolvan::CustomFieldValue::TYPE_LONG, 0}},
        {"@pages", {Tolvan::CustomFieldValue::TYPE_LONG, 5}},
        {"@ratio", {Tolvan::CustomFieldValue::TYPE_DOUBLE, 5}},
        {"@when", {Tolvan::CustomFieldValue::TYPE_DATE, 5}},
    };
    EXPECT_EQ(registry, expected);
    Vorsk::RefCountToConst<Vorsk::BitVector> bits;
    copy->GetDocumentsListForCustomField(CustomField("@ratio", "@ratio", 2.5), Lexicon::OPERATOR_EQUAL, bits);
    // The loop below runs to the vector's own size, so an empty result would pass it without a
    // single check. The size is therefore asserted first.
    ASSERT_EQ(bits->size(), 7u);
    for (std::uint32_t d = 0; d < bits->size(); ++d)
        EXPECT_EQ(bits->at(d), d == 2 || d == 5) << d;
    copy->GetDocumentsListForCustomField(CustomField("@ratio", "@ratio", 1.5), Lexicon::OPERATOR_EQUAL, bits);
    EXPECT_EQ(LexiconShrinkTesting::SetBits(*bits), 0u);
    // The value of @gone was 7, so a record left behind would match "not equal to 0" and set a
    // bit.
    copy->GetDocumentsListForCustomField(CustomField("@gone", "@gone", std::int32_t{0}), Lexicon::OPERATOR_NOTEQUAL, bits);
    EXPECT_EQ(LexiconShrinkTesting::SetBits(*bits), 0u);
}

TEST_F(LexiconShrink, EmptyLexiconGivesSixEmptyFiles)
{
    const auto source = Source().Open();
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> progress(new Vorsk::LogEntry());
    Vorsk::ByteStreamBuf info;
    source->Shrink(CopyFolder(), info, {}, {}, {}, {}, progress, SliceLexiconTesting::g_NoStop);
    EXPECT_EQ(progress->GetProgress(), 1.0);
    ASSERT_EQ(CopyFiles(), LexiconShrinkTesting::LexiconFileNames());
    // One map type can read the six files here because just their emptiness is tested and no
    // record is interpreted.
    for (const std::string& name : LexiconShrinkTesting::LexiconFileNames())
        EXPECT_TRUE(ReadRawRecords<Tolvan::LexiconWordMap>(CopyFile(name)).empty()) << name;
    // Counters 0 and 3,000,000,000, no field.
    EXPECT_EQ(info.Bytes(), LittleEndian(0U) + LittleEndian(SMALL) + LittleEndian(0U));
}

TEST_F(LexiconShrink, CancelInTheSecondPhaseWritesNothing)
{
    const auto source = Source().Open();
    LexiconShrinkTesting::FillTermsAndValues(*source, 100, 3000);
    std::atomic<bool> cancel{false};
    // The frequent terms end at 0.05 and the other terms at 0.5, so the first value above 0.06
    // falls within the second phase. The probe runs this hook inside the compaction's own progress
    // call, which makes the moment of cancelling repeatable without a second thread.
    const Vorsk::SmartPtr<ProgressProbe> progress(new ProgressProbe([&cancel](double value) {
        // Past the frequent terms: the other terms are being copied.
        if (value > 0.06)
            cancel = true;
    }));
    Vorsk::ByteStreamBuf info;
    source->Shrink(CopyFolder(), info, {}, {}, {}, {}, progress, cancel);
    // An empty state tells a cancelled compaction from a finished one, since even an empty lexicon
    // writes its counters. Progress cannot tell them apart: it ends at 1 in both cases.
    EXPECT_TRUE(info.Bytes().empty());
    EXPECT_EQ(progress->GetProgress(), 1.0);
    // Nothing beyond the second phase was reported before the final 1.
    ASSERT_GE(progress->Values().size(), 2u);
    // The index would wrap around with fewer than two values, hence the assertion before it.
    EXPECT_LE(progress->Values()[progress->Values().size() - 2], 0.5);
    // The first phase (100 frequent and 30 small terms) was committed; the
    // second rolled back; the others never ran.
    EXPECT_EQ(ReadRawRecords<Tolvan::LexiconWordMap>(CopyFile("Lexicon-Freq.ltr")).size(), 130u);
    for (const char* name : {"Lexicon.ltr", "LexiconCFS.lcf", "LexiconCFD.lcf", "LexiconCFL.lcf", "LexiconCFT.lcf"})
        EXPECT_TRUE(ReadRawRecords<Tolvan::LexiconWordMap>(CopyFile(name)).empty()) << name;
}

TEST_F(LexiconShrink, AnErrorInATermPhaseLeavesOnlyTheLexiconFiles)
{
    const auto source = Source().Open();
    LexiconShrinkTesting::FillTermsAndValues(*source, 100, 3000);
    // The hook throws out of SetProgress in the middle of the second phase, so the exception has
    // to pass through Shrink while a tree of the copy is being filled.
    const Vorsk::SmartPtr<ProgressProbe> progress(new ProgressProbe([](double value) {
        if (value > 0.06)
            throw std::runtime_error("progress sink failed");
    }));
    Vorsk::ByteStreamBuf info;
    EXPECT_THROW(source->Shrink(CopyFolder(), info, {}, {}, {}, {}, progress, SliceLexiconTesting::g_NoStop),
                 std::runtime_error);
    EXPECT_TRUE(info.Bytes().empty());
    // No temporary file remains beside the copy.
    EXPECT_EQ(CopyFiles(), LexiconShrinkTesting::LexiconFileNames());
    // The source still serves and takes changes.
    std::uint32_t id = 0;
    EXPECT_TRUE(source->FindTermID("w17", id));
    CommitLexicon(*source, [](Lexicon& l) {
        bool added = false;
        l.AddTerm("after", 1, false, added);
        EXPECT_TRUE(added);
    });
    // A new compaction into the same folder replaces the failed one.
    source->Shrink(CopyFolder(), info, {}, {}, {}, {}, nullptr, SliceLexiconTesting::g_NoStop);
    // The source now holds "after" as well, so equality also shows that the second compaction read
    // the current terms and kept nothing of the failed copy.
    EXPECT_EQ(TermsOf(*OpenCopy(info)), TermsOf(*source));
}

TEST_F(LexiconShrink, ProgressRunsFromItsValueToOne)
{
    const auto source = Source().Open();
    LexiconShrinkTesting::FillTermsAndValues(*source, 500, 2000);
    for (const double start : {0.0, 0.4}) {
        SCOPED_TRACE(start);
        const Vorsk::SmartPtr<ProgressProbe> progress(new ProgressProbe([](double) {}));
        // The compaction has to scale its progress into what remains above this value. The probe
        // records this call too, so the first recorded value is the start itself, and the sorted
        // order then rules out any later value below it.
        progress->SetProgress(start);
        Vorsk::ByteStreamBuf info;
        source->Shrink(CopyFolder(), info, {}, {}, {}, {}, progress, SliceLexiconTesting::g_NoStop);
        const std::vector<double>& values = progress->Values();
        ASSERT_GT(values.size(), 20u);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_GE(values.front(), start);
        EXPECT_EQ(values.back(), 1.0);
        // Each phase ends on its share: 5 % for the frequent terms, 45 %
        // for the others, then 15, 5, 15 and 15 %.
        for (const double end : {0.05, 0.5, 0.65, 0.7, 0.85}) {
            // With a start of 0.4, the phase ending at 0.65 must report 0.4 + 0.65 * 0.6 = 0.79.
            // The comparison allows 1e-9 for floating-point rounding.
            const double expected = start + end * (1 - start);
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&](double v) { return std::abs(v - expected) < 1e-9; }))
                << expected;
        }
    }
}

TEST_F(LexiconShrink, RefusesItsOwnFolderAndListsOutOfOrder)
{
    const auto source = Source().Open();
    LexiconShrinkTesting::FillTermsAndValues(*source, 10, 10);
    const std::u16string own(Source().Path().begin(), Source().Path().end());
    const auto& noStop = SliceLexiconTesting::g_NoStop;
    Vorsk::ByteStreamBuf info;
    EXPECT_THROW(source->Shrink(own, info, {}, {}, {}, {}, nullptr, noStop), std::invalid_argument);
    // The same folder spelled differently must be refused as well, so comparing the path strings
    // would not be enough.
    EXPECT_THROW(source->Shrink(own + u"/.", info, {}, {}, {}, {}, nullptr, noStop), std::invalid_argument);
    // The lists must rise strictly by old id. The four cases are a descending list, an old id
    // mapped twice, a repeated id and descending pairs.
    EXPECT_THROW(source->Shrink(CopyFolder(), info, ShrinkIDs({4, 2}), {}, {}, {}, nullptr, noStop), std::invalid_argument);
    EXPECT_THROW(source->Shrink(CopyFolder(), info, {}, {{4, 1}, {4, 2}}, {}, {}, nullptr, noStop), std::invalid_argument);
    EXPECT_THROW(source->Shrink(CopyFolder(), info, {}, {}, ShrinkIDs({9, 9}), {}, nullptr, noStop), std::invalid_argument);
    EXPECT_THROW(source->Shrink(CopyFolder(), info, {}, {}, {}, {{5, 1}, {3, 0}}, nullptr, noStop), std::invalid_argument);
    EXPECT_TRUE(info.Bytes().empty());
    std::uint32_t id = 0;
    EXPECT_TRUE(source->FindTermID("w3", id));
}

TEST_F(LexiconShrink, CopiesWhileTheLexiconTakesTransactions)
{
    const auto source = Source().Open();
    LexiconShrinkTesting::FillTermsAndValues(*source, 2000, 30000);
    // Taken before the writer starts, so it holds just the terms the copy is bound to contain.
    const LexiconShrinkTesting::TermPlaces before = TermsOf(*source);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; !done.load(); ++round) {
            CommitLexicon(*source, [round](Lexicon& l) {
                bool added = false;
                // The "x" between round and index keeps the names distinct: round 1 with index 11
                // and round 11 with index 1 would otherwise give the same term.
                for (int i = 0; i < 50; ++i)
                    l.AddTerm("new" + std::to_string(round) + "x" + std::to_string(i), 1, false, added);
                l.AddCustomField(CustomField("@pages", "@pages", std::int32_t{round}), static_cast<std::uint32_t>(round % 1000));
            });
        }
    });
    std::thread reader([&] {
        std::uint32_t id = 0;
        while (!done.load())
            EXPECT_TRUE(source->FindTermID("w12345", id));
    });
    Vorsk::ByteStreamBuf info;
    try {
        source->Shrink(CopyFolder(), info, {}, {}, {}, {}, nullptr, SliceLexiconTesting::g_NoStop);
    } catch (...) {
        // Destroying a std::thread that has not been joined ends the process. Both threads must be
        // stopped and joined before the exception goes on, also because they use locals of this
        // function by reference.
        done = true;
        writer.join();
        reader.join();
        throw;
    }
    done = true;
    writer.join();
    reader.join();
    // Every term of before the compaction is in the copy, in its place;
    // terms added meanwhile may or may not be.
    const LexiconShrinkTesting::TermPlaces copied = TermsOf(*OpenCopy(info));
    for (const auto& [term, place] : before) {
        const auto found = copied.find(term);
        // The assertion stops the test on a missing term, before the next line would dereference
        // the end iterator. With no lists given, id and tree must both be unchanged.
        ASSERT_NE(found, copied.end()) << term;
        EXPECT_EQ(found->second, place) << term;
    }
}

} // namespace
