/*
 * Lets a source's record write its value back to the database and add, find, count and remove the
 * refreshes stored under its key. The record is a copy of the stored value, so a change to it
 * reaches the tree only through Update. It holds a plain pointer to the database, which must
 * outlive it. The refreshes of one source are neighbours in the refresh map, so a walk starts at
 * the first and ends where the key's source changes.
 */
#include <CrawlersEngine/SourceInfoDB.h>

#include "RefreshJournal.h"
#include "StoredRecordUpdate.h"

namespace Tolvan {

SourceInfoDB::SourceInfoRecord::SourceInfoRecord(SourceInfoDB* db, const SourceKey& key,
                                                 const CustomDataRecord<SourceInfoData>& value)
    : CustomDataRecord<SourceInfoData>(value), m_Key(key), m_DB(db)
{
}

SourceInfoDB::SourceInfoRecord::~SourceInfoRecord() = default;

bool SourceInfoDB::SourceInfoRecord::Update(bool restore)
{
    return UpdateStoredRecord<CustomDataRecord<SourceInfoData>>(m_DB->SourceMap(), m_Key, *this, restore);
}

bool SourceInfoDB::SourceInfoRecord::StoreLastRefreshInfo(const RefreshInfo& ended)
{
    // Held over the change and its write-back together, and released on a throw too. The other
    // methods here take no lock in their own bodies.
    m_DB->LockDB();
    try {
        SetLastRefreshInfo(ended);
        // A record too large for the tree gives false and takes the stored value back, so `ended`
        // does not linger in memory.
        const bool stored = Update(true);
        m_DB->UnlockDB();
        return stored;
    } catch (...) {
        m_DB->UnlockDB();
        throw;
    }
}

SourceInfoDB::RefreshInfoRecordPtr SourceInfoDB::SourceInfoRecord::AddRefreshInfoRecord(const RefreshInfo& info)
{
    const CustomDataRecord<RefreshInfo> value(info);
    // Inserted before the journal is told, because the insert yields the number that the journal's
    // key needs.
    const std::uint32_t number = m_DB->InsertRefresh(m_Key, value);
    try {
        m_DB->m_Journal->Added(RefreshKey{m_Key, number}, value);
    } catch (...) {
        // A refresh that cannot be kept until the commit is not made.
        m_DB->RefreshMap().Erase(RefreshKey{m_Key, number});
        throw;
    }
    return RefreshInfoRecordPtr(new RefreshInfoRecord(m_DB, m_Key, number, value));
}

SourceInfoDB::RefreshInfoRecordPtr SourceInfoDB::SourceInfoRecord::GetFirstRefreshInfoRecord() const
{
    const auto position = m_DB->FirstRefreshOf(m_Key);
    // The position may not be a refresh of this source, so it is checked before being read.
    if (!m_DB->IsRefreshOf(position, m_Key))
        return RefreshInfoRecordPtr();
    return RefreshInfoRecordPtr(new RefreshInfoRecord(m_DB, m_Key, position->first.Number, position->second));
}

SourceInfoDB::RefreshInfoRecordPtr SourceInfoDB::SourceInfoRecord::GetRefreshInfoRecord(std::uint32_t number) const
{
    CustomDataRecord<RefreshInfo> stored;
    if (!m_DB->RefreshMap().Lookup(RefreshKey{m_Key, number}, stored))
        return RefreshInfoRecordPtr();
    return RefreshInfoRecordPtr(new RefreshInfoRecord(m_DB, m_Key, number, stored));
}

void SourceInfoDB::SourceInfoRecord::GetRefreshInfoRecords(RefreshInfoRecords& records) const
{
    // Appends in number order; what `records` already holds stays.
    for (auto position = m_DB->FirstRefreshOf(m_Key); m_DB->IsRefreshOf(position, m_Key); ++position)
        records.push_back(
            RefreshInfoRecordPtr(new RefreshInfoRecord(m_DB, m_Key, position->first.Number, position->second)));
}

bool SourceInfoDB::SourceInfoRecord::HasRefreshInfoRecord() const
{
    return m_DB->IsRefreshOf(m_DB->FirstRefreshOf(m_Key), m_Key);
}

std::uint32_t SourceInfoDB::SourceInfoRecord::NbRefreshInfoRecord() const
{
    std::uint32_t count = 0;
    for (auto position = m_DB->FirstRefreshOf(m_Key); m_DB->IsRefreshOf(position, m_Key); ++position)
        ++count;
    return count;
}

void SourceInfoDB::SourceInfoRecord::RemoveRefreshInfoRecord(std::uint32_t number)
{
    m_DB->RefreshMap().Erase(RefreshKey{m_Key, number});
    m_DB->m_Journal->Erased(RefreshKey{m_Key, number});
}

void SourceInfoDB::SourceInfoRecord::ClearRefeshInfoRecords() const
{
    // Const because only the database changes, not this record.
    m_DB->EraseRefreshesOf(m_Key);
}

} // namespace Tolvan
