/*
 * Binds a copy of a refresh record to its key in the refresh map, so that Update can write it back
 * there and then let the journal follow the change.
 */
#include <CrawlersEngine/SourceInfoDB.h>

#include "RefreshJournal.h"
#include "StoredRecordUpdate.h"

namespace Tolvan {

SourceInfoDB::RefreshInfoRecord::RefreshInfoRecord(SourceInfoDB* db, const SourceKey& key, std::uint32_t number,
                                                   const CustomDataRecord<RefreshInfo>& value)
    : CustomDataRecord<RefreshInfo>(value), m_Key(key), m_Number(number), m_DB(db)
{
}

SourceInfoDB::RefreshInfoRecord::~RefreshInfoRecord() = default;

bool SourceInfoDB::RefreshInfoRecord::Update(bool restore)
{
    if (!UpdateStoredRecord<CustomDataRecord<RefreshInfo>>(m_DB->RefreshMap(), RefreshKey{m_Key, m_Number}, *this,
                                                           restore))
        return false;
    // Told only once the map has taken the record: a failed update leaves the journal as it was.
    m_DB->m_Journal->Stored(RefreshKey{m_Key, m_Number}, *this);
    return true;
}

} // namespace Tolvan
