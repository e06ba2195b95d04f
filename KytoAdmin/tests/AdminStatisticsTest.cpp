// The index and query statistics snapshots over answers of the fake
// instance: the three scopes of the index figures, sizes beyond 32 bits,
// the completion figures, the date in UTC whatever the zone, the query
// figures and their top lists, and a script reading both.

#include "AdminObjectModelTestSupport.h"
#include "AdminScriptSupport.h"

#include "COMQueryStatistics.h"
#include "COMStatistics.h"

#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/QueryStatisticsRecords.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

namespace KytoAdmin::Testing::StatisticsObjects {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::KeywordIndexEngineCollectionStatistics;
using Tolvan::KeywordIndexEngineSliceStatistics;
using Tolvan::Testing::FakeInstance;

// Derives each figure from one base so that no two counts are equal: base 20 gives 20 documents,
// 21 deleted, 22 to add, 23 to delete, and sizes of 20000 and 2000. A getter that reads the
// neighbouring field therefore returns a number the tests do not expect.
KeywordIndexEngineCollectionStatistics Figures(std::uint32_t base)
{
    KeywordIndexEngineCollectionStatistics figures;
    figures.NumberOfDocuments = base;
    figures.DeletedDocuments = base + 1;
    figures.PendingDocumentsToAdd = base + 2;
    figures.PendingDocumentsToDelete = base + 3;
    figures.OriginalSize = 1000ull * base;
    figures.DeletedOriginalSize = 100ull * base;
    return figures;
}

// Each pair is a collection id and the base handed to Figures. Disk space and pending transactions
// belong to the slice as a whole, not to a collection.
KeywordIndexEngineSliceStatistics Slice(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& collections,
                                        std::uint64_t disk, std::uint32_t transactions)
{
    KeywordIndexEngineSliceStatistics slice;
    for (const auto& [id, base] : collections)
        slice.SetCollectionStats(id, Figures(base));
    slice.SetDiskSpaceUsed(disk);
    slice.SetPendingTransactions(transactions);
    return slice;
}

// Index 1: mirror 1 with slices 1 and 2, mirror 2 with slice 1; index 2:
// one slice. Collections 1 and 2 of index 1 are in every slice.
Tolvan::ResultRetrieveInformations Answer()
{
    Tolvan::ResultRetrieveInformations answer;
    auto& statistics = answer.KIEStatistics();
    // The first three arguments are index, mirror and slice, in that order. The bases 10 to 70 add
    // up to 280 over the instance and to 210 over index 1, while disk space and transactions
    // differ per slice, so a slice left out or counted twice shows in the sums.
    statistics.SetSliceStats(1, 1, 1, Slice({{1, 10}, {2, 20}}, 1000, 1));
    statistics.SetSliceStats(1, 1, 2, Slice({{1, 30}, {2, 40}}, 2000, 2));
    statistics.SetSliceStats(1, 2, 1, Slice({{1, 50}, {2, 60}}, 3000, 3));
    statistics.SetSliceStats(2, 1, 1, Slice({{5, 70}}, 4000, 4));
    // These three figures and the additional 7 below belong to no slice. They are added once to
    // the 10000 of the four slices, which makes 10562 in all, and each has its own decimal place,
    // so a missing one can be told from the result.
    statistics.SetDocumentsManagerDiskSpaceUsed(500);
    statistics.SetLinksRankingEngineDiskSpaceUsed(50);
    statistics.SetContainerDiskSpaceUsed(5);
    statistics.SetShrinkCompletionPct(-1);
    statistics.SetCommitCompletionPct(-1);
    statistics.SetStatisticsDateTime(Vorsk::DateTime(0));
    answer.SetAdditionalDiskSpaceUsed(7);
    // Each entry is keyed by index and collection and holds the documents to convert, then those
    // to index. The entries are kept apart from the slice figures, so they are not multiplied by
    // slices or mirrors: the sums are 3 + 5 + 7 = 15 and 4 + 6 + 8 = 18.
    answer.SetPendingDocumentsStatistics({{{1, 1}, {3, 4}}, {{1, 2}, {5, 6}}, {{2, 5}, {7, 8}}});
    return answer;
}

class Statistics : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearErrorInfo();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // connected m_Admin.
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
    }
    // A snapshot of `answer`, through the pipe.
    Vorsk::SmartPtr<IStatistics> Snapshot(const Tolvan::ResultRetrieveInformations& answer)
    {
        // The answer has to be queued before the getter is called, because the getter's request is
        // what consumes it.
        m_Fake.AnswerOnce(InstanceMessages::RetrieveInformation, FakeInstance::Result(answer));
        IDispatch* statistics = nullptr;
        EXPECT_EQ(m_Admin->get_Statistics(VARIANT_TRUE, &statistics), S_OK);
        // The cast makes no QueryInterface call, so it relies on the returned pointer being the
        // object's IStatistics interface. The false makes the smart pointer take over the
        // reference the getter handed out instead of adding another.
        return Vorsk::SmartPtr<IStatistics>(static_cast<IStatistics*>(statistics), false);
    }
    Vorsk::SmartPtr<IQueryStatistics> QuerySnapshot(const Tolvan::ResultQueryStatistics& answer)
    {
        m_Fake.AnswerOnce(InstanceMessages::QueryStatistics, FakeInstance::Result(answer));
        // DATE 25569 is 1970-01-01, so the period is the first day of the Unix epoch. The answer
        // is fixed in advance, so the dates do not influence the figures that come back.
        DATE begin = 25569.0;
        DATE end = 25570.0;
        std::int16_t index = 1;
        VariantArray names(std::vector<std::u16string>{u"Docs"});
        IDispatch* statistics = nullptr;
        EXPECT_EQ(m_Admin->GetQueryStatistics(&begin, &end, names.AsVariant(), &index, &statistics), S_OK);
        return Vorsk::SmartPtr<IQueryStatistics>(static_cast<IQueryStatistics*>(statistics), false);
    }

    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin = MakeRoot();
};

