#pragma once
// The refresh records added to the source-information database since its
// last commit, kept in a file of their own so that a process killed before
// that commit can ask for their refreshes again.
//
// A refresh record reaches the disk only with the index's commit; a
// refresh asked for and killed before it would leave nothing to restart,
// and nothing would ask for it again. The journal keeps each such record
// as it stood before its refresh began: its refresh type and the custom
// data its crawler gave it while its status stayed the one it was created
// with. The database restores them, after the rollback of a start, as new
// pending records (SourceInfoDB::RestoreRefreshRequests, which the crawlers
// engine calls as it takes up each source): each crawler starts a pending
// record from the beginning, which matches an index and a spool rolled back
// to the same commit.
//
// What the journal forgets: a record erased before the commit (a refused
// or finished request that its crawler dropped, a removed source), a
// record stopped on request (an EVENT_STOPPED event or REFRESH_STOPPED), a
// record created finished (it asks for nothing), and every record the
// trees hold once the database commits. A record lost with a rollback
// stays until it is restored, through any commit.
//
// File ("SourceInfo.rrq" beside the trees): entries appended one by one,
// each written to the file (the system's, not a buffer of ours) before the
// change that made it returns, so that a process killed at any moment
// leaves it whole. An entry is not synced to the disk on its own: live
// indexing adds records by the thousand (one for every new folder), and a
// sync each would slow it down a great deal on a slow disk; a crash of the
// whole machine before the next commit may thus lose a request, as it did
// before the journal. Its cut-backs, its emptying at a commit and its
// rewrites are synced:
//   u32 payload length, u32 CRC-32 of the payload (VorskEncoding::CRC),
//   payload: u8 kind, the refresh key (10 bytes), and for a record
//   (kind 1) its stored form (CustomDataRecord<RefreshInfo>, custom data
//   last). Kind 2 forgets the record of that key, kind 3 every record of
//   its source (the key's number is 0); kind 4 is a record lost with a
//   rollback and not restored yet, as a rewrite keeps it.
// Reading stops at the first entry cut short or whose checksum fails (a
// crash while it was written): the file is cut back there. A commit
// empties the file, or replaces it whole with the records still lost, as
// a restore does (VorskFile::SafeReplace).
//
// Not locked: the database's lock guards it, as it guards the trees.

#include <CrawlersEngine/CustomDataRecord.h>
#include <CrawlersEngine/RefreshInfo.h>
#include <CrawlersEngine/SourceInfoDBKeys.h>

#include <VorskFile/VorskCFile.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class RefreshJournal {
public:
    static constexpr char FILE_NAME[] = "SourceInfo.rrq";

    // One record kept, under the key it had in the refresh map.
    struct Request {
        RefreshKey Key;
        CustomDataRecord<RefreshInfo> Record;
    };

    // Opens (or creates) the file at `path`, reads what it holds and cuts
    // off a damaged tail. The records read stand as the trees' until the
    // owner settles the database: a commit that goes forward holds them, a
    // rollback loses them.
    explicit RefreshJournal(const std::string& path);
    ~RefreshJournal();

    RefreshJournal(const RefreshJournal&) = delete;
    RefreshJournal& operator=(const RefreshJournal&) = delete;

    // A record the refresh map has just taken. One created finished or
    // stopped is not kept.
    void Added(const RefreshKey& key, const CustomDataRecord<RefreshInfo>& record);
    // A record stored again: kept as it is now while its status is the one
    // it was created with, forgotten when it was stopped on request.
    void Stored(const RefreshKey& key, const CustomDataRecord<RefreshInfo>& record);
    void Erased(const RefreshKey& key);
    void ErasedSource(const SourceKey& key);
    void ErasedAll();

    // The database committed: its trees hold every record kept but the
    // lost ones.
    void Committed();
    // The database rolled back: the records kept are gone from its trees.
    void RolledBack();
    // The records of the source lost with a rollback, in key order.
    std::vector<Request> Lost(const SourceKey& key) const;
    // The source's lost records now stand, restored, under these keys.
    void Restored(const SourceKey& key, const std::vector<Request>& requests);

    // The records kept, in key order (tests).
    std::vector<Request> Kept() const;

private:
    enum Kind : std::uint8_t { RECORD = 1, FORGET = 2, FORGET_SOURCE = 3, LOST_RECORD = 4 };
    using Position = std::pair<SourceKey, std::uint32_t>;

    struct Entry {
        CustomDataRecord<RefreshInfo> Record;
        // Still taking the record's changes (its refresh has not begun).
        bool Open = true;
        // Gone from the trees with a rollback, not restored yet.
        bool Lost = false;
    };

    static Position At(const RefreshKey& key) { return {key.Source, key.Number}; }
    static std::string Frame(Kind kind, const RefreshKey& key, const CustomDataRecord<RefreshInfo>* record);
    void Read();
    void Append(const std::string& frame);
    void Forget(const RefreshKey& key, Kind kind);
    // The file replaced with every record kept, or emptied.
    void Rewrite();
    void Truncate();

    std::string m_Path;
    VorskFile::CFileT<std::uint32_t> m_File;
    std::map<Position, Entry> m_Entries;
};

} // namespace Tolvan
