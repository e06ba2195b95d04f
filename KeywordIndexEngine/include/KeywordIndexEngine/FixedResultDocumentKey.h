#pragma once
// The key of a pinned (fixed-result) document: its address, the rank it is
// pinned at, its collection and its source. The instance builds keys when
// it hands pinned documents to the container; the slice's FixedResults
// file its documents under them.
//
// Order: the address (code units as unsigned 16-bit values, a prefix
// first), then the collection, the source, the rank. Equality compares the
// same four fields. CaseSensitive takes no part in either: it only tells
// the container whether the source's addresses were lower-cased before the
// key was made.
//
// Stream form (little-endian):
//   URI            u16 length in code units (0xFFFF, then a u32 length,
//                  from 65535 on), then the code units
//   Rank           u16
//   CollectionID   u16
//   SourceID       u16
//   CaseSensitive  1 byte, 0 or 1

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace Tolvan {

struct KEYWORDINDEXENGINE_EXPORT FixedResultDocumentKey {
    std::u16string URI;
    std::uint16_t Rank = 0;
    std::uint16_t CollectionID = 0xFFFF;
    std::uint16_t SourceID = 0xFFFF;
    bool CaseSensitive = false;

    FixedResultDocumentKey() = default;
    FixedResultDocumentKey(const std::u16string& uri, std::uint16_t rank, std::uint16_t collectionID,
                           std::uint16_t sourceID, bool caseSensitive)
        : URI(uri), Rank(rank), CollectionID(collectionID), SourceID(sourceID), CaseSensitive(caseSensitive)
    {
    }

    // Same address, collection and source (any rank).
    bool SameDocument(const FixedResultDocumentKey& other) const
    {
        return CollectionID == other.CollectionID && SourceID == other.SourceID && URI == other.URI;
    }

    bool operator<(const FixedResultDocumentKey& other) const;
    bool operator==(const FixedResultDocumentKey& other) const
    {
        return Rank == other.Rank && SameDocument(other);
    }
};

KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                          const FixedResultDocumentKey& key);
KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, FixedResultDocumentKey& key);

} // namespace Tolvan