using Long = std::function<HRESULT(IStatistics&, std::int32_t*)>;
using Double = std::function<HRESULT(IStatistics&, double*)>;

// The start value is one that no test expects, so a getter that returns S_OK without writing its
// result still fails the comparison. Taking a std::function lets the same helper accept a plain
// member pointer and a lambda that has already bound an index or collection id. DoubleOf works the
// same way.
std::int32_t LongOf(IStatistics& statistics, const Long& read)
{
    std::int32_t value = -12345;
    EXPECT_EQ(read(statistics, &value), S_OK);
    return value;
}

double DoubleOf(IStatistics& statistics, const Double& read)
{
    double value = -12345;
    EXPECT_EQ(read(statistics, &value), S_OK);
    return value;
}

TEST_F(Statistics, TheThreeScopes)
{
    const Tolvan::ResultRetrieveInformations answer = Answer();
    // One snapshot serves the whole test, so the three scopes are checked against each other on
    // the same data.
    const auto statistics = Snapshot(answer);
    const auto& totals = answer.KIEStatistics();

    // The whole instance: the shared types' totals.
    struct Total {
        const char* name;
        Long read;
        std::uint32_t expected;
    };
    // The document counts are compared with the totals the shared types compute themselves. The
    // pending conversions, pending indexings and transactions are written out by hand from the
    // numbers in Answer.
    for (const Total& total : {
             Total{"documents", &IStatistics::get_NumberOfDocuments, totals.GetTotalNumberOfDocuments()},
             Total{"deleted", &IStatistics::get_NumberOfDeletedDocuments, totals.GetTotalDeletedDocuments()},
             Total{"to add", &IStatistics::get_NumberOfPendingDocumentsToAdd, totals.GetTotalPendingDocumentsToAdd()},
             Total{"to delete", &IStatistics::get_NumberOfPendingDocumentsToDelete,
                   totals.GetTotalPendingDocumentsToDelete()},
             Total{"to convert", &IStatistics::get_NumberOfPendingDocumentsToConvert, 3 + 5 + 7},
             Total{"to index", &IStatistics::get_NumberOfPendingDocumentsToIndex, 4 + 6 + 8},
             Total{"transactions", &IStatistics::get_NumberOfPendingTransactions, 1 + 2 + 3 + 4},
         }) {
        EXPECT_EQ(LongOf(*statistics, total.read), static_cast<std::int32_t>(total.expected)) << total.name;
    }
    // Pins the shared total to a hand-worked 280. Without it, the getter and the shared types
    // could agree on the same wrong number.
    EXPECT_EQ(totals.GetTotalNumberOfDocuments(), 10u + 20 + 30 + 40 + 50 + 60 + 70);
    EXPECT_EQ(DoubleOf(*statistics, &IStatistics::get_OriginalDocumentsSize),
              static_cast<double>(totals.GetTotalOriginalSize()));
    EXPECT_EQ(DoubleOf(*statistics, &IStatistics::get_DeletedOriginalDocumentsSize),
              static_cast<double>(totals.GetTotalDeletedOriginalSize()));
    EXPECT_EQ(DoubleOf(*statistics, &IStatistics::get_DiskSpaceUsed), 1000.0 + 2000 + 3000 + 4000 + 500 + 50 + 5 + 7);

    // One collection: the first slice of its index only.
    const auto collection = [&](auto read, std::int32_t index, std::int32_t id) {
        // Binds the ids and leaves the output pointer open. The parameters are auto because some
        // getters write an int32 and others a double, and everything is captured by value because
        // the returned lambda outlives this call.
        return [=](IStatistics& s, auto* out) { return (s.*read)(index, id, out); };
    };
    const auto perIndex = [&](auto read, std::int32_t index) {
        return [=](IStatistics& s, auto* out) { return (s.*read)(index, out); };
    };
    // 65537 is 0x10001, whose low 16 bits are 1. Expecting the same figures for both values fixes
    // the rule that an index id is cut to 16 bits.
    for (const std::int32_t index : {1, 65537}) {
        SCOPED_TRACE(index);
        // Collection 2 has bases 20, 40 and 60 in the three slices of index 1. Only mirror 1,
        // slice 1 counts here, so the result is 20 and not the sum of 120.
        EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfDocuments, index, 2)), 20);
        EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfDeletedDocuments, index, 2)), 21);
        EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfPendingDocumentsToAdd, index, 2)),
                  22);
        EXPECT_EQ(
            LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfPendingDocumentsToDelete, index, 2)),
            23);
        EXPECT_EQ(DoubleOf(*statistics, collection(&IStatistics::get_CollectionOriginalDocumentsSize, index, 1)),
                  10000.0);
        EXPECT_EQ(DoubleOf(*statistics, collection(&IStatistics::get_CollectionDeletedOriginalDocumentsSize, index, 1)),
                  1000.0);
        // Pending entries come from the separate list, where index 1 and collection 2 hold 5 to
        // convert and 6 to index.
        EXPECT_EQ(
            LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfPendingDocumentsToConvert, index, 2)), 5);
        EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfPendingDocumentsToIndex, index, 2)),
                  6);

        // One index: every slice of every mirror.
        EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfDocuments, index)),
                  10 + 20 + 30 + 40 + 50 + 60);
        // Index 1 has six collection entries, two in each of its three slices. Figures adds 1 to
        // each deleted count, so 210 grows by 6; the next two getters have offsets of 2 and 3 and
        // grow by 12 and 18.
        EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfDeletedDocuments, index)),
                  10 + 20 + 30 + 40 + 50 + 60 + 6);
        EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfPendingDocumentsToAdd, index)),
                  10 + 20 + 30 + 40 + 50 + 60 + 12);
        EXPECT_EQ(
            LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfPendingDocumentsToDelete, index)),
            10 + 20 + 30 + 40 + 50 + 60 + 18);
        // Only the entries of collections 1 and 2 belong to this index. The 7 of index 2 must stay
        // out, which leaves 8.
        EXPECT_EQ(
            LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfPendingDocumentsToConvert, index)),
            3 + 5);
        EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfPendingDocumentsToIndex, index)),
                  4 + 6);
        EXPECT_EQ(DoubleOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexOriginalDocumentsSize, index)),
                  1000.0 * (10 + 20 + 30 + 40 + 50 + 60));
        EXPECT_EQ(DoubleOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexDeletedOriginalDocumentsSize, index)),
                  100.0 * (10 + 20 + 30 + 40 + 50 + 60));
    }

    // An index the answer lacks: 0 everywhere.
    for (const std::int32_t index : {3, 0}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfDocuments, index, 1)), 0);
        EXPECT_EQ(DoubleOf(*statistics, collection(&IStatistics::get_CollectionOriginalDocumentsSize, index, 1)), 0.0);
        EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfDocuments, index)), 0);
        EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfPendingDocumentsToConvert, index)),
                  0);
        EXPECT_EQ(DoubleOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexDeletedOriginalDocumentsSize, index)),
                  0.0);
    }
    // A collection without figures in the first slice: 0.
    EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfDocuments, 2, 1)), 0);
    // Index 2 holds collection 5 alone, with base 70. This shows that the 0 for collection 1 comes
    // from the missing collection and not from a missing index.
    EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfDocuments, 2, 5)), 70);

    // A pair without a pending entry: 0, and no sum changes.
    EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfPendingDocumentsToConvert, 1, 9)), 0);
    EXPECT_EQ(LongOf(*statistics, collection(&IStatistics::get_CollectionNumberOfPendingDocumentsToIndex, 4, 9)), 0);
    EXPECT_EQ(LongOf(*statistics, &IStatistics::get_NumberOfPendingDocumentsToConvert), 3 + 5 + 7);
    EXPECT_EQ(LongOf(*statistics, &IStatistics::get_NumberOfPendingDocumentsToIndex), 4 + 6 + 8);
    EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfPendingDocumentsToConvert, 1)), 8);
    EXPECT_EQ(LongOf(*statistics, perIndex(&IStatistics::get_PhysicalIndexNumberOfPendingDocumentsToIndex, 1)), 10);

    EXPECT_EQ(statistics->get_NumberOfDocuments(nullptr), E_POINTER);
    EXPECT_EQ(statistics->get_DiskSpaceUsed(nullptr), E_POINTER);
    EXPECT_EQ(statistics->get_CollectionNumberOfDocuments(1, 1, nullptr), E_POINTER);
    EXPECT_EQ(statistics->get_StatisticsDateTime(nullptr), E_POINTER);
    EXPECT_EQ(statistics->get_CachedStatistics(nullptr), E_POINTER);
}

