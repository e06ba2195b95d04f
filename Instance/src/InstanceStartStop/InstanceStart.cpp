// The start of the instance: the container from StartKIEC, then, by mode,
// the components of a read-write instance around it or the container alone
// over the existing index, the scheduler and the disk-space watcher.
//
// A read-only container that finds an interrupted commit cannot settle it:
// the instance then becomes read-write, in memory and as the base state of
// its configuration, and starts again on the same thread, the state lock
// still held (it is recursive).

#include <KytoInstance/Instance.h>

#include "StartStopWalks.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/ConversionFolders.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <Crawlers/CrawlersFactory.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/InformationSource.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <Tolvan/CommitWrapper.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskFile/VorskDiskSpaceWatcher.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskThread/VorskFunction.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

namespace {

using CH = ConfigHelpers;

// The FATAL entry of a failed start begins with this text; the error's
// own text follows.
const std::u16string START_FAILED_TEXT = u"Unexpected exception in Instance::Start! ";
const std::u16string READ_ONLY_TEXT = u"The system is in read-only mode.";

} // namespace

std::uint32_t Instance::ModeBits(const ConstSectionPtr& global)
{
    std::uint32_t bits = 0;
    if (!global->GetConstValue(CH::READONLY_NAME)->AsBool())
        bits |= STATE_READ_WRITE;
    if (global->GetConstValue(CH::CRAWLING_PAUSED_NAME)->AsBool())
        bits |= STATE_CRAWLING_PAUSED;
    if (global->GetConstValue(CH::QUERIES_DISABLED_NAME)->AsBool())
        bits |= STATE_QUERIES_DISABLED;
    return bits;
}

void Instance::Start()
{
    VorskThread::WriteLockScope state(m_StateLock);
    bool recover = false;
    try {
        VorskThread::ReadLockScope config(m_ConfigLock);
        const ConstSectionPtr global = GlobalSection();
        const ConstSectionPtr customConverters = GetCustomConvertersSection(global);

        // The whole word: whatever a previous start or stop left goes.
        std::uint32_t word = STATE_STARTING | ModeBits(global);
        m_State.store(word);

        StartKIEC();
        if (StartComponents(global, customConverters)) {
            StartScheduler();
            StartDiskSpaceWatcher(global);

            word = m_State.load();
            if ((word & STATE_QUERIES_DISABLED) != 0)
                AddToSystemLog(Message(InstanceMsg::QUERIES_DISABLED, __LINE__), Severity::NORMAL);
            if ((word & STATE_CRAWLING_PAUSED) != 0)
                AddToSystemLog(Message(InstanceMsg::INDEXING_DISABLED, __LINE__), Severity::NORMAL);
            if ((word & STATE_READ_WRITE) == 0)
                AddToSystemLog(READ_ONLY_TEXT, Severity::NORMAL);
        } else {
            // The read-only recovery: nothing of this attempt stays, and
            // "ReadOnly" false becomes the configuration's base state, not
            // a pending modification.
            m_Container.Reset();
            m_CollectionIDsByName.clear();
            m_CollectionNamesByID.clear();
            m_CollectionSectionsByID.clear();
            VorskThread::WriteLockScope writing(m_ConfigLock);
            *m_Config->GetSection(CH::SECTION_GLOBAL)->GetValue(CH::READONLY_NAME) = false;
            m_Config->CommitModifications();
            recover = true;
        }
    } catch (const Vorsk::BaseException& error) {
        AddToSystemLog(START_FAILED_TEXT + error.What(), Severity::FATAL);
        CleanUpFailedStart();
        throw;
    }
    // Outside the handler above: the inner start handles its own failure.
    if (recover)
        Start();
}

bool Instance::StartComponents(const ConstSectionPtr& global, const ConstSectionPtr& customConverters)
{
    // The instance commits its configuration files with every commit of
    // the container, first of its participants.
    m_Container->ClearCommitWrappers();
    m_Container->AddCommitWrapper(Vorsk::SmartPtr<CommitWrapper>(new CommitWrapperT<Instance>(this)));

    if ((m_State.load() & STATE_READ_WRITE) != 0) {
        StartReadWrite(global, customConverters);
        return true;
    }
    return StartReadOnly(global, customConverters);
}

