#pragma once
// The instance tests' tools: the tests' door into the instance, a log that
// records what reaches it, an instance's files in a scratch folder, and a
// fixture that runs an instance on its pipe for raw clients.

#include "InstanceRawClient.h"

#include "../src/InstanceScheduler/InstanceScheduler.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/Instance.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <Converter/ConvertersConfig.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/CrawlersEngineConfig.h>
#include <CrawlersEngine/InformationSource.h>
#include <Tolvan/ExtensionMapping.h>

#include <VorskNetworkProtocol/VorskLogToMail.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskHandle.h>

#include <VorskSecurity/VorskObjectSecurityDescriptor.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <VorskConfig/VorskXMLConfigFile.h>

#include <Platform/Accounts.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tolvan {

// What the tests reach inside the instance.
struct InstanceTesting {
    // ---- Crawling and conversion settings, sources ----
    static void SetState(Instance& instance, std::uint32_t state) { instance.m_State.store(state); }
    static void RefreshConvertersConfig(Instance& instance) { instance.RefreshConvertersConfig(); }
    static const ConvertersConfig& Converters(const Instance& instance) { return *instance.m_ConvertersConfig; }
    static CrawlersEngineConfig GetCrawlersEngineConfig(const Instance& instance)
    {
        return instance.GetCrawlersEngineConfig(instance.GlobalSection());
    }
    // The source at /Kyto/PhysicalIndexes/<pi>/Collections/<collection>/Sources/<source>.
    static InformationSourcePtr GetSourceConfig(const Instance& instance, const SourceKey& key,
                                                const ExtensionMappingConstPtr& mapping)
    {
        const std::u16string index = ConfigHelpers::PhysicalIndexPath(key.GetPhysicalIndexID());
        const std::string id = std::to_string(key.GetCollectionID());
        const std::u16string collection = index + u"/Collections/" + std::u16string(id.begin(), id.end());
        return instance.GetSourceConfig(Section(instance, index), Section(instance, collection),
                                        Section(instance, ConfigHelpers::SourcePath(key)), mapping);
    }
    static void GetSourceAddressFilter(const Instance& instance, const SourceKey& key, AddressFilter& filter)
    {
        instance.GetSourceAddressFilter(Section(instance, ConfigHelpers::SourcePath(key)), filter);
    }

