/*
 * Sums, looks up and streams index statistics nested in levels: an engine holds slices keyed by
 * physical, mirror and slice id, and a slice holds collections keyed by id. Lookups copy the entry
 * into an output argument and report success as a bool, while totals are added up from the level
 * below on each call. In the stream, the entries of a table follow their count, and reading
 * replaces the table instead of merging into it.
 */
#include <Tolvan/IndexStatistics.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

// The totals at slice and engine level rest on this operator, so a new counter has to be added
// here as well as in both stream operators below.
KeywordIndexEngineCollectionStatistics&
KeywordIndexEngineCollectionStatistics::operator+=(const KeywordIndexEngineCollectionStatistics& other)
{
    OriginalSize += other.OriginalSize;
    DeletedOriginalSize += other.DeletedOriginalSize;
    NumberOfDocuments += other.NumberOfDocuments;
    DeletedDocuments += other.DeletedDocuments;
    PendingDocumentsToAdd += other.PendingDocumentsToAdd;
    PendingDocumentsToDelete += other.PendingDocumentsToDelete;
    return *this;
}

bool KeywordIndexEngineSliceStatistics::GetCollectionStats(std::uint16_t collectionId,
                                                           KeywordIndexEngineCollectionStatistics& statistics) const
{
    const auto found = m_Collections.find(collectionId);
    // On a miss the caller's statistics keep their former content, so the result has to be checked
    // before they are used.
    if (found == m_Collections.end())
        return false;
    statistics = found->second;
    return true;
}

KeywordIndexEngineCollectionStatistics KeywordIndexEngineSliceStatistics::Total() const
{
    // The sum starts from default-constructed statistics, which are also the result for a slice
    // without collections.
    KeywordIndexEngineCollectionStatistics total;
    for (const auto& [id, collection] : m_Collections)
        total += collection;
    return total;
}

bool KeywordIndexEngineStatistics::GetSliceStats(std::uint16_t physicalId, std::uint16_t mirrorId,
                                                 std::uint16_t sliceId,
                                                 KeywordIndexEngineSliceStatistics& statistics) const
{
    const auto found = m_Slices.find({physicalId, mirrorId, sliceId});
    if (found == m_Slices.end())
        return false;
    statistics = found->second;
    return true;
}

// Answers from the first slice in key order that has this physical id; its later slices are not
// consulted. The overload without a collection id goes through the whole range.
bool KeywordIndexEngineStatistics::GetCollectionStats(std::uint16_t physicalId, std::uint16_t collectionId,
                                                      KeywordIndexEngineCollectionStatistics& statistics) const
{
    // Relies on keys being ordered by physicalId first, with zero as the lowest mirror and slice
    // id. With keys (1,0,0), (2,0,1) and (2,1,0), a search for physical id 2 lands on (2,0,1).
    const auto first = m_Slices.lower_bound({physicalId, 0, 0});
    // lower_bound may land on a later physical id: with only 1 and 3 present, a search for 2 stops
    // at 3, which must not answer for it.
    if (first == m_Slices.end() || first->first.physicalId != physicalId)
        return false;
    return first->second.GetCollectionStats(collectionId, statistics);
}

// Adds to what the caller passes in and does not reset it, so the caller must start from zeroed
// statistics, or may call again to accumulate over several physical ids. Slices of different
// mirrors are added alike.
void KeywordIndexEngineStatistics::GetCollectionStats(std::uint16_t physicalId,
                                                      KeywordIndexEngineCollectionStatistics& statistics) const
{
    for (auto slice = m_Slices.lower_bound({physicalId, 0, 0});
         slice != m_Slices.end() && slice->first.physicalId == physicalId; ++slice)
        for (const auto& [id, collection] : slice->second.GetCollectionsStats())
            statistics += collection;
}

std::uint32_t KeywordIndexEngineStatistics::GetTotalPendingTransactions() const
{
    std::uint32_t total = 0;
    for (const auto& [key, slice] : m_Slices)
        total += slice.GetPendingTransactions();
    return total;
}

