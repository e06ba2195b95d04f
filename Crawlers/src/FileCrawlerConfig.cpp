#include <Crawlers/FileCrawlerConfig.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

FileCrawlerConfig::FileCrawlerConfig(Vorsk::BinaryStream& stream)
{
    std::int32_t priority = 0;
    std::uint32_t threadCount = 0;
    stream >> priority >> threadCount;
    m_Priority = static_cast<VorskThread::ThreadPriority::Priority>(priority);
    m_ThreadCount = threadCount;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const FileCrawlerConfig& config)
{
    return stream << static_cast<std::int32_t>(config.RefreshThreadPriority()) << config.NbRefreshThreads();
}

} // namespace Tolvan