    // ---- Converters and sources of the running instance ----
    // The global "CustomConverters" (made when missing) with the converter
    // `id` of that script.
    static void AddCustomConverter(Instance& instance, const std::u16string& id, const std::string& scriptPath,
                                   const std::u16string& language)
    {
        const VorskConfig::XMLConfig::SectionPtr global = instance.m_Config->GetSection(ConfigHelpers::SECTION_GLOBAL);
        if (!global->SectionExists(ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS))
            global->CreateSection(ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS, u"");
        if (id.empty())
            return;
        const VorskConfig::XMLConfig::SectionPtr converter =
            global->GetSection(ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS)
                ->CreateSection(id, ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTER);
        converter->CreateValue(ConfigHelpers::CUSTOM_CONVERTER_SCRIPT_PATH, scriptPath);
        converter->CreateValue(ConfigHelpers::CUSTOM_CONVERTER_SCRIPT_LANGUAGE, language.c_str());
    }
    static VorskConfig::XMLConfig::ConstSectionPtr CustomConverters(const Instance& instance)
    {
        return Instance::GetCustomConvertersSection(instance.GlobalSection());
    }
    static ExtensionMappingConstPtr GetExtensionMapping(const Instance& instance, const SourceKey& key)
    {
        return instance.GetExtensionMapping(Section(instance, ConfigHelpers::SourcePath(key)),
                                            CustomConverters(instance));
    }
    static ConverterConfigPtr GetConverterConfig(const Instance& instance, const SourceKey& key)
    {
        return instance.GetConverterConfig(Section(instance, ConfigHelpers::SourcePath(key)));
    }
    static InformationSourcePtr GetSourceConfig(const Instance& instance, const SourceKey& key)
    {
        return instance.GetSourceConfig(key.GetPhysicalIndexID(), key.GetCollectionID(), key.GetSourceID());
    }
    // The physical index, collection and source sections of a key.
    static std::vector<VorskConfig::XMLConfig::ConstSectionPtr> SourceSections(const Instance& instance,
                                                                              const SourceKey& key)
    {
        const std::u16string index = ConfigHelpers::PhysicalIndexPath(key.GetPhysicalIndexID());
        const std::string id = std::to_string(key.GetCollectionID());
        return {Section(instance, index),
                Section(instance, index + u"/Collections/" + std::u16string(id.begin(), id.end())),
                Section(instance, ConfigHelpers::SourcePath(key))};
    }
    static void SetConverterConfig(Instance& instance, const SourceKey& key)
    {
        const auto sections = SourceSections(instance, key);
        instance.SetConverterConfig(sections[0], sections[1], sections[2], CustomConverters(instance));
    }
    static void StartSource(Instance& instance, const SourceKey& key)
    {
        const auto sections = SourceSections(instance, key);
        instance.StartSource(sections[0], sections[1], sections[2], CustomConverters(instance));
    }
    static bool RemoveFixedResultsForSource(Instance& instance, const SourceKey& key)
    {
        return instance.RemoveFixedResultsForSource(
            instance.m_Config->GetSection(ConfigHelpers::PhysicalIndexPath(key.GetPhysicalIndexID())),
            key.GetCollectionID(), key.GetSourceID());
    }
    // The crawlers engine, in place of the instance's (none: null).
    static void SetCrawlersEngine(Instance& instance, const Vorsk::SmartPtr<CrawlersEngine>& engine)
    {
        instance.m_CrawlersEngine = engine;
    }
    // The converter at /Kyto/Converters/<id>.
    static void StartConverter(Instance& instance, const std::u16string& id)
    {
        instance.StartConverter(Section(instance, ConfigHelpers::SECTION_CONVERTERS + u"/" + id));
    }
    static void RemoveSource(Instance& instance, const SourceKey& key)
    {
        const auto sections = SourceSections(instance, key);
        instance.RemoveSource(
            instance.m_Config->GetSection(ConfigHelpers::PhysicalIndexPath(key.GetPhysicalIndexID())), sections[1],
            sections[2]);
    }