TEST_F(Statistics, SizesCountsAndFlagsAsTheyStand)
{
    Tolvan::ResultRetrieveInformations answer;
    auto& statistics = answer.KIEStatistics();
    KeywordIndexEngineSliceStatistics slice;
    KeywordIndexEngineCollectionStatistics big;
    // 3000000000 fits an unsigned 32-bit count but not a signed one, and the two sizes here need
    // more than 32 bits. Doubles hold whole numbers exactly up to 2^53, so the sizes can be
    // compared for equality.
    big.NumberOfDocuments = 3000000000u;
    big.OriginalSize = 6000000000ull;
    slice.SetCollectionStats(1, big);
    slice.SetDiskSpaceUsed(5000000000ull);
    statistics.SetSliceStats(1, 1, 1, slice);
    statistics.SetShrinkCompletionPct(-1);
    statistics.SetCommitCompletionPct(-1);
    statistics.SetCachedStatistics(true);
    answer.SetAdditionalDiskSpaceUsed(1000);
    const auto snapshot = Snapshot(answer);
    // The slice's 5000000000 and the additional 1000 have to be added in more than 32 bits for
    // this sum to come out.
    EXPECT_EQ(DoubleOf(*snapshot, &IStatistics::get_DiskSpaceUsed), 5000001000.0);
    EXPECT_EQ(DoubleOf(*snapshot, &IStatistics::get_OriginalDocumentsSize), 6000000000.0);
    // Above 2^31 a count reads negative, as designed.
    EXPECT_EQ(LongOf(*snapshot, &IStatistics::get_NumberOfDocuments), static_cast<std::int32_t>(3000000000u));
    EXPECT_EQ(LongOf(*snapshot, &IStatistics::get_ShrinkCompletionPct), -1);
    EXPECT_EQ(LongOf(*snapshot, &IStatistics::get_CommitCompletionPct), -1);
    VARIANT_BOOL cached = 0;
    ASSERT_EQ(snapshot->get_CachedStatistics(&cached), S_OK);
    EXPECT_EQ(cached, VARIANT_TRUE);

    // The same answer is changed in place and sent again, so the second snapshot differs from the
    // first only in these three values.
    statistics.SetShrinkCompletionPct(40);
    statistics.SetCommitCompletionPct(75);
    statistics.SetCachedStatistics(false);
    const auto running = Snapshot(answer);
    EXPECT_EQ(LongOf(*running, &IStatistics::get_ShrinkCompletionPct), 40);
    EXPECT_EQ(LongOf(*running, &IStatistics::get_CommitCompletionPct), 75);
    // The variable still holds VARIANT_TRUE from the first snapshot, so reading VARIANT_FALSE
    // proves that the getter wrote it.
    ASSERT_EQ(running->get_CachedStatistics(&cached), S_OK);
    EXPECT_EQ(cached, VARIANT_FALSE);
}