std::uint64_t KeywordIndexEngineStatistics::GetTotalDiskSpaceUsed() const
{
    // The sum starts with the three figures kept outside the slices. With 10, 20 and 5 there and
    // slices of 100 and 50, the result is 185.
    std::uint64_t total = m_DocumentsManagerDiskSpaceUsed + m_ContainerDiskSpaceUsed + m_LinksRankingEngineDiskSpaceUsed;
    for (const auto& [key, slice] : m_Slices)
        total += slice.GetDiskSpaceUsed();
    return total;
}

// Adds up the slice totals, so a collection present in several slices or mirrors contributes once
// for each of them.
KeywordIndexEngineCollectionStatistics KeywordIndexEngineStatistics::Total() const
{
    KeywordIndexEngineCollectionStatistics total;
    for (const auto& [key, slice] : m_Slices)
        total += slice.Total();
    return total;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const KeywordIndexEngineCollectionStatistics& statistics)
{
    return stream << statistics.OriginalSize << statistics.DeletedOriginalSize << statistics.NumberOfDocuments
                  << statistics.DeletedDocuments << statistics.PendingDocumentsToAdd
                  << statistics.PendingDocumentsToDelete;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, KeywordIndexEngineCollectionStatistics& statistics)
{
    // Fields go straight into the target, so a read that throws part way leaves it with new and
    // old values mixed.
    return stream >> statistics.OriginalSize >> statistics.DeletedOriginalSize >> statistics.NumberOfDocuments >>
           statistics.DeletedDocuments >> statistics.PendingDocumentsToAdd >> statistics.PendingDocumentsToDelete;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const KeywordIndexEngineSliceStatistics& statistics)
{
    stream << statistics.m_DiskSpaceUsed << statistics.m_PendingTransactions
           << static_cast<std::uint32_t>(statistics.m_Collections.size());
    for (const auto& [id, collection] : statistics.m_Collections)
        stream << id << collection;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, KeywordIndexEngineSliceStatistics& statistics)
{
    stream >> statistics.m_DiskSpaceUsed >> statistics.m_PendingTransactions;
    std::uint32_t count;
    stream >> count;
    // Without clearing, collections from an earlier content would survive next to the ones read.
    statistics.m_Collections.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t id;
        KeywordIndexEngineCollectionStatistics collection;
        stream >> id >> collection;
        // A repeated id takes the later entry, so the last one in the stream wins.
        statistics.m_Collections.insert_or_assign(id, collection);
    }
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const KeywordIndexEngineStatistics& statistics)
{
    // The engine-wide figures come before the slice count, and operator>> depends on exactly this
    // order.
    stream << statistics.m_DocumentsManagerDiskSpaceUsed << statistics.m_StatisticsDateTime
           << statistics.m_ContainerDiskSpaceUsed << statistics.m_LinksRankingEngineDiskSpaceUsed
           << statistics.m_ShrinkCompletionPct << statistics.m_CommitCompletionPct << statistics.m_CachedStatistics
           << static_cast<std::uint32_t>(statistics.m_Slices.size());
    for (const auto& [key, slice] : statistics.m_Slices)
        stream << key.physicalId << key.mirrorId << key.sliceId << slice;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, KeywordIndexEngineStatistics& statistics)
{
    stream >> statistics.m_DocumentsManagerDiskSpaceUsed >> statistics.m_StatisticsDateTime >>
        statistics.m_ContainerDiskSpaceUsed >> statistics.m_LinksRankingEngineDiskSpaceUsed >>
        statistics.m_ShrinkCompletionPct >> statistics.m_CommitCompletionPct >> statistics.m_CachedStatistics;
    std::uint32_t count;
    stream >> count;
    statistics.m_Slices.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        // A fresh key and slice for each round keep values of the previous entry from carrying
        // over.
        KeywordIndexEngineSliceKey key;
        KeywordIndexEngineSliceStatistics slice;
        stream >> key.physicalId >> key.mirrorId >> key.sliceId >> slice;
        statistics.m_Slices.insert_or_assign(key, slice);
    }
    return stream;
}

} // namespace Tolvan
