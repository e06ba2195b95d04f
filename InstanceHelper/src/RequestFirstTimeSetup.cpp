#include <InstanceHelper/RequestFirstTimeSetup.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

RequestFirstTimeSetup::~RequestFirstTimeSetup() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestFirstTimeSetup& request)
{
    return stream << request.m_IndexFilesPath << request.m_LogFilesPath << request.m_ConverterFilesPath
                  << request.m_CrawlerFilesPath << request.m_CacheFilesPath << request.m_ConfigFilesPath;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestFirstTimeSetup& request)
{
    return stream >> request.m_IndexFilesPath >> request.m_LogFilesPath >> request.m_ConverterFilesPath >>
           request.m_CrawlerFilesPath >> request.m_CacheFilesPath >> request.m_ConfigFilesPath;
}

} // namespace Tolvan
