// What a failed start or stop leaves behind. Each step runs on its own: a
// step that fails is logged and the next one runs, so that every component
// is stopped and released whatever the first failure left, and no member
// outlives what it points to.

#include <KytoInstance/Instance.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskCore/VorskLogDispatcher.h>
#include <VorskFile/VorskDiskSpaceWatcher.h>

namespace Tolvan {

namespace {

// Runs one step of a clean-up; an error of the library tree goes to `log`
// (FATAL) and is dropped: the error being handled is the one that counts.
template <class Step>
void CleanUpStep(Vorsk::LogDispatcher* log, Step&& step)
{
    try {
        step();
    } catch (const Vorsk::BaseException& error) {
        if (log != nullptr)
            log->AddEntry(error.What(), Vorsk::LogEntryCallInterface::FATAL);
    }
}

} // namespace

void Instance::StopComponentsAfterFailure(bool crawlersFirst)
{
    Vorsk::LogDispatcher* const log = m_SystemLog.Get();
    CleanUpStep(log, [&] {
        if (m_CommandDispatcher)
            RunningDispatcher().ReleaseCrawlers();
    });
    if (crawlersFirst) {
        CleanUpStep(log, [&] {
            if (m_CrawlersEngine)
                m_CrawlersEngine->ShutdownCrawlers();
        });
    }
    CleanUpStep(log, [&] {
        if (m_CrawlersEngine)
            m_CrawlersEngine->Shutdown();
    });
    CleanUpStep(log, [&] {
        if (m_CommandDispatcher)
            RunningDispatcher().StopIndexing();
    });
    CleanUpStep(log, [&] {
        if (!m_Container)
            return;
        try {
            m_Container->Stop(true);
        } catch (const KIEIndexNotStarted&) {
            // The failure came before the container was started, or after
            // its own stop.
        }
    });
    // The participants go before the crawlers engine that one of them
    // points to (the dispatcher may keep the container a moment longer).
    CleanUpStep(log, [&] {
        if (m_Container)
            m_Container->ClearCommitWrappers();
    });
    m_CrawlersEngine.Reset();
    m_CommandDispatcher = {};
    m_DiskSpaceWatcher.Reset();
}

void Instance::CleanUpFailedStart()
{
    StopComponentsAfterFailure(true);
    // The container is kept, stopped and without participants.
    m_State.store(STATE_START_FAILED);
}

void Instance::CleanUpFailedStop()
{
    // The crawlers' own shutdown is what failed or came before: the
    // engine's shutdown ends them. The word stays STATE_STOPPED; the
    // scheduler was retired first.
    StopComponentsAfterFailure(false);
    m_Container.Reset();
    m_CollectionIDsByName.clear();
    m_CollectionNamesByID.clear();
    m_CollectionSectionsByID.clear();
}

} // namespace Tolvan
