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
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <Tolvan/CommitWrapper.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskFile/VorskDiskSpaceWatcher.h>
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

void Instance::Start()
{
    VorskThread::WriteLockScope state(m_StateLock);
    bool recover = false;
    try {
        VorskThread::ReadLockScope config(m_ConfigLock);
        const ConstSectionPtr global = GlobalSection();
        const ConstSectionPtr customConverters = global->GetConstSection(CH::SECTION_TYPE_CUSTOMCONVERTERS);

        // The whole word: whatever a previous start or stop left goes.
        std::uint32_t word = STATE_STARTING;
        if (!global->GetConstValue(CH::READONLY_NAME)->AsBool())
            word |= STATE_READ_WRITE;
        if (global->GetConstValue(CH::CRAWLING_PAUSED_NAME)->AsBool())
            word |= STATE_CRAWLING_PAUSED;
        if (global->GetConstValue(CH::QUERIES_DISABLED_NAME)->AsBool())
            word |= STATE_QUERIES_DISABLED;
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

void Instance::StartReadWrite(const ConstSectionPtr&, const ConstSectionPtr&)
{
    m_Container->Start(false);

    // The pairs of the sources of the physical index being walked, which
    // its pinned results may name.
    SourceIdentifiers sources;
    StartStop::ForEachSource(
        *m_Config,
        [&](const ConstSectionPtr&, const ConstSectionPtr& collection, const ConstSectionPtr& source) {
            sources.emplace(CH::ItemID(collection->UniqueID()), CH::ItemID(source->UniqueID()));
        },
        [&](const ConstSectionPtr& physicalIndex) {
            SetFieldAliases(physicalIndex);
            ValidateFixedResults(physicalIndex, sources);
            sources.clear();
        });

    m_State.store((m_State.load() & ~static_cast<std::uint32_t>(STATE_STARTING)) | STATE_STARTED);
}

bool Instance::StartReadOnly(const ConstSectionPtr&, const ConstSectionPtr&)
{
    try {
        m_Container->Start(true);
    } catch (const KIECannotDoRecoveryIndexIsReadOnly&) {
        return false;
    }

    // No pinned results are checked: a read-only instance changes nothing.
    StartStop::ForEachSource(
        *m_Config, [&](const ConstSectionPtr&, const ConstSectionPtr&, const ConstSectionPtr&) {},
        [&](const ConstSectionPtr& physicalIndex) { SetFieldAliases(physicalIndex); });

    m_State.store((m_State.load() & ~static_cast<std::uint32_t>(STATE_STARTING)) | STATE_STARTED);
    return true;
}

void Instance::StartDiskSpaceWatcher(const ConstSectionPtr& global)
{
    // In 64 bits: a minimum of 4 GiB or more stays what it says.
    const std::uint64_t minimum =
        static_cast<std::uint64_t>(global->GetConstValue(CH::MINIMUM_DISK_SPACE_NAME)->AsUInt()) * 1024;
    // One watcher at a time: the previous one's thread ends first.
    m_DiskSpaceWatcher.Reset();
    m_DiskSpaceWatcher = new VorskFile::DiskSpaceWatcher(
        VorskThread::MakeFunction(this, &Instance::DiskSpaceWatcherCallback), m_DiskSpaceWatcherInterval);
    for (const std::u16string* name : {&CH::INDEX_FILES_PATH_NAME, &CH::LOG_FILES_PATH_NAME, &CH::CONVERTER_FILES_PATH,
                                       &CH::CRAWLER_FILES_PATH, &CH::CACHE_FILES_PATH_NAME})
        m_DiskSpaceWatcher->AddWatchedPath(global->GetConstValue(*name)->AsString(), minimum);
}

} // namespace Tolvan
