/*
 * Streams a refresh key as its source followed by its number; reading must keep the order that
 * writing uses.
 */
#include <CrawlersEngine/SourceInfoDBKeys.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RefreshKey& key)
{
    return stream << key.Source << key.Number;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RefreshKey& key)
{
    return stream >> key.Source >> key.Number;
}

} // namespace Tolvan
