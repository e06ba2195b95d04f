// The file crawler's refresh requests.

#include <Crawlers/FileCrawler.h>

#include <Crawlers/CrawlerException.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>

namespace Tolvan {

void FileCrawler::RefreshSource(const SourceKey& key, bool /*forceRefresh*/)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    CheckSource(key);
}

void FileCrawler::RefreshURI(const SourceKey& key, const std::u16string& /*uri*/, bool /*recursive*/,
                             bool /*forceRefresh*/, bool /*commit*/)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    CheckSource(key);
}

void FileCrawler::StopRefresh(const SourceKey& key)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    CheckSource(key);
    DropMissedFiles(key);
    m_Dispatcher->StopSource(key);
    m_RefreshManager.StopSource(key);
    m_Dispatcher->SourceIsStopped(key);
    m_Dispatcher->CommitCurrentTransaction();
}

void FileCrawler::PauseRefresh(const SourceKey& key)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    CheckSource(key);
    m_Dispatcher->StopSource(key);
    m_RefreshManager.PauseSource(key);
    m_Dispatcher->SourceIsStopped(key);
}

void FileCrawler::ResumeRefresh(const SourceKey& key)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    CheckSource(key);
    m_RefreshManager.ResumeSource(key);
}

void FileCrawler::RestartRefreshCommand(const FileInformationSource& /*source*/) {}

} // namespace Tolvan