void Instance::StartReadWrite(const ConstSectionPtr& global, const ConstSectionPtr& customConverters)
{
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> crawlersLog(m_CrawlersLog.Get());
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog(m_SystemLog.Get());

    // The conversion module spills what it converts into the cache folder,
    // under the converter account: a folder it cannot use stops the start
    // here, not the instance at its first document.
    PrepareConversionFolder(global->GetConstValue(CH::CACHE_FILES_PATH_NAME)->AsString());

    m_CommandDispatcher = {};
    m_CommandDispatcher = Vorsk::RefCount<CommandDispatcherCallInterface>(
        new CommandDispatcher(global->GetConstValue(CH::CONVERTER_FILES_PATH)->AsString(), m_Container,
                              *m_ConvertersConfig, crawlersLog, systemLog,
                              global->GetConstValue(CH::MAX_QUEUED_DOC_TO_CONVERT)->AsUInt()));

    // A converter that cannot start leaves the others to convert.
    StartStop::ForEachTopItem(*m_Config, CH::SECTION_CONVERTERS, CH::SECTION_TYPE_CONVERTER,
                              [&](const ConstSectionPtr& converter) {
                                  try {
                                      StartConverter(converter);
                                  } catch (const Vorsk::Exception& error) {
                                      AddToSystemLog(error.What(), Severity::WARNING);
                                  }
                              });

    // The engine alone holds the factory.
    const Vorsk::RefCount<CrawlersFactoryCallInterface> factory(new CrawlersFactory);
    m_CrawlersEngine.Reset();
    m_CrawlersEngine =
        new CrawlersEngine(factory, GetCrawlersEngineConfig(global), m_CommandDispatcher, crawlersLog, systemLog);
    m_Container->AddCommitWrapper(
        Vorsk::SmartPtr<CommitWrapper>(new CommitWrapperT<CrawlersEngine>(m_CrawlersEngine.Get())));

    m_Container->Start(false);

    // The pairs of the sources of the physical index being walked, which
    // its pinned results may name.
    SourceIdentifiers sources;
    StartStop::ForEachSource(
        *m_Config,
        [&](const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection, const ConstSectionPtr& source) {
            StartSource(physicalIndex, collection, source, customConverters);
            sources.emplace(CH::ItemID(collection->UniqueID()), CH::ItemID(source->UniqueID()));
        },
        [&](const ConstSectionPtr& physicalIndex) {
            SetFieldAliases(physicalIndex);
            ValidateFixedResults(physicalIndex, sources);
            sources.clear();
        });

    RunningDispatcher().StartIndexing();
    const bool paused = (m_State.load() & STATE_CRAWLING_PAUSED) != 0;
    for (const char* crawler : {CrawlersFactoryCallInterface::WEB_CRAWLER, CrawlersFactoryCallInterface::FILE_CRAWLER,
                                CrawlersFactoryCallInterface::MAPI_CRAWLER})
        m_CrawlersEngine->StartCrawler(crawler, paused);

    m_State.store((m_State.load() & ~static_cast<std::uint32_t>(STATE_STARTING)) | STATE_STARTED);
}

CommandDispatcher& Instance::RunningDispatcher() const
{
    if (!m_CommandDispatcher)
        throw InstanceNotStartedException(Message(InstanceMsg::INSTANCE_NOT_STARTED, __LINE__));
    // The only dispatcher a start makes.
    return static_cast<CommandDispatcher&>(*m_CommandDispatcher);
}

bool Instance::HasCommandDispatcher() const
{
    return static_cast<bool>(m_CommandDispatcher);
}

void Instance::SetDispatcherMaximumQueued(std::uint32_t maximum)
{
    RunningDispatcher().SetMaximumQueuedDocumentsToConvert(maximum);
}

void Instance::UpdateDispatcherConvertersConfig()
{
    if (m_CommandDispatcher && m_ConvertersConfig)
        RunningDispatcher().UpdateConvertersConfig(*m_ConvertersConfig);
}

bool Instance::StartReadOnly(const ConstSectionPtr&, const ConstSectionPtr& customConverters)
{
    try {
        m_Container->Start(true);
    } catch (const KIECannotDoRecoveryIndexIsReadOnly&) {
        return false;
    }

    // The sources rank their documents as in a read-write instance; no
    // pinned results are checked, as nothing is indexed.
    StartStop::ForEachSource(
        *m_Config,
        [&](const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection, const ConstSectionPtr& source) {
            const InformationSourcePtr information =
                GetSourceConfig(physicalIndex, collection, source, customConverters);
            // A source of a scheme no crawler serves (validation refuses
            // it) ranks nothing.
            if (information)
                AddSourceRankingInfo(*information, *source);
        },
        [&](const ConstSectionPtr& physicalIndex) { SetFieldAliases(physicalIndex); });

    m_State.store((m_State.load() & ~static_cast<std::uint32_t>(STATE_STARTING)) | STATE_STARTED);
    return true;
}

void Instance::AddSourceRankingInfo(const InformationSource& information, const XMLConfig::Section& source)
{
    const VorskNetwork::URI first(information.StartingURIs().front(), false, true);
    RunningContainer().AddRankingEngineConfigSourceInfo(
        information.GetSourceKey(),
        RankingEngineConfigSourceInfo(
            first.SchemeType(),
            CH::StringToReputation(source.GetConstValue(CH::REPUTATION_NAME)->AsWString())));
}

void Instance::StartDiskSpaceWatcher(const ConstSectionPtr& global)
{
    // In 64 bits, as the start-up's check: a minimum of 4 GiB or more
    // stays what it says.
    const std::uint64_t minimum = CH::MinimumDiskSpaceBytes(*global);
    // One watcher at a time: the previous one's thread ends first.
    m_DiskSpaceWatcher.Reset();
    m_DiskSpaceWatcher = new VorskFile::DiskSpaceWatcher(
        VorskThread::MakeFunction(this, &Instance::DiskSpaceWatcherCallback), m_DiskSpaceWatcherInterval);
    for (const std::u16string* name : {&CH::INDEX_FILES_PATH_NAME, &CH::LOG_FILES_PATH_NAME, &CH::CONVERTER_FILES_PATH,
                                       &CH::CRAWLER_FILES_PATH, &CH::CACHE_FILES_PATH_NAME})
        m_DiskSpaceWatcher->AddWatchedPath(global->GetConstValue(*name)->AsString(), minimum);
}

} // namespace Tolvan
