#pragma once
// The key that names where a document comes from: the physical index that
// holds it, the collection linked to its source, and the source itself.
// Documents, the URI store, the document store, the link graph, the
// crawler databases and the command spool all carry one, usually beside
// the document's URI.
//
// 0xFFFF means "unset" in each field; a key is valid when all three are
// set. Keys order field by field (physical index, collection, source) as
// unsigned numbers, so unset fields sort after every set one.
//
// Stream form, 6 bytes: the three identifiers in that order, each 2 bytes
// little-endian.

#include <Tolvan/TolvanExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>

namespace Tolvan {

class TOLVAN_EXPORT SourceKey {
public:
    static constexpr std::uint16_t UNSET = 0xFFFF;

    constexpr SourceKey() = default;
    constexpr SourceKey(std::uint16_t physicalIndexId, std::uint16_t collectionId, std::uint16_t sourceId)
        : m_PhysicalIndexID(physicalIndexId), m_CollectionID(collectionId), m_SourceID(sourceId)
    {
    }

    constexpr std::uint16_t GetPhysicalIndexID() const { return m_PhysicalIndexID; }
    constexpr std::uint16_t GetCollectionID() const { return m_CollectionID; }
    constexpr std::uint16_t GetSourceID() const { return m_SourceID; }

    constexpr bool IsValid() const
    {
        return m_PhysicalIndexID != UNSET && m_CollectionID != UNSET && m_SourceID != UNSET;
    }

    friend constexpr bool operator==(const SourceKey&, const SourceKey&) = default;
    friend constexpr bool operator<(const SourceKey& a, const SourceKey& b)
    {
        if (a.m_PhysicalIndexID != b.m_PhysicalIndexID)
            return a.m_PhysicalIndexID < b.m_PhysicalIndexID;
        if (a.m_CollectionID != b.m_CollectionID)
            return a.m_CollectionID < b.m_CollectionID;
        return a.m_SourceID < b.m_SourceID;
    }

    // The bytes of the stream form.
    static constexpr std::uint32_t STREAMED_SIZE = 6;

private:
    std::uint16_t m_PhysicalIndexID = UNSET;
    std::uint16_t m_CollectionID = UNSET;
    std::uint16_t m_SourceID = UNSET;
};

// Writes and reads the 6-byte form; a short read throws
// BinaryStreamGetEOFException.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SourceKey& key);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceKey& key);

} // namespace Tolvan
