/*
 * Streams a source's data as the live-indexing flag, then the last refresh info; writing goes
 * through the getters, reading fills the members directly.
 */
#include <CrawlersEngine/SourceInfoData.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

SourceInfoData::~SourceInfoData() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SourceInfoData& data)
{
    return stream << data.IsLiveIndexingEnabled() << data.GetLastRefreshInfo();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SourceInfoData& data)
{
    return stream >> data.m_LiveIndexing >> data.m_LastRefreshInfo;
}

} // namespace Tolvan