    static void InitializeMisceallenousStuff(Instance& instance) { instance.InitializeMisceallenousStuff(); }
    // The logs, in the working folders made first, as Initialize does.
    static void InitializeLogging(Instance& instance, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    {
        instance.InitializeMisceallenousStuff();
        instance.InitializeLogging(log);
    }
    static void InitializeSecurity(Instance& instance) { instance.InitializeSecurity(); }
    // The instance's own logs, and its mail alert (null when it has none).
    static Vorsk::SmartPtr<Vorsk::LogCallInterface> SystemLog(const Instance& instance)
    {
        return Vorsk::SmartPtr<Vorsk::LogCallInterface>(instance.m_SystemLog.Get());
    }
    static Vorsk::SmartPtr<Vorsk::LogCallInterface> CrawlersLog(const Instance& instance)
    {
        return Vorsk::SmartPtr<Vorsk::LogCallInterface>(instance.m_CrawlersLog.Get());
    }
    static Vorsk::SmartPtr<Vorsk::LogCallInterface> QueriesLog(const Instance& instance)
    {
        return Vorsk::SmartPtr<Vorsk::LogCallInterface>(instance.m_QueriesLog.Get());
    }
    static Vorsk::SmartPtr<VorskNetwork::LogToMail> MailAlert(const Instance& instance)
    {
        return instance.m_MailAlert;
    }
    // The scheduler (null while the instance is not started) and its
    // operations.
    static InstanceSchedulerPtr Scheduler(const Instance& instance) { return instance.m_Scheduler; }
    using SectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;
    static void AddSchedule(Instance& instance, const SectionPtr& schedule) { instance.AddSchedule(schedule); }
    static void UpdateSchedule(Instance& instance, const SectionPtr& schedule) { instance.UpdateSchedule(schedule); }
    static void RemoveSchedule(Instance& instance, const std::u16string& id) { instance.RemoveSchedule(id); }
    static void AddTask(Instance& instance, const SectionPtr& task) { instance.AddTask(task); }
    static void RemoveTask(Instance& instance, const std::u16string& schedule, const std::u16string& task)
    {
        instance.RemoveTask(schedule, task);
    }
    static void RemoveTasksForSource(Instance& instance, const SectionPtr& physicalIndex,
                                     const SectionPtr& collection, const SectionPtr& source)
    {
        instance.RemoveTasksForSource(physicalIndex, collection, source);
    }
    static void Start(Instance& instance) { instance.Start(); }
    // Initialize's steps up to its pipe, then the state word a start
    // writes for the mode the Global section asks for, without building a
    // component: for fixtures that put the components together themselves.
    static void OpenWithoutComponents(Instance& instance, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        VorskThread::ReadLockScope config(instance.m_ConfigLock);
        instance.InitializeMisceallenousStuff();
        instance.InitializeLogging(log);
        instance.InitializeMailAlert();
        instance.InitializeSecurity();
        instance.CreatePipeDaemon();
        instance.m_State.store(Instance::STATE_STARTED | Instance::ModeBits(instance.GlobalSection()));
    }
    // The container of a start with every index component and the
    // sources' conversion settings, not started.
    static void StartKIEC(Instance& instance) { instance.StartKIEC(); }
    // Holds the state lock for writing on the calling thread, as a start,
    // a stop or a configuration change does.
    static void LockState(Instance& instance) { instance.m_StateLock.WriteLock(); }
    static void UnlockState(Instance& instance) { instance.m_StateLock.WriteUnlock(); }
    static void Stop(Instance& instance) { instance.Stop(); }
    static std::u16string GlobalValue(const Instance& instance, const std::u16string& name)
    {
        return instance.GlobalSection()->GetConstValue(name)->AsWString();
    }
    // Serves one connection on the calling thread, as the pipe daemon would.
    static void Serve(Instance& instance, VorskWindows::ServerNamedPipe& pipe) { instance.ClientThread(&pipe); }
    // Serves one request of `code` through the handlers' frame, with a
    // result of the caller's type and no work.
    template <class Result>
    static void ServeThroughFrame(Instance& instance, VorskWindows::ServerNamedPipe& pipe,
                                  Vorsk::BinaryStream& stream, std::uint32_t code)
    {
        instance.ServeRequest<RequestEmptyParameters, Result>(pipe, stream, code,
                                                              [](const RequestEmptyParameters&, Result&) {});
    }
    // Whether the state lock could be taken for writing now.
    static bool StateLockIsFree(Instance& instance)
    {
        if (!instance.m_StateLock.TryWriteLock())
            return false;
        instance.m_StateLock.WriteUnlock();
        return true;
    }
    static VorskSecurity::ObjectSecurityDescriptor::NetworkIDSet Allowed(const Instance& instance,
                                                                         const std::u16string& accounts)
    {
        return instance.GetSecurityDescriptor(accounts)->GetAllowedList();
    }

    // ---- Index engine settings and index components ----
    static VorskConfig::XMLConfig::ConstSectionPtr Section(const Instance& instance, const std::u16string& path)
    {
        return instance.m_Config->GetConstSection(path);
    }
    static KeywordIndexEngineContainerConfig GetKIECConfig(const Instance& instance)
    {
        return instance.GetKIECConfig(instance.GlobalSection());
    }
    // The slice at /Kyto/PhysicalIndexes/<pi>/Mirrors/<mirror>/Slices/<slice>.
    static KeywordIndexEngineConfig GetSliceConfig(const Instance& instance, const std::u16string& pi,
                                                   const std::u16string& mirror, const std::u16string& slice)
    {
        const std::u16string index = ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/" + pi;
        const std::u16string mirrorPath = index + u"/Mirrors/" + mirror;
        return instance.GetSliceConfig(instance.GlobalSection(), Section(instance, index),
                                       Section(instance, mirrorPath),
                                       Section(instance, mirrorPath + u"/Slices/" + slice));
    }
    static RankingEngineConfig GetRankingConfig(const Instance& instance, const std::u16string& pi)
    {
        return instance.GetRankingConfig(Section(instance, ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/" + pi));
    }
    static void RefreshKIEQueryHighlighterConfig(Instance& instance) { instance.RefreshKIEQueryHighlighterConfig(); }
    static void ValidateHighlightResultHeaderFile(const Instance& instance, std::string& path)
    {
        instance.ValidateHighlightResultHeaderFile(path);
    }
    static void LoadStopWordsFile(const Instance& instance, const std::string& path, VorskLanguage::StopWords& words)
    {
        instance.LoadStopWordsFile(path, words);
    }
    // A container over the instance's settings and System log, as the start
    // builds it, in place of the instance's; not started.
    static KeywordIndexEngineContainer& MakeContainer(Instance& instance)
    {
        instance.m_Container = new KeywordIndexEngineContainer(
            GetKIECConfig(instance), Vorsk::SmartPtr<Vorsk::LogCallInterface>(instance.m_SystemLog.Get()));
        return *instance.m_Container;
    }
    static KeywordIndexEngineContainer& Container(Instance& instance) { return *instance.m_Container; }
    static void DropContainer(Instance& instance) { instance.m_Container.Reset(); }
    // A command dispatcher in place of the instance's, as the start makes
    // one: always a CommandDispatcher.
    static void SetCommandDispatcher(Instance& instance,
                                     const Vorsk::RefCount<CommandDispatcherCallInterface>& dispatcher)
    {
        instance.m_CommandDispatcher = dispatcher;
    }
    // The operations on index components, given the sections.
    using ConstSectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;
    static void StartPhysicalIndex(Instance& instance, const ConstSectionPtr& index,
                                   KeywordIndexEngineContainerConfig& config)
    {
        instance.StartPhysicalIndex(index, config);
    }
    static void StartMirror(Instance& instance, const ConstSectionPtr& index, const ConstSectionPtr& mirror)
    {
        instance.StartMirror(index, mirror);
    }
    static void StartCollection(Instance& instance, const ConstSectionPtr& index, const ConstSectionPtr& collection)
    {
        instance.StartCollection(index, collection);
    }
    static void RemovePhysicalIndex(Instance& instance, const std::u16string& path)
    {
        instance.RemovePhysicalIndex(instance.m_Config->GetSection(path));
    }
    static void RemoveSlice(Instance& instance, const ConstSectionPtr& index, const ConstSectionPtr& mirror,
                            const ConstSectionPtr& slice)
    {
        instance.RemoveSlice(index, mirror, slice);
    }
    static void SetFieldAliases(Instance& instance, const ConstSectionPtr& index) { instance.SetFieldAliases(index); }
    static void UpdateFixedResults(Instance& instance, const ConstSectionPtr& index,
                                   KeywordIndexEngineContainerConfig::FixedResultsMap& table)
    {
        instance.UpdateFixedResults(index, table);
    }
    static void ValidateFixedResults(const Instance& instance, const ConstSectionPtr& index,
                                     const std::set<std::pair<std::uint16_t, std::uint16_t>>& sources)
    {
        instance.ValidateFixedResults(index, sources);
    }
    static const auto& CollectionIDsByName(const Instance& instance) { return instance.m_CollectionIDsByName; }
    static const auto& CollectionNamesByID(const Instance& instance) { return instance.m_CollectionNamesByID; }
    static const auto& CollectionSectionsByID(const Instance& instance) { return instance.m_CollectionSectionsByID; }
    static const auto& Thesauri(const Instance& instance) { return instance.m_Thesauri; }
    static const auto& StopWordLists(const Instance& instance) { return instance.m_StopWordLists; }
    // The configuration in memory, for the tests of its transaction.
    static VorskConfig::XMLConfigFile& Config(Instance& instance) { return *instance.m_Config; }
    // Puts an index container in place, as a start would.
    template <class Container>
    static void SetContainer(Instance& instance, const Container& container)
    {
        instance.m_Container = container;
    }

    // ---- Queries, documents and highlighting ----
    static bool HasContainer(const Instance& instance) { return !instance.m_Container.IsNull(); }
    static Vorsk::LogDispatcher& QueriesDispatcher(Instance& instance) { return *instance.m_QueriesLog; }
    static VorskThread::ReadWriteSemaphore& StateLock(Instance& instance) { return instance.m_StateLock; }

    // ---- Configuration visitors ----
    static Instance::PathComponents SplitModificationPath(const std::u16string& path)
    {
        return Instance::SplitModificationPath(path);
    }
    using Modifications = VorskConfig::XMLConfig::ModificationList;
    // `modifications` (records of the configuration's recorded ones)
    // through the visitors as a change request takes them, the state lock
    // held for writing: removals, new physical indexes, the rest; then
    // committed, or rolled back and undone after an error.
    static void ApplyThroughVisitors(Instance& instance, Modifications modifications)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        instance.ApplyModifications(std::move(modifications));
    }
    // The configuration's own recorded modifications.
    static void ApplyThroughVisitors(Instance& instance)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        instance.ApplyConfigModifications();
    }
    // ---- Start and stop ----
    // The components a start made (null when there is none).
    static Vorsk::SmartPtr<KeywordIndexEngineContainer> ContainerOf(const Instance& instance)
    {
        return instance.m_Container;
    }
    static Vorsk::SmartPtr<CrawlersEngine> CrawlersEngineOf(const Instance& instance)
    {
        return instance.m_CrawlersEngine;
    }
    static bool HasCrawlersEngine(const Instance& instance) { return !instance.m_CrawlersEngine.IsNull(); }
    static bool HasCommandDispatcher(const Instance& instance) { return !instance.m_CommandDispatcher.IsNull(); }
    // The dispatcher a start made (InstanceNotStartedException without one).
    static CommandDispatcher& RunningDispatcher(const Instance& instance) { return instance.RunningDispatcher(); }
    static Vorsk::LogDispatcher& SystemDispatcher(Instance& instance) { return *instance.m_SystemLog; }
    static bool HasDiskSpaceWatcher(const Instance& instance) { return !instance.m_DiskSpaceWatcher.IsNull(); }
    // Seconds between the disk-space watcher's checks, from the next start.
    static void SetDiskSpaceWatcherInterval(Instance& instance, std::uint32_t seconds)
    {
        instance.m_DiskSpaceWatcherInterval = seconds;
    }
    // Holds the configuration lock for writing on the calling thread, as a
    // configuration change does.
    static void LockConfig(Instance& instance) { instance.m_ConfigLock.WriteLock(); }
    static void UnlockConfig(Instance& instance) { instance.m_ConfigLock.WriteUnlock(); }
    // ---- Applying changes, the initial start-up and the replay ----
    // The configuration's recorded modifications applied as a change
    // request applies them, with the state lock held for writing.
    static void ApplyConfigModifications(Instance& instance)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        instance.ApplyConfigModifications();
    }
    // Initialize's steps, with the locks Initialize holds.
    static void PerformInitialStartup(Instance& instance)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        VorskThread::ReadLockScope config(instance.m_ConfigLock);
        instance.PerformInitialStartup(*instance.m_Config);
    }
    static void ApplyChangesFromTransactionFile(Instance& instance, const VorskConfig::XMLConfig& current)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        VorskThread::ReadLockScope config(instance.m_ConfigLock);
        instance.ApplyChangesFromTransactionFile(current);
    }
    static bool HasPipeDaemon(const Instance& instance) { return !instance.m_PipeDaemon.IsNull(); }
    static void* DiskSpaceWatcherCallback(Instance& instance, void* notifications)
    {
        return instance.DiskSpaceWatcherCallback(notifications);
    }

    // ---- The global settings ----
    // The record at `position` through the global settings' visitor alone,
    // the state lock held for writing; `modifications` keeps what it left.
    static void VisitGlobal(Instance& instance, Modifications& modifications, Modifications::iterator position)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        instance.GlobalVisitor(position, modifications, Instance::SplitModificationPath(position->Path));
    }
    static void RefreshConversionSettings(Instance& instance) { instance.RefreshConversionSettings(); }
    static VorskSecurity::ObjectSecurityDescriptor::NetworkIDSet AdministratorsAllowed(const Instance& instance)
    {
        return instance.AdministratorsDescriptor()->GetAllowedList();
    }
    static VorskSecurity::ObjectSecurityDescriptor::NetworkIDSet ImpersonatorsAllowed(const Instance& instance)
    {
        return instance.ImpersonatorsDescriptor()->GetAllowedList();
    }

    // ---- One record through the visitors ----
    // The record at `position` through the applying loop's step alone
    // (every visitor its path routes to), the state lock held for writing;
    // `modifications` keeps what the visitors left.
    static void VisitRecord(Instance& instance, Modifications& modifications, Modifications::iterator position)
    {
        VorskThread::WriteLockScope state(instance.m_StateLock);
        instance.VisitModification(position, modifications, Instance::SplitModificationPath(position->Path));
    }
};

} // namespace Tolvan

