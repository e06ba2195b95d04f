#pragma once
// The record tree of a document store ("Info"): one record per stored
// copy, keyed by (URI, key text) with a 40-byte DocumentRecord value.
//
// Key bytes: the URI's length in code units (u16), its UTF-16 code units
// little-endian, the key text's length and code units; no terminator. The
// order compares the URIs code unit by code unit as unsigned numbers, the
// shorter first on a tie, then the key texts the same way: all records of
// one URI are adjacent, and (URI, empty text) orders before all of them.
// This is the typed tree's pair of strings with its byte order.

#include <DocumentsManager/DocumentsManagerExport.h>

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>
#include <utility>

namespace DocumentsManagerNS {

// The marker at the start of every block of the data file: 0D F0 00 00.
inline constexpr std::uint32_t BLOCK_MARKER = 0xF00D;
inline constexpr std::uint32_t MARKER_SIZE = 4;
// A copy rewritten in place keeps its block while it wastes less than
// this; a free block wasting more is split.
inline constexpr std::uint32_t BLOCK_SLACK = 1024;
// Data pieces moved between buffers and files.
inline constexpr std::uint32_t COPY_PIECE = 32768;
// The record tree's page size and the least page cache it gets.
inline constexpr std::uint32_t TREE_PAGE_SIZE = 65536;
inline constexpr std::uint32_t TREE_MIN_CACHE = 65536;

using DocumentKey = std::pair<std::u16string, std::u16string>;

// What the store keeps of one copy.
struct DOCUMENTSMANAGER_EXPORT DocumentRecord {
    Vorsk::DateTime AddDate;
    Vorsk::DateTime UpdateDate;
    Vorsk::DateTime AccessDate;
    // The block: where it starts, the bytes in use (marker included) and
    // the bytes reserved (never less than Length).
    std::uint64_t Offset = 0;
    std::uint32_t Length = 0;
    std::uint32_t BlockSize = 0;
    // The data is one zlib stream.
    bool Compressed = false;

    friend bool operator==(const DocumentRecord& a, const DocumentRecord& b)
    {
        return a.AddDate.UTCTime() == b.AddDate.UTCTime() && a.UpdateDate.UTCTime() == b.UpdateDate.UTCTime() &&
               a.AccessDate.UTCTime() == b.AccessDate.UTCTime() && a.Offset == b.Offset && a.Length == b.Length &&
               a.BlockSize == b.BlockSize && a.Compressed == b.Compressed;
    }
};

// The 40 value bytes, little-endian: the three dates (seconds since 1970)
// at 0, 4 and 8, reserved 12-15, Offset at 16, Length at 24, BlockSize at
// 28, Compressed at 32 (1 or 0), reserved 33-39. Reserved bytes are
// written as zeros and ignored when read.
struct DOCUMENTSMANAGER_EXPORT DocumentRecordTraits {
    static constexpr std::uint32_t SIZE = 40;

    static std::uint32_t Size(const DocumentRecord&) { return SIZE; }
    static void Write(const DocumentRecord& record, std::uint8_t* buffer, std::uint32_t size);
    static std::uint32_t Read(DocumentRecord& record, const std::uint8_t* data, std::uint32_t size);
};

// The record tree: unique keys, a fixed-size value.
class DOCUMENTSMANAGER_EXPORT RecordTree
    : public VorskBTree::BTreeMap<DocumentKey, DocumentRecord, VorskBTree::FastLess<DocumentKey>, 0,
                                  VorskBTree::BTreeTraitsT<DocumentKey>, DocumentRecordTraits> {
public:
    // Opens (or creates) the tree file with 64 KiB pages and a cache of at
    // least TREE_MIN_CACHE bytes.
    RecordTree(const std::string& fileName, std::uint32_t cacheSize, bool readOnly);

    // Whether a key of `characters` code units in all (URI and key text)
    // fits a record: longer keys are never stored, so lookups need not
    // build them.
    bool KeyFits(std::size_t characters) const;
    // The tree's record-too-large error, naming its file, unless the key
    // of (uri, key) fits a record.
    void CheckKeyFits(const std::u16string& uri, const std::u16string& key) const;
    // The first record of the URI, or the record after where it would be;
    // End for a URI too long for any record.
    iterator FirstOfUri(const std::u16string& uri);
};

// A key as messages show it: the URI, one space, the key text.
DOCUMENTSMANAGER_EXPORT std::u16string DescribeKey(const std::u16string& uri, const std::u16string& key);

} // namespace DocumentsManagerNS
