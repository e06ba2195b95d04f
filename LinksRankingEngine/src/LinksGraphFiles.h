#pragma once
// The files of a link graph and the engine's counters, shared by the
// engine and its journal.
//
// "Links.idx": IndexRecord of id i at 12 x i. "Links.dat": link blocks,
// each a u32 count and that many u32 target ids (bytes past them carry no
// meaning). "Links-MAP": UTF-8 URI (u16 length, bytes; bytewise order,
// shorter first) -> LinkIDRank: u32 id, f32 rank, u32 n, n x three u16
// source-key ids (12 + 6n bytes). "Links-PEL": the free blocks of
// "Links.dat" (u32 m, then m x (u32 size, u32 offset) in size order).

#include <LinksRankingEngine/LinksRankingEngineExport.h>
#include <LinksRankingEngine/LinksRankingEngine.h>
#include <VorskBTree/VorskBTreeMap.h>
#include <VorskFile/VorskCFileGrow.h>
#include <VorskFile/VorskPersistentEmptyList.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LinksRankingEngineNS {

inline constexpr float DEFAULT_INITIAL_VALUE = 0.15f;
inline constexpr std::uint32_t INDEX_RECORD_SIZE = 12;
inline constexpr std::uint32_t DATA_GROW_CHUNK = 0x200000;
inline constexpr std::uint32_t TREE_CACHE = 0x100000;
inline constexpr std::uint32_t TREE_PAGE_SIZE = 65536;

struct LINKSRANKINGENGINE_EXPORT IndexRecord {
    std::uint32_t Offset = 0;
    float InitialValue = DEFAULT_INITIAL_VALUE;
    std::uint32_t Size = 0;

    void Encode(std::uint8_t* bytes) const;
    static IndexRecord Decode(const std::uint8_t* bytes);
};

struct LINKSRANKINGENGINE_EXPORT LinkIDRank {
    std::uint32_t Id = 0;
    float Rank = 0;
    std::vector<LinkSourceKey> SourceKeys;
};

struct LINKSRANKINGENGINE_EXPORT LinkIDRankTraits {
    static std::uint32_t Size(const LinkIDRank& value);
    static void Write(const LinkIDRank& value, std::uint8_t* buffer, std::uint32_t size);
    static std::uint32_t Read(LinkIDRank& value, const std::uint8_t* data, std::uint32_t size);
};

using UriTree = VorskBTree::BTreeMap<std::string, LinkIDRank, VorskBTree::FastLess<std::string>, 0,
                                     VorskBTree::BTreeTraitsT<std::string>, LinkIDRankTraits>;

struct LINKSRANKINGENGINE_EXPORT LinkGraphFiles {
    // Opens (creating the folder and the files when missing).
    explicit LinkGraphFiles(const LinksRankingEngineConfig& config);

    std::string Name(const char* file) const { return folder + file; }
    // The index record of `id` as "Links.idx" holds it.
    IndexRecord ReadIndexRecord(std::uint32_t id);
    // Closes and opens "Links.idx" and "Links.dat" again, read-write or
    // for reading; closing a writable file flushes it to the disk.
    void Reopen(bool writable);

    std::string folder;
    std::unique_ptr<VorskFile::PersistentEmptyListT<std::uint32_t>> freeList;
    std::unique_ptr<UriTree> tree;
    VorskFile::CFileT<std::uint32_t> index;
    VorskFile::CFileGrowT<std::uint32_t> data;
    // Ids handed out; the ends of "Links.dat" and "Links.idx" with the
    // blocks and records of the open transaction.
    std::uint32_t linkCount = 0;
    std::uint32_t dataEnd = 0;
    std::uint32_t indexEnd = 0;
};

// The size of the file `name`; 0 when there is none.
LINKSRANKINGENGINE_EXPORT std::uint64_t FileSize(const std::string& name);

} // namespace LinksRankingEngineNS
