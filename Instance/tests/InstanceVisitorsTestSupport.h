/*
 * Builds an instance in a chosen state from configuration strings, lets a test change that
 * configuration and send the changes through the visitors, and shows what came of it. Open sets up
 * the container, the slice engines and the crawlers engine that the state calls for, then empties
 * the log and the journal. A test edits sections, calls Apply, and reads the configuration, the
 * log lines, the crawler calls or an engine. Close takes the parts down again in a fixed order,
 * both before another Open and at the end of the test.
 */
#pragma once
// The tests of the configuration visitors: an instance whose container
// runs over a scratch folder, the pieces of its configuration, and the
// changes handed to the visitors as a change request hands them.

#include "InstanceTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <CrawlersEngine/CrawlersEngine.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Tolvan::Testing::Visitors {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::KeywordIndexEngineContainer;
using Tolvan::KeywordIndexEngineContainerConfig;
using Tolvan::Testing::Raises;
using Tolvan::Testing::RecordingLog;
using Config = VorskConfig::XMLConfig;
using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;

constexpr std::uint32_t STARTED_WRITABLE = Instance::STATE_STARTED | Instance::STATE_READ_WRITE;
// Read-only has no bit of its own: it is the started state without STATE_READ_WRITE.
constexpr std::uint32_t STARTED_READ_ONLY = Instance::STATE_STARTED;
constexpr std::uint32_t STOPPED = Instance::STATE_STOPPED;

inline std::string Value(const std::string& name, const std::string& text)
{
    // Neither part is escaped, so a quote or an ampersand in `text` has to come in as an entity.
    return "<" + name + " value=\"" + text + "\"/>";
}

// The host decides whether the slice gets an engine: StartIndexes skips a slice whose host is not
// localhost, and Engine then has nothing to return for it.
inline std::string Slice(const std::string& id, const std::string& folder, const std::string& host = "localhost")
{
    return "<Slice ID=\"" + id + "\">" + Value("Name", "Slice " + id) + Value("HostName", host) +
           Value("IndexFilesPath", folder) + "</Slice>";
}

inline std::string Mirror(const std::string& id, const std::string& slices)
{
    return "<Mirror ID=\"" + id + "\">" + Value("Name", "Mirror " + id) + "<Slices>" + slices + "</Slices></Mirror>";
}

inline std::string Collection(const std::string& id, const std::string& name, const std::string& values = "",
                              const std::string& sources = "")
{
    return "<Collection ID=\"" + id + "\">" + Value("Name", name) + values + "<Sources>" + sources +
           "</Sources></Collection>";
}

// Physical index `id` "Main" with `mirrors` and `collections` (the contents
// of its Mirrors and Collections) and `values`.
inline std::string Index(const std::string& id, const std::string& mirrors, const std::string& collections,
                         const std::string& values = "")
{
    // Two indexes built here share the name "Main" and differ only in ID, unless the test changes
    // one.
    return "<PhysicalIndex ID=\"" + id + "\">" + Value("Name", "Main") + values + "<Mirrors>" + mirrors +
           "</Mirrors><Collections>" + collections + "</Collections></PhysicalIndex>";
}

inline std::string Indexes(const std::string& indexes)
{
    return "<PhysicalIndexes>" + indexes + "</PhysicalIndexes>";
}

inline std::u16string IndexPath(const std::string& id)
{
    // For "3" this is the section name of the physical indexes followed by "/3", a path that Edit,
    // Section and Text accept.
    return ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/" + Platform::WidenUtf8(id);
}

inline std::u16string Refused(const std::u16string& name)
{
    // The name goes in bare, without quotes: for MinimumDiskSpace the text reads "the value
    // MinimumDiskSpace cannot be updated". It has no severity prefix, so it compares with what
    // Lines returns, not with Logged.
    return u"Due to the system state, the value " + name + u" cannot be updated. The change will be ignored.";
}

