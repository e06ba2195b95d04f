// The file crawler's live indexing.

#include <Crawlers/FileCrawler.h>

#include <Crawlers/CrawlerException.h>

namespace Tolvan {

void FileCrawler::EnableLiveIndexing(const SourceKey& key)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    CheckSource(key);
}

void FileCrawler::DisableLiveIndexing(const SourceKey& key)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    CheckSource(key);
}

void FileCrawler::StartObserver() {}

void FileCrawler::ShutDownObserver()
{
    VorskThread::CriticalSectionLock lock(m_LiveSourceLock);
    m_LiveSources.clear();
}

void FileCrawler::StopObservingLiveSources() {}

void FileCrawler::StartObservingLiveSources() {}

} // namespace Tolvan
