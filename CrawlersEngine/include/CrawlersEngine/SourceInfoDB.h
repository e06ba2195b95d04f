#pragma once
// The source-information database: for every source the crawlers serve, its
// status record and the history of its refresh runs, each with the owning
// crawler's custom data, in two B-tree files that commit together with the
// index.
//
// Files, each the database path followed by its name (the path is a plain
// prefix: it names a folder when it ends with "/"):
//   "SourceInfo.vs"    version stamp, the text "3"
//   "SourceInfo.rdb"   refresh map: RefreshKey -> CustomDataRecord<RefreshInfo>
//   "SourceInfo.sdb"   source map:  SourceKey  -> CustomDataRecord<SourceInfoData>
//   "SourceInfo.rrq"   the refresh records added since the last commit, as
//                      they stood before their refresh began (written
//                      through at each change; see RestoreRefreshRequests)
//
// Records handed out are detached copies bound to their key: nothing
// changes on disk until their Update, which replaces the stored entry with
// the record's data and custom data. The database must outlive them.
//
// Locking: one recursive lock, which no operation takes by itself. Every
// thread that shares the database holds LockDB (of the database or of any
// of its records) around each use, the maps' included.
//
// Commit: PreCommit, Commit and Rollback run on the refresh tree, then on
// the source tree; a crash leaves each tree at its last commit, or with a
// prepared commit that the owner settles (Commit or Rollback) on restart.
//
// Refresh requests: a refresh record added since the last commit is also
// kept, durably, in the refresh journal, so that a refresh asked for and
// killed before the commit that would hold it is not lost: after the
// owner's Rollback, RestoreRefreshRequests stores it again as a pending
// record, which its crawler then starts from the beginning.

#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/CustomDataRecord.h>
#include <CrawlersEngine/RefreshInfo.h>
#include <CrawlersEngine/SourceInfoDBKeys.h>
#include <CrawlersEngine/SourceInfoDBLock.h>
#include <CrawlersEngine/SourceInfoData.h>

#include <Tolvan/SourceKey.h>
#include <VorskBTree/VorskBTreeMap.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {

class RefreshJournal;

using RefreshInfoMap = VorskBTree::BTreeMap<RefreshKey, CustomDataRecord<RefreshInfo>>;
using SourceInfoMap = VorskBTree::BTreeMap<SourceKey, CustomDataRecord<SourceInfoData>>;

class CRAWLERSENGINE_EXPORT SourceInfoDB : public SourceInfoDBLock {
public:
    class RefreshInfoRecord;
    class SourceInfoRecord;
    using RefreshInfoRecordPtr = Vorsk::RefCount<RefreshInfoRecord>;
    using SourceInfoRecordPtr = Vorsk::RefCount<SourceInfoRecord>;
    using RefreshInfoRecords = Vorsk::RefCountVector<RefreshInfoRecord, RefreshInfoRecordPtr>;

    static constexpr std::uint32_t VERSION = 3;

    // Opens or creates the refresh tree, then the source tree, then checks
    // the version stamp (creating it in a fresh folder). A stamp that does
    // not read 3 raises CrawlersEngineException (message 10) with both trees
    // closed again.
    explicit SourceInfoDB(const std::string& dbPath);
    // Closes the source tree, then the refresh tree; commits nothing.
    ~SourceInfoDB() override;

    SourceInfoDB(const SourceInfoDB&) = delete;
    SourceInfoDB& operator=(const SourceInfoDB&) = delete;

    void LockDB() override { m_Lock.Enter(); }
    void UnlockDB() override { m_Lock.Leave(); }

    // Stores a default status record (live indexing off, a last refresh
    // created now, no custom data) unless the key is stored; gives a record
    // holding the stored value.
    SourceInfoRecordPtr CreateSourceInfo(const SourceKey& key);
    // A copy of the stored value; empty when the key is not stored.
    SourceInfoRecordPtr GetSourceInfo(const SourceKey& key);
    bool HasSourceInfo(const SourceKey& key) const;
    // Erases every refresh record of the source, then its status record.
    void RemoveSourceInfo(const SourceKey& key);
    // Erases every entry of the refresh map, then of the source map.
    void Clear();

    void PreCommit();
    // Commits both trees; the refresh journal then forgets what they hold.
    void Commit();
    // Takes both trees back to their last commit: the records the journal
    // keeps are lost from them until RestoreRefreshRequests.
    void Rollback();

    // After a Rollback: every refresh record of the source that was added
    // since the last commit and lost with the rollback is stored again,
    // under the source's next numbers, as it stood before its refresh
    // began: its refresh type, its creation events and the custom data its
    // crawler gave it meanwhile, pending (RefreshInfo::BackToAsked); not
    // those stopped on request, created finished or erased before the
    // rollback. Returns the number of records stored.
    std::uint32_t RestoreRefreshRequests(const SourceKey& key);

