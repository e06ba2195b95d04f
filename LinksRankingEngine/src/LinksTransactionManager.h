#pragma once
// The journal of a link graph: every change of "Links.idx" and "Links.dat"
// between two commits, replayed into them at Commit.
//
// "Links-TRNMGR.trm" while open, "Links-TRNMGR.trd" once prepared;
// little-endian:
//   header   u32 entry count; u32 data end; u32 index end; u32 link count
//   entries  0xFE record: the 12-byte IndexRecord, u32 id, u32 n, n u32 ids
//            0xFD initial value: u32 offset in "Links.idx" (12 id + 4), f32
//            0xFF clear: u32 offset in "Links.idx" (12 zero bytes there)
//   tail     (".trd") the free list: u32 m, m x (u32 size, u32 offset)
// Replaying writes the entries in order, sets both files' sizes to the
// header's ends, saves the tail as the free list and commits the URI tree;
// replaying the same ".trd" twice gives the same files. The record cache
// holds every index record written or read since the last commit.

#include "LinksGraphFiles.h"

#include <VorskFile/VorskCFile.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LinksRankingEngineNS {

class LinksTransactionManager {
public:
    static constexpr std::uint8_t RECORD_ENTRY = 0xFE;
    static constexpr std::uint8_t INITIAL_VALUE_ENTRY = 0xFD;
    static constexpr std::uint8_t CLEAR_ENTRY = 0xFF;
    static constexpr std::uint32_t HEADER_SIZE = 16;

    explicit LinksTransactionManager(LinkGraphFiles& files);
    ~LinksTransactionManager();
    LinksTransactionManager(const LinksTransactionManager&) = delete;
    LinksTransactionManager& operator=(const LinksTransactionManager&) = delete;

    // Opens the ".trm" with its header when it is not open.
    void EnsureOpen();
    void AddRecord(const IndexRecord& record, std::uint32_t id, const std::vector<std::uint32_t>& ids);
    // Journals the initial value at `offset` (12 id + 4) and keeps it in the
    // id's cached record.
    void SetInitialValue(std::uint32_t offset, float value);
    std::uint32_t ClearRecord(std::uint32_t offset);
    // The index record of `id`: from the cache, else read from "Links.idx"
    // and cached.
    IndexRecord GetRecord(std::uint32_t id);

    // Completes the journal and renames it ".trd"; nothing when a ".trd"
    // is prepared already (a second PreCommit would replace it).
    void PreCommit(std::uint32_t dataEnd, std::uint32_t indexEnd);
    // Replays a ".trd"; nothing without one. The whole ".trd" is checked
    // first: an unknown entry kind, an entry cut short or reaching past the
    // journal's ends, or a damaged free list raise message 1 and leave the
    // files and the ".trd" as they were.
    void Commit(std::uint32_t& dataEnd, std::uint32_t& indexEnd);
    // Drops the journal; the counters return to the committed files.
    void Rollback();
    std::uint64_t GetSizeInBytes() const;

    const std::string& GetPendingName() const { return m_PendingName; }
    const std::string& GetPreparedName() const { return m_PreparedName; }
    // Whether a ".trd" waits for Commit or Rollback.
    bool IsPrepared() const { return m_Prepared; }

private:
    void WriteHeader(std::uint32_t dataEnd, std::uint32_t indexEnd);
    void Append(const void* bytes, std::uint32_t count);

    LinkGraphFiles& m_Files;
    std::string m_PendingName;
    std::string m_PreparedName;
    VorskFile::CFileT<std::uint64_t> m_File;
    std::uint64_t m_End = 0;
    std::uint32_t m_Count = 0;
    std::map<std::uint32_t, IndexRecord> m_Cache;
    std::vector<std::uint8_t> m_Entry;
    bool m_Prepared;
};

} // namespace LinksRankingEngineNS