// The process's zone for the length of a case.
class Zone {
public:
    // Changes TZ for the whole process, and tzset makes the C library take up the new value. The
    // old value is copied into a string because the pointer from getenv may not survive the setenv
    // that follows.
    explicit Zone(const char* zone)
    {
        if (const char* current = std::getenv("TZ"))
            m_Saved = current;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone()
    {
        // An empty m_Saved means TZ was not set at all, which is not the same as being set to an
        // empty text, so the variable is then removed rather than written back.
        if (m_Saved)
            ::setenv("TZ", m_Saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_Saved;
};

TEST_F(Statistics, TheDateIsReadInUTCWhateverTheZone)
{
    for (const char* zone : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        // The object needs a name: an unnamed temporary would be destroyed at the end of the
        // statement and restore the old zone before the snapshot is taken.
        const Zone set(zone);
        // 86400 + 43200 seconds are a day and a half, which gives 25569 + 1.5 = 25570.5. A reading
        // in local time would move the result: in New York, five hours behind UTC, second 0 would
        // come out near 25568.79.
        for (const auto& [seconds, expected] : {std::pair<std::int32_t, double>{0, 25569.0},
                                                std::pair<std::int32_t, double>{86400 + 43200, 25570.5}}) {
            Tolvan::ResultRetrieveInformations answer;
            answer.KIEStatistics().SetStatisticsDateTime(Vorsk::DateTime(seconds));
            DATE date = 0;
            ASSERT_EQ(Snapshot(answer)->get_StatisticsDateTime(&date), S_OK);
            EXPECT_EQ(date, expected) << seconds;
        }
    }
}

// ---- Query statistics ----

Tolvan::ResultQueryStatistics QueryAnswer()
{
    // The averages are fractions a double holds exactly, such as 0.25 and 12.125, so the test can
    // compare them for equality after the trip through the pipe.
    Tolvan::ResultQueryStatistics answer;
    answer.SetNumberOfQueries(3000000000u);
    answer.SetNumberOfCorrectedQueries(2);
    answer.SetNumberOfErroneousQueries(3);
    answer.SetNumberOfUnsuccessfulQueries(4);
    answer.SetAverageQueriesPerDay(1.5);
    answer.SetAverageResponseTime(0.25);
    answer.SetAverageKeywordCount(2.75);
    answer.SetAverageResultCount(12.125);
    // The list is sorted neither by keyword nor by value and has an empty keyword in the middle,
    // so sorting it or dropping the empty entry would be noticed.
    answer.SetTopKeywords({{u"zebra", 9.0}, {u"", 4.5}, {u"apple", 7.0}});
    answer.SetTopCollections({{u"Mail", 3.0}, {u"Docs", 8.0}});
    return answer;
}

// Takes ownership of the array and returns its elements as smart pointers. The checks use EXPECT
// because a fatal assertion needs a void function, hence the explicit return for a null array. An
// element that lacks the interface is kept as a null pointer, so the size still equals the array's
// count.
template <class Item>
std::vector<Vorsk::SmartPtr<Item>> Items(SAFEARRAY* array)
{
    std::vector<Vorsk::SmartPtr<Item>> items;
    EXPECT_NE(array, nullptr);
    if (array == nullptr)
        return items;
    EXPECT_EQ(array->cDims, 1u);
    EXPECT_EQ(array->rgsabound[0].lLbound, 0);
    EXPECT_EQ(array->fFeatures & FADF_VARIANT, FADF_VARIANT);
    const auto* elements = static_cast<const VARIANT*>(array->pvData);
    for (std::uint32_t i = 0; i < array->rgsabound[0].cElements; ++i) {
        EXPECT_EQ(elements[i].vt, VT_DISPATCH);
        Item* item = nullptr;
        // QueryInterface adds a reference of its own, which the smart pointer takes over. The
        // items therefore stay alive when the array is destroyed below and gives up its
        // references.
        if (elements[i].pdispVal != nullptr)
            elements[i].pdispVal->QueryInterface(Item::uuid, reinterpret_cast<void**>(&item));
        items.emplace_back(item, false);
    }
    SafeArrayDestroy(array);
    return items;
}

TEST_F(Statistics, QueryFiguresAndTopListsAsSent)
{
    const auto statistics = QuerySnapshot(QueryAnswer());
    std::int32_t count = 0;
    ASSERT_EQ(statistics->get_NumberOfQueries(&count), S_OK);
    EXPECT_EQ(count, static_cast<std::int32_t>(3000000000u));
    ASSERT_EQ(statistics->get_NumberOfCorrectedQueries(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(statistics->get_NumberOfErroneousQueries(&count), S_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(statistics->get_NumberOfUnsuccessfulQueries(&count), S_OK);
    EXPECT_EQ(count, 4);
    double average = 0;
    ASSERT_EQ(statistics->get_AverageQueriesPerDay(&average), S_OK);
    EXPECT_EQ(average, 1.5);
    ASSERT_EQ(statistics->get_AverageResponseTime(&average), S_OK);
    EXPECT_EQ(average, 0.25);
    ASSERT_EQ(statistics->get_AverageKeywordCount(&average), S_OK);
    EXPECT_EQ(average, 2.75);
    ASSERT_EQ(statistics->get_AverageResultCount(&average), S_OK);
    EXPECT_EQ(average, 12.125);
    EXPECT_EQ(statistics->get_NumberOfQueries(nullptr), E_POINTER);
    EXPECT_EQ(statistics->get_AverageResultCount(nullptr), E_POINTER);
    EXPECT_EQ(statistics->get_TopKeywords(nullptr), E_POINTER);

    // In the answer's order, new objects at every read.
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(statistics->get_TopKeywords(&array), S_OK);
    // Items destroys the array, so the same variable can receive the second one.
    const auto first = Items<ITopKeyword>(array);
    ASSERT_EQ(statistics->get_TopKeywords(&array), S_OK);
    const auto second = Items<ITopKeyword>(array);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    const std::vector<std::pair<std::u16string, double>> expected{{u"zebra", 9.0}, {u"", 4.5}, {u"apple", 7.0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Both lists are still held here, so different addresses do mean different objects. Had
        // the first list been released, a new object could have landed at an old address.
        EXPECT_NE(first[i].Get(), second[i].Get());
        for (const auto* items : {&first, &second}) {
            BSTR keyword = nullptr;
            ASSERT_EQ((*items)[i]->get_Keyword(&keyword), S_OK);
            // An empty keyword is an empty BSTR, not a null one.
            EXPECT_NE(keyword, nullptr);
            EXPECT_EQ(Take(keyword), expected[i].first);
            double value = 0;
            ASSERT_EQ((*items)[i]->get_Value(&value), S_OK);
            EXPECT_EQ(value, expected[i].second);
        }
    }
    ASSERT_EQ(statistics->get_TopCollections(&array), S_OK);
    const auto collections = Items<ITopCollection>(array);
    ASSERT_EQ(collections.size(), 2u);
    BSTR name = nullptr;
    ASSERT_EQ(collections[0]->get_Name(&name), S_OK);
    EXPECT_EQ(Take(name), u"Mail");
    double value = 0;
    ASSERT_EQ(collections[1]->get_Value(&value), S_OK);
    EXPECT_EQ(value, 8.0);
    EXPECT_EQ(collections[1]->get_Name(nullptr), E_POINTER);

    // No top keywords: an empty array, not a null one.
    const auto empty = QuerySnapshot(Tolvan::ResultQueryStatistics());
    // The pointer still names an array that Items has destroyed. Setting it to null makes the
    // check below show that the getter supplied an array.
    array = nullptr;
    ASSERT_EQ(empty->get_TopKeywords(&array), S_OK);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->rgsabound[0].cElements, 0u);
    EXPECT_EQ(array->rgsabound[0].lLbound, 0);
    // This array does not go through Items, so it has to be destroyed here.
    SafeArrayDestroy(array);
}

// The DATEs of a period reach the instance as the instants they name, read
// as UTC: January 2038 up to the 19th is itself (the default period ends on
// the 18th, one day below the 32-bit limit), later dates the largest value.
TEST_F(Statistics, ThePeriodsDatesReachTheInstanceAsTheirInstants)
{
    struct Case {
        std::uint16_t year, month, day, hour, minute, second;
        std::int32_t expected;
    };
    // The expected values are seconds since 1970. 2038-01-19 03:14:07 is exactly 2147483647, the
    // largest signed 32-bit value; the case one second later and the one in 2040 are held at that
    // value instead of wrapping to a negative one.
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2004, 12, 10, 14, 42, 24, 1102689744},
        {2037, 1, 18, 3, 14, 7, 2115861247},
        {2038, 1, 1, 0, 0, 0, 2145916800},
        {2038, 1, 18, 3, 14, 7, Tolvan::RequestQueryStatistics::DEFAULT_END_DATE},
        {2038, 1, 19, 3, 14, 7, 2147483647},
        {2038, 1, 19, 3, 14, 8, 2147483647},
        {2040, 6, 1, 0, 0, 0, 2147483647},
    };
    for (const char* zone : {"UTC", "America/New_York", "Pacific/Kiritimati"}) {
        const Zone set(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                         std::to_string(c.day) + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute) +
                         ":" + std::to_string(c.second));
            SYSTEMTIME fields{};
            fields.wYear = c.year;
            fields.wMonth = c.month;
            fields.wDay = c.day;
            fields.wHour = c.hour;
            fields.wMinute = c.minute;
            fields.wSecond = c.second;
            // A time of day becomes a fraction of a day: 14:42:24 is 52944 / 86400, about 0.61278,
            // which a double cannot hold exactly. Since the expected values are exact to the
            // second, the way back from the fraction has to land on the right second.
            DATE end = 0;
            ASSERT_TRUE(SystemTimeToVariantTime(&fields, &end));
            DATE begin = 25569.0; // 1970-01-01
            // Requests of the previous round are dropped so that exactly one is found below. Each
            // round also queues its own answer.
            m_Fake.ClearRequests();
            m_Fake.AnswerOnce(InstanceMessages::QueryStatistics, FakeInstance::Result(Tolvan::ResultQueryStatistics()));
            std::int16_t index = 1;
            VariantArray names(std::vector<std::u16string>{u"Docs"});
            IDispatch* statistics = nullptr;
            ASSERT_EQ(m_Admin->GetQueryStatistics(&begin, &end, names.AsVariant(), &index, &statistics), S_OK);
            // Only the request matters in this test, so the reference to the snapshot is given
            // back at once.
            statistics->Release();
            const auto requests = m_Fake.Requests(InstanceMessages::QueryStatistics);
            ASSERT_EQ(requests.size(), 1u);
            const auto& request = requests[0].Record<Tolvan::RequestQueryStatistics>();
            EXPECT_EQ(request.GetBeginDate().UTCTime(), 0);
            EXPECT_EQ(request.GetEndDate().UTCTime(), c.expected);
        }
    }
}

// ---- A script through the runner ----

TEST_F(Statistics, AScriptReadsBothSnapshots)
{
    const Tolvan::ResultRetrieveInformations answer = Answer();
    m_Fake.Answer(InstanceMessages::RetrieveInformation, FakeInstance::Result(answer));
    m_Fake.Answer(InstanceMessages::QueryStatistics, FakeInstance::Result(QueryAnswer()));
    const RegisteredModule module;
    ASSERT_EQ(module.Registration().status, 0) << module.Registration().errors;
    // The script creates and connects its own admin object, with the instance name taken from its
    // first argument, so the fixture's m_Admin plays no part. The lists arrive as SAFEARRAYs,
    // which the script has to turn into its own arrays through VBArray. The period runs from 0 to
    // 86400000 milliseconds, which is one day.
    const std::string script =
        "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
        "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n"
        "var s = admin.Statistics(true);\n"
        "WScript.Echo(s.NumberOfDocuments + \" \" + s.NumberOfPendingDocumentsToConvert + \" \" + s.DiskSpaceUsed);\n"
        "WScript.Echo(s.CollectionNumberOfDocuments(1, 2) + \" \" + s.PhysicalIndexNumberOfDocuments(1) + \" \" +"
        " s.ShrinkCompletionPct + \" \" + s.CachedStatistics);\n"
        "var q = admin.GetQueryStatistics(new Date(0), new Date(86400000), [\"Docs\"], 1);\n"
        "var top = new VBArray(q.TopKeywords).toArray();\n"
        "for (var i = 0; i < top.length; ++i) WScript.Echo(\"[\" + top[i].Keyword + \"] \" + top[i].Value);\n"
        "WScript.Echo(new VBArray(q.TopCollections).toArray()[1].Name + \" \" + q.AverageResultCount);\n";
    const ScriptRun run = module.Run("statistics.js", script, {m_Fake.Name()});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The first line repeats the instance totals worked out in Answer: 280 documents, 15 to
    // convert and 10562 of disk space. The second gives 20 for the first slice's collection and
    // 210 for index 1, and the cached flag prints as a script boolean rather than a number.
    EXPECT_EQ(OutputLines(run.output),
              (std::vector<std::string>{"280 15 10562", "20 210 -1 false", "[zebra] 9", "[] 4.5", "[apple] 7",
                                        "Docs 12.125"}));
}

} // namespace KytoAdmin::Testing::StatisticsObjects