    // The two tree files' sizes.
    std::uint64_t GetDiskSpaceUsed() const;

    const std::string& GetDBPath() const { return m_DBPath; }
    // The maps themselves, for walking and erasing under LockDB.
    RefreshInfoMap& RefreshMap() { return m_RefreshMap; }
    SourceInfoMap& SourceMap() { return m_SourceMap; }
    const RefreshInfoMap& RefreshMap() const { return m_RefreshMap; }
    const SourceInfoMap& SourceMap() const { return m_SourceMap; }

    // The first position of the source's refresh records (or the first
    // entry past them, when it has none).
    RefreshInfoMap::iterator FirstRefreshOf(const SourceKey& key);
    // Whether `position` holds a refresh record of the source.
    bool IsRefreshOf(const RefreshInfoMap::iterator& position, const SourceKey& key);
    // Erases every refresh record of the source.
    void EraseRefreshesOf(const SourceKey& key);

private:
    void CheckDBVersion() const;
    // Stores `value` under the source's next refresh number (one past its
    // highest, 0 for its first) and gives that number.
    std::uint32_t InsertRefresh(const SourceKey& key, const CustomDataRecord<RefreshInfo>& value);

    VorskThread::CriticalSection m_Lock{4000};
    std::string m_DBPath;
    RefreshInfoMap m_RefreshMap;
    SourceInfoMap m_SourceMap;
    std::unique_ptr<RefreshJournal> m_Journal;
};

// A source's status record bound to its key.
class CRAWLERSENGINE_EXPORT SourceInfoDB::SourceInfoRecord : public CustomDataRecord<SourceInfoData>,
                                                             public SourceInfoDBLock {
public:
    SourceInfoRecord(SourceInfoDB* db, const SourceKey& key, const CustomDataRecord<SourceInfoData>& value);
    SourceInfoRecord(const SourceInfoRecord&) = default;
    SourceInfoRecord& operator=(const SourceInfoRecord&) = default;
    ~SourceInfoRecord() override;

    void LockDB() override { m_DB->LockDB(); }
    void UnlockDB() override { m_DB->UnlockDB(); }

    // Replaces the stored entry with this record's data and custom data.
    // False when the entry would exceed the tree's record size (the stored
    // entry stays; with `restore` this record shows it again) or when the
    // key is no longer stored.
    bool Update(bool restore);
    // Makes `ended` (a run of this source that has ended) the source's last
    // refresh and stores the record at once (Update(true)), under the
    // database's lock: a source shows its last refresh from the end of
    // that refresh on, not only from the next one's start.
    bool StoreLastRefreshInfo(const RefreshInfo& ended);

    // Stores a copy of `info` (no custom data) under the source's next
    // refresh number: one past its highest, 0 for its first.
    RefreshInfoRecordPtr AddRefreshInfoRecord(const RefreshInfo& info);
    // The record with the lowest number; empty when the source has none.
    RefreshInfoRecordPtr GetFirstRefreshInfoRecord() const;
    // The record of that number; empty when it is not stored.
    RefreshInfoRecordPtr GetRefreshInfoRecord(std::uint32_t number) const;
    // Appends every refresh record of the source, in ascending number.
    void GetRefreshInfoRecords(RefreshInfoRecords& records) const;
    bool HasRefreshInfoRecord() const;
    std::uint32_t NbRefreshInfoRecord() const;
    // Nothing when the record is not stored.
    void RemoveRefreshInfoRecord(std::uint32_t number);
    void ClearRefeshInfoRecords() const;

    const SourceKey& GetSourceKey() const { return m_Key; }
    SourceInfoDB* GetDB() const { return m_DB; }

private:
    SourceKey m_Key;
    SourceInfoDB* m_DB;
};

// One refresh run of a source bound to its key and number.
class CRAWLERSENGINE_EXPORT SourceInfoDB::RefreshInfoRecord : public CustomDataRecord<RefreshInfo>,
                                                              public SourceInfoDBLock {
public:
    RefreshInfoRecord(SourceInfoDB* db, const SourceKey& key, std::uint32_t number,
                      const CustomDataRecord<RefreshInfo>& value);
    RefreshInfoRecord(const RefreshInfoRecord&) = default;
    RefreshInfoRecord& operator=(const RefreshInfoRecord&) = default;
    ~RefreshInfoRecord() override;

    std::uint32_t ID() const { return m_Number; }
    const SourceKey& GetSourceKey() const { return m_Key; }

    void LockDB() override { m_DB->LockDB(); }
    void UnlockDB() override { m_DB->UnlockDB(); }

    // As SourceInfoRecord::Update, in the refresh map.
    bool Update(bool restore);

private:
    SourceKey m_Key;
    std::uint32_t m_Number;
    SourceInfoDB* m_DB;
};

} // namespace Tolvan
