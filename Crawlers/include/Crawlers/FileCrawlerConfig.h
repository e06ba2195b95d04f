#pragma once
// The file crawler's settings: the priority and the number of its refresh
// manager's worker threads.
//
// Stream form, as the crawlers engine stores and passes it (no version):
//   refresh thread priority     i32 (the thread priority values)
//   number of refresh threads   u32
// little-endian, nothing else. Data that ends early raises
// Vorsk::BinaryStreamGetEOFException.

#include <Crawlers/CrawlersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskThread/VorskThread.h>

#include <cstdint>

namespace Tolvan {

class CRAWLERS_EXPORT FileCrawlerConfig {
public:
    FileCrawlerConfig(VorskThread::ThreadPriority::Priority priority, std::uint32_t threadCount)
        : m_Priority(priority), m_ThreadCount(threadCount)
    {
    }
    // Reads the stream form.
    explicit FileCrawlerConfig(Vorsk::BinaryStream& stream);

    VorskThread::ThreadPriority::Priority RefreshThreadPriority() const { return m_Priority; }
    std::uint32_t NbRefreshThreads() const { return m_ThreadCount; }

    friend bool operator==(const FileCrawlerConfig&, const FileCrawlerConfig&) = default;

private:
    VorskThread::ThreadPriority::Priority m_Priority;
    std::uint32_t m_ThreadCount;
};

CRAWLERS_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const FileCrawlerConfig& config);

} // namespace Tolvan