namespace Tolvan::Testing {

// Records the comment and severity of every entry closed on it.
class RecordingLog : public Vorsk::LogCallInterface {
public:
    using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
    struct Line {
        std::u16string Text;
        Severity Level;
        bool operator==(const Line& other) const { return Text == other.Text && Level == other.Level; }
    };

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Lines.push_back({entry->GetComment(), entry->GetSeverity()});
        m_Changed.notify_all();
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<Line> Lines() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Lines;
    }
    std::size_t Count(const std::u16string& text) const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        std::size_t count = 0;
        for (const Line& line : m_Lines)
            count += line.Text == text ? 1 : 0;
        return count;
    }
    // Waits, generously, until `text` has been recorded `count` times.
    bool WaitFor(const std::u16string& text, std::size_t count = 1) const
    {
        std::unique_lock<std::mutex> hold(m_Lock);
        return m_Changed.wait_for(hold, std::chrono::seconds(20), [&] {
            std::size_t seen = 0;
            for (const Line& line : m_Lines)
                seen += line.Text == text ? 1 : 0;
            return seen >= count;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Lines.clear();
    }

private:
    mutable std::mutex m_Lock;
    mutable std::condition_variable m_Changed;
    std::vector<Line> m_Lines;
};

// An instance's files in a scratch folder: values documents, a copy of
// the definitions when a test needs other ones, and the working folders
// (named, not made: the instance makes them).
class InstanceFiles {
public:
    InstanceFiles() : m_Definitions(KYTO_INSTANCE_DEFAULTS) {}

    std::string File(const std::string& name) const { return m_Scratch.File(name); }
    std::string Current() const { return File("config/current.cfg"); }
    std::string Last() const { return File("config/last.cfg"); }
    const std::string& Definitions() const { return m_Definitions; }

    // The working folders of the values documents, by value name.
    static const std::vector<std::pair<std::u16string, std::string>>& Folders()
    {
        static const std::vector<std::pair<std::u16string, std::string>> folders = {
            {ConfigHelpers::INDEX_FILES_PATH_NAME, "index"},     {ConfigHelpers::LOG_FILES_PATH_NAME, "logs"},
            {ConfigHelpers::CONVERTER_FILES_PATH, "converter"},  {ConfigHelpers::CRAWLER_FILES_PATH, "crawler"},
            {ConfigHelpers::CACHE_FILES_PATH_NAME, "cache/temp"},
        };
        return folders;
    }

    // A values document whose Global section holds the working folders,
    // then `values`; `version` as the document's; `sections` (XML) after
    // the Global section.
    void WriteValues(const std::string& path, const std::map<std::u16string, std::string>& values = {},
                     const std::string& version = "20040126-1", const std::string& sections = std::string()) const
    {
        WriteDocument(path, values, "", sections, version);
    }

    // The same with `globalSections` (as XML) inside the Global section
    // and `rootSections` after it.
    void WriteDocument(const std::string& path, const std::map<std::u16string, std::string>& values,
                       const std::string& globalSections, const std::string& rootSections,
                       const std::string& version = "20040126-1") const
    {
        std::map<std::u16string, std::string> global;
        for (const auto& [name, folder] : Folders())
            global[name] = File(folder);
        for (const auto& [name, text] : values)
            global[name] = text;
        std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config Name=\"Kyto\" version=\"" +
                               version + "\">\n  <Global>\n";
        for (const auto& [name, text] : global)
            document += "    <" + Vorsk::Testing::Utf8(name) + " value=\"" + Escaped(text) + "\"/>\n";
        document += globalSections + "  </Global>\n" + rootSections + "</Config>\n";
        ::mkdir(File("config").c_str(), 0700);
        Vorsk::Testing::WriteFile(path, document);
    }

    // The definitions with each `from` text replaced by its `to`, as this
    // instance's definitions from now on.
    void EditDefinitions(const std::vector<std::pair<std::string, std::string>>& replacements)
    {
        std::string text = Vorsk::Testing::ReadFile(KYTO_INSTANCE_DEFAULTS);
        for (const auto& [from, to] : replacements) {
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        m_Definitions = File("Defaults.xml");
        Vorsk::Testing::WriteFile(m_Definitions, text);
    }

    // Marks the current values file as committed by the index container.
    void WriteCommitSentry() const
    {
        ::mkdir(File("config").c_str(), 0700);
        Vorsk::Testing::WriteFile(File("config/KIECCommit.sentry"), "");
    }

private:
    static std::string Escaped(const std::string& text)
    {
        std::string escaped;
        for (char c : text) {
            switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
            }
        }
        return escaped;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::string m_Definitions;
};

// Sets TZ for a test (the date library reads it again at its next call)
// and restores it.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone)
    {
        if (const char* saved = std::getenv("TZ"))
            m_Saved = saved;
        m_HadZone = std::getenv("TZ") != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneScope()
    {
        if (m_HadZone)
            ::setenv("TZ", m_Saved.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::string m_Saved;
    bool m_HadZone = false;
};

// The text of the `Exception` that `call` raises; a failure when it raises
// another or none.
template <class Exception, class Call>
std::u16string Raises(Call call)
{
    try {
        call();
    } catch (const Exception& error) {
        return error.What();
    } catch (const Vorsk::BaseException& error) {
        ADD_FAILURE() << "another exception: " << Vorsk::Testing::Utf8(error.What());
        return u"";
    }
    ADD_FAILURE() << "no exception";
    return u"";
}

// A test account's identities as a raw client declares them: the user's
// SID first, then its groups'.
inline std::vector<Platform::SidBytes> DeclaredUser(std::uint32_t uid, std::vector<std::uint32_t> gids = {})
{
    std::vector<Platform::SidBytes> identities{Platform::UserSid(uid)};
    for (std::uint32_t gid : gids)
        identities.push_back(Platform::GroupSid(gid));
    return identities;
}

// Serves one connection of a socket pair on a thread of its own, as the
// pipe daemon would, for an instance without a pipe of its own.
class ServedConnection {
public:
    ServedConnection(Instance& instance, int serverEnd)
        : m_Thread([&instance, serverEnd] {
              Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe(new VorskWindows::ServerNamedPipe);
              try {
                  pipe->Initialize(Vorsk::Handle(serverEnd));
              } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
                  return;
              }
              InstanceTesting::Serve(instance, *pipe);
          })
    {
    }
    ~ServedConnection() { m_Thread.join(); }
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;

private:
    std::thread m_Thread;
};

// Whether the answer of `code` has no envelope (codes 1006 to 1008): a
// refusal or a failure arrives as an empty answer.
inline bool AnswersWithoutEnvelope(std::uint32_t code)
{
    return code == InstanceMessages::ParsedQuery || code == InstanceMessages::ExpandedQuery ||
           code == InstanceMessages::DidYouMean;
}

// Runs an instance on its pipe in a private runtime folder, for raw
// clients. The instance is named after the test, so its pipe is its own.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kyto-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Runtime = pattern;
        // Clients run under other accounts must reach the sockets.
        ::chmod(m_Runtime.c_str(), 0755);
        ::setenv("KYTO_RUNTIME_DIR", m_Runtime.c_str(), 1);
        m_Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_Log = new RecordingLog;
        m_ProcessLog = new Vorsk::LogDispatcher;
    }
    void TearDown() override
    {
        m_Instance.Reset();
        VorskWindows::ServerNamedPipe::ResetAuthorisedImpersonators();
        ::unsetenv("KYTO_RUNTIME_DIR");
        std::system(("rm -rf '" + m_Runtime + "'").c_str());
    }

    // An instance over the files, not initialised.
    Instance& Make()
    {
        m_Instance = new Instance(m_Name, m_Files.Current(), m_Files.Last(), m_Files.Definitions(), m_StopWordsFile,
                                  m_HighlightHeaderFile, u"testdomain", u"testuser", false, &m_StopEvent, m_ProcessLog);
        return *m_Instance;
    }
    // The last committed values file and the current one, both holding
    // `values` and `sections` (XML after the Global section) and
    // `globalSections` (XML inside it): the instance reads the last one.
    void WriteConfig(const std::map<std::u16string, std::string>& values = {},
                     const std::string& sections = std::string(), const std::string& globalSections = std::string())
    {
        m_Files.WriteDocument(m_Files.Last(), values, globalSections, sections);
        m_Files.WriteDocument(m_Files.Current(), values, globalSections, sections);
    }
    // An instance over a configuration holding `values` and `sections`,
    // initialised with the recording log as its service log: it serves its
    // pipe.
    Instance& Run(const std::map<std::u16string, std::string>& values = {},
                  const std::string& sections = std::string())
    {
        WriteConfig(values, sections);
        Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        return *m_Instance;
    }

    // As Run, but the instance takes the started state without building
    // its components: the caller builds them.
    Instance& Open(const std::map<std::u16string, std::string>& values, const std::string& sections)
    {
        WriteConfig(values, sections);
        InstanceTesting::OpenWithoutComponents(Make(), Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        return *m_Instance;
    }

    // An instance over a configuration holding `values` and `sections`
    // (XML after the Global section), its folders made and its logs routed
    // to `serviceLog` (the recording log when null), not started: for the
    // tests of the parts a start puts together.
    Instance& Prepare(const std::map<std::u16string, std::string>& values, const std::string& sections,
                      const Vorsk::SmartPtr<Vorsk::LogCallInterface>& serviceLog = {})
    {
        m_Files.WriteValues(m_Files.Last(), values, "20040126-1", sections);
        m_Files.WriteValues(m_Files.Current(), values, "20040126-1", sections);
        Instance& instance = Make();
        InstanceTesting::InitializeMisceallenousStuff(instance);
        InstanceTesting::InitializeLogging(
            instance, serviceLog ? serviceLog : Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        return instance;
    }

    std::string PipeName() const { return InstanceMessages::NAMED_PIPE_NAME + m_Name; }

    // A client through the handshake and the connect record.
    std::unique_ptr<RawInstanceClient> Connect(bool invisible = false,
                                               const std::vector<Platform::SidBytes>& declared = {})
    {
        auto client = std::make_unique<RawInstanceClient>(PipeName());
        EXPECT_TRUE(client->Connected());
        EXPECT_TRUE(client->Open(declared));
        EXPECT_TRUE(client->SendConnect(invisible));
        return client;
    }

    // The answer envelope of one request; a clean one for the codes whose
    // answer has none. The document message that leads the answer of code
    // 1011 is skipped.
    static ResultDefaultCommand Ask(RawInstanceClient& client, std::uint32_t code)
    {
        ResultDefaultCommand result;
        EXPECT_TRUE(client.SendRequest(code));
        std::string skipped;
        // Code 1014 answers a bare number, which no check refuses.
        if (AnswersWithoutEnvelope(code) || code == InstanceMessages::RetrieveMaximumResultsPerQuery) {
            EXPECT_TRUE(client.ReadMessage(skipped)) << "code " << code;
            return result;
        }
        if (code == InstanceMessages::HighlightQueryInDocument) {
            EXPECT_TRUE(client.ReadMessage(skipped)) << "code " << code;
        }
        EXPECT_TRUE(client.ReadResult(result)) << "code " << code;
        return result;
    }

    // How the instance names this test's own account: domain, backslash,
    // user, as the pipe's identity lookup gives them.
    static std::u16string OwnAccount()
    {
        const VorskSecurity::SecurityIDPtr user = VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(
            Platform::UserSid(::geteuid()).data(), Platform::UserSid(::geteuid()).size());
        return user->GetDomain() + u"\\" + user->GetName();
    }

    InstanceFiles m_Files;
    // The instance's own stop-words and highlight header files (Make).
    std::string m_StopWordsFile;
    std::string m_HighlightHeaderFile;
    std::string m_Runtime;
    std::string m_Name;
    VorskThread::EventSemaphore m_StopEvent{true, false};
    Vorsk::SmartPtr<RecordingLog> m_Log;
    Vorsk::SmartPtr<Vorsk::LogDispatcher> m_ProcessLog;
    InstancePtr m_Instance;
};

} // namespace Tolvan::Testing
