/*
 * Gives result document keys a strict order and a fixed form in binary streams.
 */
#include <KeywordIndexEngine/FixedResultDocumentKey.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

// CaseSensitive takes no part, so keys that differ only in it count as equivalent.
bool FixedResultDocumentKey::operator<(const FixedResultDocumentKey& other) const
{
    // std::u16string compares char16_t, an unsigned type: code unit order,
    // a prefix first.
    if (const int order = URI.compare(other.URI); order != 0)
        return order < 0;
    if (CollectionID != other.CollectionID)
        return CollectionID < other.CollectionID;
    if (SourceID != other.SourceID)
        return SourceID < other.SourceID;
    return Rank < other.Rank;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const FixedResultDocumentKey& key)
{
    return stream << key.URI << key.Rank << key.CollectionID << key.SourceID << key.CaseSensitive;
}

// Must read the fields in exactly the order operator<< writes them, which is not the order of
// comparison.
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, FixedResultDocumentKey& key)
{
    return stream >> key.URI >> key.Rank >> key.CollectionID >> key.SourceID >> key.CaseSensitive;
}

} // namespace Tolvan
