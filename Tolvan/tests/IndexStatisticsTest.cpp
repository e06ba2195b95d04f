// Index statistics: lookups, totals and the three stream forms.

#include "TolvanTestSupport.h"

#include <Tolvan/IndexStatistics.h>

#include <gtest/gtest.h>

namespace IndexStatisticsTests {

using Tolvan::KeywordIndexEngineCollectionStatistics;
using Tolvan::KeywordIndexEngineSliceStatistics;
using Tolvan::KeywordIndexEngineStatistics;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

KeywordIndexEngineCollectionStatistics Collection(std::uint32_t documents, std::uint64_t size = 0)
{
    KeywordIndexEngineCollectionStatistics statistics;
    statistics.NumberOfDocuments = documents;
    statistics.DeletedDocuments = 1;
    statistics.PendingDocumentsToAdd = 2;
    statistics.PendingDocumentsToDelete = 3;
    statistics.OriginalSize = size;
    statistics.DeletedOriginalSize = 5;
    return statistics;
}

KeywordIndexEngineSliceStatistics Slice(std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> collections)
{
    KeywordIndexEngineSliceStatistics slice;
    for (const auto& [id, documents] : collections)
        slice.SetCollectionStats(id, Collection(documents));
    slice.SetDiskSpaceUsed(1000);
    slice.SetPendingTransactions(2);
    return slice;
}

TEST(IndexStatistics, Sums)
{
    KeywordIndexEngineCollectionStatistics a = Collection(0xFFFFFFFF, 0xFFFFFFFF);
    a += Collection(2, 1);
    EXPECT_EQ(a.NumberOfDocuments, 1u);
    EXPECT_EQ(a.OriginalSize, 0x100000000ull);
    EXPECT_EQ(a.PendingDocumentsToDelete, 6u);
    EXPECT_EQ(a.DeletedOriginalSize, 10u);

    const KeywordIndexEngineSliceStatistics slice = Slice({{3, 10}, {1, 20}});
    EXPECT_EQ(slice.GetTotalNumberOfDocuments(), 30u);
    EXPECT_EQ(slice.GetTotalDeletedDocuments(), 2u);
    EXPECT_EQ(slice.GetTotalPendingDocumentsToAdd(), 4u);
    EXPECT_EQ(slice.GetTotalPendingDocumentsToDelete(), 6u);
    EXPECT_EQ(slice.GetTotalDeletedOriginalSize(), 10u);
    EXPECT_EQ(KeywordIndexEngineSliceStatistics().GetTotalNumberOfDocuments(), 0u);
    KeywordIndexEngineCollectionStatistics found;
    EXPECT_TRUE(slice.GetCollectionStats(3, found));
    EXPECT_EQ(found.NumberOfDocuments, 10u);
    KeywordIndexEngineCollectionStatistics untouched = Collection(77);
    EXPECT_FALSE(slice.GetCollectionStats(2, untouched));
    EXPECT_EQ(untouched.NumberOfDocuments, 77u);
}

TEST(IndexStatistics, ContainerLookupsAndTotals)
{
    KeywordIndexEngineStatistics statistics;
    EXPECT_EQ(statistics.GetShrinkCompletionPct(), -1);
    EXPECT_EQ(statistics.GetCommitCompletionPct(), -1);
    statistics.SetDocumentsManagerDiskSpaceUsed(1);
    statistics.SetContainerDiskSpaceUsed(2);
    statistics.SetLinksRankingEngineDiskSpaceUsed(4);
    EXPECT_EQ(statistics.GetTotalDiskSpaceUsed(), 7u);

    // Physical index 1: two mirrors of the same 100 documents; its first
    // slice lacks collection 5, which only its second slice holds.
    statistics.SetSliceStats(1, 0, 0, Slice({{3, 60}}));
    statistics.SetSliceStats(1, 0, 1, Slice({{3, 40}, {5, 7}}));
    statistics.SetSliceStats(1, 1, 0, Slice({{3, 100}}));
    statistics.SetSliceStats(2, 0, 0, Slice({{3, 1}}));
    EXPECT_EQ(statistics.GetTotalNumberOfDocuments(), 208u);
    EXPECT_EQ(statistics.GetTotalPendingTransactions(), 8u);
    EXPECT_EQ(statistics.GetTotalDiskSpaceUsed(), 4007u);

    KeywordIndexEngineCollectionStatistics record = Collection(99);
    EXPECT_FALSE(statistics.GetCollectionStats(1, 5, record));
    EXPECT_EQ(record.NumberOfDocuments, 99u);
    EXPECT_TRUE(statistics.GetCollectionStats(1, 3, record));
    EXPECT_EQ(record.NumberOfDocuments, 60u);
    EXPECT_FALSE(statistics.GetCollectionStats(9, 3, record));

    KeywordIndexEngineCollectionStatistics sum;
    statistics.GetCollectionStats(1, sum);
    EXPECT_EQ(sum.NumberOfDocuments, 207u);
    statistics.GetCollectionStats(1, sum);
    EXPECT_EQ(sum.NumberOfDocuments, 414u);

    KeywordIndexEngineSliceStatistics slice = Slice({{8, 8}});
    EXPECT_FALSE(statistics.GetSliceStats(1, 2, 0, slice));
    EXPECT_EQ(slice.GetTotalNumberOfDocuments(), 8u);
    EXPECT_TRUE(statistics.GetSliceStats(1, 1, 0, slice));
    EXPECT_EQ(slice.GetTotalNumberOfDocuments(), 100u);

    const KeywordIndexEngineStatistics& constant = statistics;
    constant.SetCachedStatistics(true);
    EXPECT_TRUE(statistics.GetCachedStatistics());
}

TEST(IndexStatistics, StreamForms)
{
    const KeywordIndexEngineStatistics empty;
    const std::string emptyBytes = Encode(empty);
    EXPECT_EQ(Hex(emptyBytes), Hex(std::string(28, '\0') + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,
                                                                    0, 0, 0, 0})));
    EXPECT_EQ(emptyBytes.size(), 41u);

    const KeywordIndexEngineCollectionStatistics collection = Collection(0x0A0B0C0D, 0x0102030405060708ull);
    EXPECT_EQ(Hex(Encode(collection)),
              Hex(Bytes({8, 7, 6, 5, 4, 3, 2, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 0, 0, 2, 0, 0,
                         0, 3, 0, 0, 0})));

    KeywordIndexEngineSliceStatistics slice;
    slice.SetDiskSpaceUsed(0x10);
    slice.SetPendingTransactions(0x20);
    slice.SetCollectionStats(7, collection);
    const std::string sliceBytes = Encode(slice);
    EXPECT_EQ(Hex(sliceBytes.substr(0, 18)),
              Hex(Bytes({0x10, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 1, 0, 0, 0, 7, 0})));
    EXPECT_EQ(sliceBytes.substr(18), Encode(collection));

    KeywordIndexEngineStatistics statistics;
    statistics.SetDocumentsManagerDiskSpaceUsed(1);
    statistics.SetStatisticsDateTime(2);
    statistics.SetContainerDiskSpaceUsed(3);
    statistics.SetLinksRankingEngineDiskSpaceUsed(4);
    statistics.SetShrinkCompletionPct(5);
    statistics.SetCommitCompletionPct(6);
    statistics.SetCachedStatistics(true);
    statistics.SetSliceStats(2, 1, 0, slice);
    statistics.SetSliceStats(1, 3, 4, KeywordIndexEngineSliceStatistics());
    const std::string bytes = Encode(statistics);
    EXPECT_EQ(Hex(bytes.substr(0, 41)),
              Hex(Bytes({1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                         5, 0, 0, 0, 6, 0, 0, 0, 1, 2, 0, 0, 0})));
    // Slices in key order: (1, 3, 4) before (2, 1, 0).
    EXPECT_EQ(Hex(bytes.substr(41, 6)), Hex(Bytes({1, 0, 3, 0, 4, 0})));
    EXPECT_EQ(bytes.size(), 41u + 6 + 16 + 6 + sliceBytes.size());

    // Readers replace the maps.
    KeywordIndexEngineStatistics read;
    read.SetSliceStats(9, 9, 9, slice);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_EQ(Encode(read), bytes);
    KeywordIndexEngineSliceStatistics unused;
    EXPECT_FALSE(read.GetSliceStats(9, 9, 9, unused));
    EXPECT_TRUE(read.GetCachedStatistics());

    KeywordIndexEngineSliceStatistics readSlice;
    readSlice.SetCollectionStats(1, Collection(1));
    readSlice.SetCollectionStats(2, Collection(2));
    Vorsk::ByteStreamBuf sliceBuffer(sliceBytes);
    Vorsk::BinaryStream sliceStream(sliceBuffer);
    sliceStream >> readSlice;
    EXPECT_TRUE(readSlice == slice);

    for (std::size_t size = 0; size < bytes.size(); ++size) {
        KeywordIndexEngineStatistics cut;
        Vorsk::ByteStreamBuf cutBuffer(bytes.substr(0, size));
        Vorsk::BinaryStream cutStream(cutBuffer);
        EXPECT_THROW(cutStream >> cut, Vorsk::BinaryStreamGetEOFException) << size;
    }
    std::string claimed = emptyBytes;
    claimed.replace(37, 4, std::string(4, '\xFF'));
    EXPECT_THROW(Vorsk::Testing::Decode<KeywordIndexEngineStatistics>(claimed), Vorsk::BinaryStreamGetEOFException);
}

} // namespace IndexStatisticsTests
