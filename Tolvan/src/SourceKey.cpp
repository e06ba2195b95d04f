/*
 * Streams a source key as three 16-bit numbers: physical index, collection, source.
 */
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SourceKey& key)
{
    return stream << key.GetPhysicalIndexID() << key.GetCollectionID() << key.GetSourceID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceKey& key)
{
    std::uint16_t physicalIndexId;
    std::uint16_t collectionId;
    std::uint16_t sourceId;
    stream >> physicalIndexId >> collectionId >> sourceId;
    // The key is replaced whole after all three reads, so a read that throws leaves it unchanged.
    key = SourceKey(physicalIndexId, collectionId, sourceId);
    return stream;
}

} // namespace Tolvan
