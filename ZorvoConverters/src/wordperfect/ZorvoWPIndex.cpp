/*
 * Loads the index areas of WordPerfect 5.x and 6.x input into lists of entries, which GetIndexes
 * then filters by type. The 5.x reader follows a chain of blocks, each a head with its entries;
 * the 6.x reader takes one head and a flat run of entries. Both start at the stream's current
 * position, so the caller must set it first, and both throw CorruptedDocumentException when a head
 * lacks its expected mark.
 */
#include <ZorvoConverters/ZorvoWPIndex.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <VorskBase/VorskBinaryStream.h>

#include <unordered_set>

namespace ZorvoConvertersNS {

WPIndex::~WPIndex() = default;
WP5SpecialIndex::~WP5SpecialIndex() = default;
WP5GeneralIndex::~WP5GeneralIndex() = default;
WP6Index::~WP6Index() = default;
WPIndexArea::~WPIndexArea() = default;
WP5IndexArea::~WP5IndexArea() = default;
WP6IndexArea::~WP6IndexArea() = default;

void WP5SpecialIndex::Read(Vorsk::BinaryStream& stream)
{
    stream >> m_Type >> m_Count >> m_BlockSize >> m_NextBlock;
}

void WP5GeneralIndex::Read(Vorsk::BinaryStream& stream)
{
    stream >> m_Type >> m_Length >> m_Offset;
}

void WP6Index::Read(Vorsk::BinaryStream& stream)
{
    // The type takes one byte in this layout, so it is read through a byte-wide local; the width
    // of m_Type then cannot shift the fields behind it.
    std::uint8_t type = 0;
    stream >> m_Flags >> type >> m_UseCount >> m_HideCount >> m_Length >> m_Offset;
    m_Type = type;
}

WPIndexArea::IndexList WPIndexArea::GetIndexes(std::uint16_t type) const
{
    IndexList found;
    for (const auto& index : m_Indexes) {
        if (index->Type() == type)
            found.push_back(index);
    }
    return found;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WP5IndexArea& area)
{
    Vorsk::BinaryStreamBuf& buffer = stream.GetBuffer();
    // Every block head and entry of a sound file holds bytes of its own, so
    // a walk that has read more index bytes than the file holds is going
    // round overlapping or cyclic blocks.
    const std::uint64_t budget = buffer.Size();
    std::uint64_t walked = 0;
    std::unordered_set<std::uint32_t> visited;
    for (;;) {
        // Coming back to a known head ends the walk quietly and keeps the entries found so far,
        // whereas a wrong block type throws.
        if (!visited.insert(buffer.TellG()).second)
            break;
        WP5SpecialIndex head;
        head.Read(stream);
        if (head.Type() != WP5SpecialIndex::BLOCK_TYPE)
            throw CorruptedDocumentException();
        walked += WP5SpecialIndex::SIZE;
        std::uint64_t largestEnd = 0;
        // The count includes the head itself, hence the start at 1: a count of 4 reads three
        // entries, 0 or 1 none.
        for (std::uint32_t i = 1; i < head.Count() && walked < budget; ++i) {
            Vorsk::SmartPtr<WP5GeneralIndex> index(new WP5GeneralIndex);
            index->Read(stream);
            walked += WP5GeneralIndex::SIZE;
            largestEnd = std::max(largestEnd, index->End());
            area.m_Indexes.push_back(index);
        }
        if (head.NextBlock() == 0 || walked >= budget)
            break;
        // Peeks at the type, low byte first. If no block starts there, or fewer than two bytes
        // remain, the walk resumes behind the furthest packet of this block.
        buffer.SeekG(head.NextBlock());
        std::uint8_t next[2] = {};
        const bool isBlock = buffer.Get(next, sizeof next) == sizeof next &&
                             (next[0] | next[1] << 8) == WP5SpecialIndex::BLOCK_TYPE;
        // A packet end past the 32-bit positions is past the end of the input.
        buffer.SeekG(isBlock ? head.NextBlock() : static_cast<std::uint32_t>(std::min<std::uint64_t>(largestEnd, 0xFFFFFFFF)));
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WP6IndexArea& area)
{
    std::uint8_t first = 0, second = 0;
    stream >> first >> second;
    if (first != 2 || second != 0)
        throw CorruptedDocumentException();
    std::uint16_t count = 0;
    stream >> count;
    // Read only to bring the stream to the first entry, 14 bytes after the area's start.
    std::uint8_t unused[10];
    stream.Read(unused, sizeof unused);
    for (std::uint16_t i = 0; i < count; ++i) {
        Vorsk::SmartPtr<WP6Index> index(new WP6Index);
        index->Read(stream);
        area.m_Indexes.push_back(index);
    }
    return stream;
}

} // namespace ZorvoConvertersNS