class VisitorsTest : public Tolvan::Testing::InstanceTest {
protected:
    // An instance over `indexes` in `state`. Started, its container runs
    // over every physical index, slice (whose engine the test keeps) and
    // collection, as a start builds them, read-only without
    // STATE_READ_WRITE; writable, a crawlers engine over recording crawlers
    // (the journal) runs every source. Not started, it has neither.
    Instance& Open(const std::string& indexes, std::uint32_t state = STARTED_WRITABLE)
    {
        // A test may open again, for instance in another state; on the first call there is no
        // instance and this does nothing.
        Close();
        // Written once per test; a later Open finds the path set and uses the same file.
        if (m_StopWordsFile.empty()) {
            m_StopWordsFile = File("instance.stp");
            Vorsk::Testing::WriteFile(m_StopWordsFile, "the\n");
        }
        Instance& instance = Prepare({}, indexes);
        InstanceTesting::AddCustomConverter(instance, u"", "", u"");
        if ((state & Instance::STATE_STARTED) != 0) {
            // The order matters: StartIndexes adds engines to the container, so the container
            // comes first. It also fills `settings` through the reference, so they are handed over
            // only afterwards, and the start comes last.
            InstanceTesting::MakeContainer(instance);
            KeywordIndexEngineContainerConfig settings = InstanceTesting::GetKIECConfig(instance);
            StartIndexes(settings);
            Container().SetKeywordIndexEngineContainerConfig(settings);
            // The argument is the read-only flag: STARTED_READ_ONLY gives true, STARTED_WRITABLE
            // false.
            Container().Start((state & Instance::STATE_READ_WRITE) == 0);
        }
        // Both bits must be set. Testing the masked value for non-zero would also let
        // STARTED_READ_ONLY in, which shares the started bit.
        if ((state & STARTED_WRITABLE) == STARTED_WRITABLE) {
            using Factory = Tolvan::CrawlersFactoryCallInterface;
            const std::vector<std::string> crawlers = {Factory::WEB_CRAWLER, Factory::FILE_CRAWLER,
                                                       Factory::MAPI_CRAWLER};
            // The factory and the dispatcher below write to one journal, so Crawled can return
            // entries of both.
            const Vorsk::RefCount<Factory> factory(new Tolvan::Testing::FakeFactory(crawlers, crawlers, m_Journal));
            const Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface> dispatcher(
                new Tolvan::Testing::FakeDispatcher(m_Journal));
            const Vorsk::SmartPtr<Tolvan::CrawlersEngine> engine(new Tolvan::CrawlersEngine(
                factory, InstanceTesting::GetCrawlersEngineConfig(instance), dispatcher, m_NoLog, m_NoLog));
            // StartSource is given the instance and a key but no engine, so the engine has to be
            // in the instance before the sources start.
            InstanceTesting::SetCrawlersEngine(instance, engine);
            ConfigHelpers::ForEachSource(InstanceTesting::Config(instance), [&](const ConfigHelpers::SourceVisit& at) {
                InstanceTesting::StartSource(instance,
                                             Tolvan::SourceKey(ConfigHelpers::ItemID(at.PhysicalIndex->UniqueID()),
                                                               ConfigHelpers::ItemID(at.Collection->UniqueID()),
                                                               ConfigHelpers::ItemID(at.Source->UniqueID())));
            });
        }
        InstanceTesting::SetState(instance, state);
        // Setting up leaves its own traces in the configuration, the log and the journal. They are
        // cleared here, so that what a test reads afterwards comes from its own changes.
        InstanceTesting::Config(instance).CommitModifications();
        m_Log->Clear();
        m_Journal.Take();
        return instance;
    }
    // The calls the recording crawlers took since the last look.
    std::vector<std::string> Crawled() { return m_Journal.Take(); }
    void TearDown() override
    {
        Close();
        InstanceTest::TearDown();
    }
    void Close()
    {
        // Makes a second call harmless: TearDown closes again even if the test already did.
        if (!m_Instance)
            return;
        // A restart the test asked for (read-only mode) made a start's own
        // components: the instance's stop releases them in its order.
        if (InstanceTesting::HasCommandDispatcher(*m_Instance))
            InstanceTesting::Stop(*m_Instance);
        // The container commits with the crawlers engine: it stops and lets
        // its participants go before the engine goes.
        if (HasContainer()) {
            // The container may already be stopped, by the test or by the instance's stop above.
            if (Container().IsStarted())
                Container().Stop(true);
            Container().ClearCommitWrappers();
        }
        InstanceTesting::SetCrawlersEngine(*m_Instance, {});
        InstanceTesting::DropContainer(*m_Instance);
        // These engines were handed to the container just dropped; kept pointers would let Engine
        // return one from the closed instance.
        m_Engines.clear();
        // Last, because every step above goes through m_Instance; once reset, it marks the fixture
        // as closed.
        m_Instance.Reset();
    }

