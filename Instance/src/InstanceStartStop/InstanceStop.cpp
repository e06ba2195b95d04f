// The stop of the instance: the scheduler, a running compaction, the
// crawlers, the converters, then the indexes, each stopped while it exists,
// and every component released.

#include <KytoInstance/Instance.h>

#include "../InstanceScheduler/InstanceScheduler.h"

#include <KytoInstance/ConfigHelpers.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskSpaceWatcher.h>

#include <string>

namespace Tolvan {

namespace {

const std::u16string STOPPING_CRAWLERS_TEXT = u"Shutting down the crawlers.";
const std::u16string CRAWLERS_STOPPED_TEXT = u"The crawlers are stopped.";
const std::u16string STOPPING_CONVERTERS_TEXT = u"Shutting down the converters.";
const std::u16string CONVERTERS_STOPPED_TEXT = u"The converters are stopped.";
const std::u16string STOPPING_INDEXES_TEXT = u"Shutting down the indexes.";
const std::u16string INDEXES_STOPPED_TEXT = u"All indexes are stopped.";

// An open NORMAL entry of the System log (none while the logs are not set
// up); its holder closes it on every exit, so that a failure leaves the
// opening text.
Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> OpenStopEntry(Vorsk::LogDispatcher* log, const std::u16string& text)
{
    if (log == nullptr)
        return {};
    return Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
        Vorsk::SmartPtr<Vorsk::LogCallInterface>(log), text, Vorsk::LogEntryCallInterface::NORMAL));
}

void SetComment(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, const std::u16string& text)
{
    if (entry)
        entry->SetComment(text);
}

} // namespace

void Instance::Stop()
{
    // Only one stop of a started instance goes on; the word says at once
    // that the instance is stopping, so that requests waiting for the lock
    // refuse their work.
    std::uint32_t word = m_State.load();
    do {
        if ((word & STATE_STARTED) == 0)
            return;
    } while (!m_State.compare_exchange_weak(word, STATE_STOPPED));

    VorskThread::WriteLockScope state(m_StateLock);
    try {
        StopComponents();
    } catch (const Vorsk::BaseException& error) {
        AddToSystemLog(error.What(), Severity::FATAL);
        CleanUpFailedStop();
        throw;
    }
}

void Instance::StopComponents()
{
    StopScheduler();
    if (m_Container && m_Container->IsShrinking())
        m_Container->CancelShrink();

    // Crawlers waiting for a place in the conversion queue go on, so that
    // they can end.
    if (m_CommandDispatcher)
        RunningDispatcher().ReleaseCrawlers();
    if (m_CrawlersEngine) {
        Vorsk::LogEntryCloser entry(OpenStopEntry(m_SystemLog.Get(), STOPPING_CRAWLERS_TEXT));
        m_CrawlersEngine->ShutdownCrawlers();
        SetComment(entry.Get(), CRAWLERS_STOPPED_TEXT);
    }
    if (m_CommandDispatcher) {
        Vorsk::LogEntryCloser entry(OpenStopEntry(m_SystemLog.Get(), STOPPING_CONVERTERS_TEXT));
        RunningDispatcher().StopIndexing();
        SetComment(entry.Get(), CONVERTERS_STOPPED_TEXT);
    }

    Vorsk::LogEntryCloser entry(OpenStopEntry(m_SystemLog.Get(), STOPPING_INDEXES_TEXT));
    if (m_Container) {
        bool readOnly = false;
        {
            VorskThread::ReadLockScope config(m_ConfigLock);
            readOnly = GlobalSection()->GetConstValue(ConfigHelpers::READONLY_NAME)->AsBool();
        }
        m_Container->Stop(!readOnly);
        m_Container->ClearCommitWrappers();
    }
    if (m_CrawlersEngine)
        m_CrawlersEngine->Shutdown();
    SetComment(entry.Get(), INDEXES_STOPPED_TEXT);

    m_CrawlersEngine.Reset();
    m_CommandDispatcher = {};
    m_Container.Reset();
    m_DiskSpaceWatcher.Reset();
    m_CollectionIDsByName.clear();
    m_CollectionNamesByID.clear();
    m_CollectionSectionsByID.clear();
}

} // namespace Tolvan