    // This and the helpers below dereference m_Instance unchecked, so they may be called only
    // between Open and Close.
    bool HasContainer() { return InstanceTesting::HasContainer(*m_Instance); }
    KeywordIndexEngineContainer& Container() { return InstanceTesting::Container(*m_Instance); }
    // Returns a section that can be changed, where Section gives a constant one. A change made
    // here reaches the visitors only with Apply.
    Config::SectionPtr Edit(const std::u16string& path)
    {
        return InstanceTesting::Config(*m_Instance).GetSection(path);
    }
    Config::ConstSectionPtr Section(const std::u16string& path)
    {
        return InstanceTesting::Section(*m_Instance, path);
    }
    std::u16string Text(const std::u16string& path, const std::u16string& name)
    {
        return Section(path)->GetConstValue(name)->AsWString();
    }
    void Apply() { InstanceTesting::ApplyThroughVisitors(*m_Instance); }
    // Takes the list from the caller, so a test can keep what Recorded returned and change or
    // shorten it before the visitors get it.
    void Apply(const InstanceTesting::Modifications& modifications)
    {
        InstanceTesting::ApplyThroughVisitors(*m_Instance, modifications);
    }
    InstanceTesting::Modifications Recorded()
    {
        InstanceTesting::Modifications modifications;
        InstanceTesting::Config(*m_Instance).GetModifications(modifications);
        return modifications;
    }
    std::string File(const std::string& name) const { return m_Files.File(name); }
    // Every line logged, after the name of its severity.
    std::vector<std::u16string> Logged() const
    {
        // Indexed by the numeric severity, so the order must follow the enumeration and a new
        // severity needs an entry here. A line of level 2 with the text "x" becomes "WARNING: x".
        static const std::u16string names[] = {u"NORMAL: ", u"IMPORTANT: ", u"WARNING: ", u"ERROR: ", u"FATAL: "};
        std::vector<std::u16string> lines;
        for (const RecordingLog::Line& line : m_Log->Lines())
            lines.push_back(names[line.Level] + line.Text);
        return lines;
    }
    std::vector<std::u16string> Lines(Severity level) const
    {
        std::vector<std::u16string> lines;
        for (const RecordingLog::Line& line : m_Log->Lines())
            if (line.Level == level)
                lines.push_back(line.Text);
        return lines;
    }
    // The engine of a slice the test started.
    Tolvan::KeywordIndexEngine& Engine(std::uint16_t index, std::uint16_t mirror, std::uint16_t slice)
    {
        // at() throws std::out_of_range for a slice without an engine: one on another host, or any
        // slice of an instance that was not opened as started.
        return *m_Engines.at({index, mirror, slice});
    }

    // Keyed by physical index, mirror and slice ID. The pointers are plain ones that the fixture
    // never deletes.
    std::map<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>, Tolvan::KeywordIndexEngine*> m_Engines;
    // The recording crawlers and the dispatcher write here, so it has to outlive them; Close lets
    // the crawlers engine go while the fixture's members still exist.
    Tolvan::Testing::Journal m_Journal;
    // The crawlers engine logs here instead of to m_Log, which keeps its lines out of Logged and
    // Lines.
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_NoLog{new Vorsk::LogDispatcher};

private:
    void StartIndexes(KeywordIndexEngineContainerConfig& settings)
    {
        std::vector<std::u16string> indexes;
        Section(ConfigHelpers::SECTION_PHYSICAL_INDEXES)
            ->EnumSections(indexes, ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX);
        for (const std::u16string& id : indexes) {
            const std::u16string path = ConfigHelpers::SECTION_PHYSICAL_INDEXES + u"/" + id;
            const Config::ConstSectionPtr index = Section(path);
            // Each index is started before its slices and collections, and adds its part to the
            // `settings` that Open gives the container after the loop.
            InstanceTesting::StartPhysicalIndex(*m_Instance, index, settings);
            std::vector<std::u16string> mirrors;
            index->GetConstSection(ConfigHelpers::SECTION_TYPE_MIRRORS)->EnumSections(mirrors);
            for (const std::u16string& mirror : mirrors) {
                std::vector<std::u16string> slices;
                Section(path + u"/Mirrors/" + mirror + u"/Slices")->EnumSections(slices);
                for (const std::u16string& slice : slices) {
                    const std::u16string at = path + u"/Mirrors/" + mirror + u"/Slices/" + slice;
                    // Only local slices get an engine in this process; the others stay in the
                    // configuration alone.
                    if (!Vorsk::WNoCase::IsEqual(Text(at, u"HostName"), u"localhost"))
                        continue;
                    auto engine = std::make_unique<Tolvan::KeywordIndexEngine>(
                        InstanceTesting::GetSliceConfig(*m_Instance, id, mirror, slice),
                        InstanceTesting::GetRankingConfig(*m_Instance, id));
                    // The configuration holds IDs as text, the container and the map use numbers:
                    // index "3", mirror "1", slice "2" become {3, 1, 2}, the engine that Engine(3,
                    // 1, 2) returns.
                    const std::uint16_t ids[] = {ConfigHelpers::ItemID(id), ConfigHelpers::ItemID(mirror),
                                                 ConfigHelpers::ItemID(slice)};
                    Container().AddSliceIndex(engine.get(), ids[0], ids[1], ids[2]);
                    // Ownership is let go only after AddSliceIndex has returned, so until then an
                    // exception still frees the engine. From here on the map merely remembers
                    // where it is.
                    m_Engines[{ids[0], ids[1], ids[2]}] = engine.release();
                }
            }
            std::vector<std::u16string> collections;
            index->GetConstSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS)->EnumSections(collections);
            // By now the container has the engines of this index's local slices, so a collection
            // starts over a complete index.
            for (const std::u16string& collection : collections)
                InstanceTesting::StartCollection(*m_Instance, index, Section(path + u"/Collections/" + collection));
        }
    }
};

} // namespace Tolvan::Testing::Visitors
