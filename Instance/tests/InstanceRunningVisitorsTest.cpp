// The visitors whose changes reach the command dispatcher, applied to a
// started writable instance: its container over a scratch folder, a real
// command dispatcher over that container (indexing runs only when a test
// starts it), and a crawlers engine over recording crawlers running every
// source. Converters are changed in the dispatcher's groups of threads;
// sources and collections removed leave the crawlers, the dispatcher, the
// index and the change being applied; the dispatcher keeps the instance's
// conversion settings of the sources.

#include "InstanceCorpusTestSupport.h"
#include "InstanceValidationSupport.h"
#include "InstanceVisitorsTestSupport.h"

#include <CommandDispatcher/CommandConverter.h>
#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/ConverterManager.h>
#include <Converter/ConvertersConfig.h>
#include <CrawlersEngine/CrawlersEngine.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace InstanceRunningVisitorsTests {

using namespace Tolvan::Testing::Visitors;
using Priority = VorskThread::ThreadPriority::Priority;
using Record = Config::XMLConfigModification;
using Tolvan::SourceKey;

const std::string REMOVED_FROM_CRAWLER = std::string(Tolvan::CrawlersFactoryCallInterface::FILE_CRAWLER) + ":RemoveSource";
const std::u16string INDEX = u"/Kyto/PhysicalIndexes/3";
const std::u16string COLLECTIONS = INDEX + u"/Collections";
const SourceKey FIRST{3, 1, 1};
const SourceKey SECOND{3, 1, 2};
const SourceKey ELSEWHERE{3, 2, 3};

std::string Converter(const std::string& id, const std::string& priority, const std::string& threads,
                      const std::string& temporaryPath)
{
    return "<Converter ID=\"" + id + "\">" + Value("Name", "Converter " + id) + Value("Priority", priority) +
           Value("NumberOfThreads", threads) + Value("TempPath", temporaryPath) + "</Converter>";
}

std::string FileSource(const std::string& id, const std::string& folder)
{
    Tolvan::Testing::SourceXml source;
    source.Id = id;
    source.Addresses = "<StartingAddress ID=\"1\">" + Value("Address", "file:///srv/" + folder + "/") +
                       "</StartingAddress>";
    source.Patterns = "<AddressPattern ID=\"1\">" + Value("Expression", "file:///srv/" + folder + "/*") +
                      Value("Allowed", "true") + "</AddressPattern>";
    return source.Xml();
}

// A value record of a source task, as the configuration records one.
Record TaskValue(const std::u16string& task)
{
    return Record{Config::VALUE_UPDATED, u"Enable", u"/Kyto/Global/DetailedTasks/SourceTasks/" + task + u"/", {}, {}};
}

class RunningVisitorsTest : public VisitorsTest {
protected:
    // Index 3 with collection 1 "Docs" holding the sources 1 and 2 and
    // collection 2 "Other" holding source 3; `pinned` inside the index,
    // `converters` as the Converters section. Every source has its
    // conversion settings, which the dispatcher is built with, as a start
    // builds it; every configured converter but the first ("Local
    // converter", of the machine's folders) is started.
    Instance& OpenRunning(const std::string& converters = "", const std::string& pinned = "")
    {
        Release();
        Instance& instance = Open(
            "<Converters>" + converters + "</Converters>" +
            Indexes(Index("3", Mirror("1", Slice("1", File("slice"))),
                          Collection("1", "Docs", "", FileSource("1", "share") + FileSource("2", "other")) +
                              Collection("2", "Other", "", FileSource("3", "else")),
                          pinned)));
        for (const SourceKey& key : {FIRST, SECOND, ELSEWHERE})
            InstanceTesting::SetConverterConfig(instance, key);
        m_Dispatcher = new Tolvan::CommandDispatcher(File("converter"), InstanceTesting::ContainerOf(instance),
                                                     InstanceTesting::Converters(instance), m_NoLog,
                                                     InstanceTesting::SystemLog(instance), 16);
        m_Counted = Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface>(m_Dispatcher);
        InstanceTesting::SetCommandDispatcher(instance, m_Counted);
        std::vector<std::u16string> ids;
        Section(ConfigHelpers::SECTION_CONVERTERS)->EnumSections(ids, ConfigHelpers::SECTION_TYPE_CONVERTER);
        for (const std::u16string& id : ids)
            if (id != u"1")
                InstanceTesting::StartConverter(instance, id);
        m_Log->Clear();
        return instance;
    }
    void TearDown() override
    {
        Release();
        VisitorsTest::TearDown();
    }
    // The dispatcher goes before the container it holds.
    void Release()
    {
        if (!m_Dispatcher)
            return;
        m_Dispatcher->StopIndexing();
        InstanceTesting::SetCommandDispatcher(*m_Instance, {});
        m_Counted = {};
        m_Dispatcher = nullptr;
    }

    Tolvan::ConverterManager& Pool() { return m_Dispatcher->GetCore().GetConverterManager(); }
    // The priorities of the converter's threads in the dispatcher.
    std::vector<Priority> Priorities(std::uint16_t converter)
    {
        std::vector<Priority> priorities;
        for (const Tolvan::CommandConverterPtr& channel : Pool().Channels(converter))
            priorities.push_back(channel->Priority());
        return priorities;
    }
    // A text document of the key's source, indexed under `name`'s address.
    std::u16string IndexDocument(const SourceKey& key, const std::string& name)
    {
        Tolvan::Testing::IndexTextFile(Container(), File(name), "alpha beta " + name, key);
        return KeywordIndexCorpus::CorpusURI(File(name));
    }
    // The dispatcher's count of indexed documents, read again from the
    // container as indexing starts.
    std::uint32_t CountedDocuments()
    {
        m_Dispatcher->StartIndexing();
        m_Dispatcher->StopIndexing();
        return m_Dispatcher->GetDocumentsInIndexValue();
    }
    // Periodic refresh tasks 6, 7 and 8 of the sources 1, 2 and 3, run by
    // schedule 1, in the committed configuration.
    void AddSourceTasks()
    {
        const Config::SectionPtr global = Edit(ConfigHelpers::SECTION_GLOBAL);
        const Config::SectionPtr detailed = global->SectionExists(ConfigHelpers::SECTION_TYPE_DETAILED_TASKS)
                                                ? global->GetSection(ConfigHelpers::SECTION_TYPE_DETAILED_TASKS)
                                                : global->CreateSection(ConfigHelpers::SECTION_TYPE_DETAILED_TASKS, u"");
        const Config::SectionPtr tasks = detailed->SectionExists(ConfigHelpers::SECTION_TYPE_SOURCE_TASKS)
                                             ? detailed->GetSection(ConfigHelpers::SECTION_TYPE_SOURCE_TASKS)
                                             : detailed->CreateSection(ConfigHelpers::SECTION_TYPE_SOURCE_TASKS, u"");
        for (const auto& [id, group] :
             {std::pair{u"6", u"3.1.1"}, std::pair{u"7", u"3.1.2"}, std::pair{u"8", u"3.2.3"}}) {
            const Config::SectionPtr task = tasks->CreateSection(id, ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
            task->CreateValue(u"Type", u"periodicrefresh");
            task->CreateValue(u"ScheduleID", u"1");
            task->CreateValue(u"Enable", u"true");
            task->CreateValue(u"GroupName", group);
            task->CreateValue(u"Parameters", u"true;");
        }
        InstanceTesting::Config(*m_Instance).CommitModifications();
    }
    std::vector<std::u16string> SourceTasks()
    {
        std::vector<std::u16string> ids;
        Section(u"/Kyto/Global/DetailedTasks/SourceTasks")->EnumSections(ids, ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
        return ids;
    }
    // The list left once the record at `at` went through the visitors
    // alone: that record, and those they did not erase.
    std::vector<std::u16string> LeftAfterVisiting(InstanceTesting::Modifications& modifications, std::size_t at)
    {
        InstanceTesting::VisitRecord(*m_Instance, modifications, std::next(modifications.begin(), at));
        std::vector<std::u16string> left;
        for (const Record& record : modifications)
            left.push_back(record.Path + record.Name);
        return left;
    }
    Tolvan::KeywordIndexEngineContainerConfig Settings()
    {
        Tolvan::KeywordIndexEngineContainerConfig settings;
        Container().GetKeywordIndexEngineContainerConfig(settings);
        return settings;
    }
    // The recorded modifications through the instance's own applying loop.
    void ApplyChange() { InstanceTesting::ApplyConfigModifications(*m_Instance); }
    bool InDispatcher(const SourceKey& key) { return !Pool().GetConvertersConfig().GetConverterConfig(key).IsNull(); }

    // Counted by m_Counted.
    Tolvan::CommandDispatcher* m_Dispatcher = nullptr;
    Vorsk::RefCount<Tolvan::CommandDispatcherCallInterface> m_Counted;
};

// ---- Converters ----

// The converters' records reach their visitor from the applying loop.
TEST_F(RunningVisitorsTest, ConverterChangesReachTheDispatcherOfAWritableInstanceOnly)
{
    OpenRunning(Converter("5", "normal", "2", File("converter/tmp")));
    const std::u16string converter = ConfigHelpers::SECTION_CONVERTERS + u"/5";
    ASSERT_EQ(Priorities(5), (std::vector<Priority>{VorskThread::ThreadPriority::NORMAL,
                                                    VorskThread::ThreadPriority::NORMAL}));

    // A priority alone: every thread takes it, nothing is said.
    *Edit(converter)->GetValue(u"Priority") = std::u16string(u"abovenormal");
    ApplyChange();
    EXPECT_EQ(Priorities(5), (std::vector<Priority>{VorskThread::ThreadPriority::ABOVE_NORMAL,
                                                    VorskThread::ThreadPriority::ABOVE_NORMAL}));
    EXPECT_TRUE(Logged().empty());

    // Both values in one change, the priority recorded first: the
    // converter is applied once, with both.
    *Edit(converter)->GetValue(u"Priority") = std::u16string(u"belownormal");
    *Edit(converter)->GetValue(u"NumberOfThreads") = 3u;
    ApplyChange();
    EXPECT_EQ(Priorities(5), std::vector<Priority>(3, VorskThread::ThreadPriority::BELOW_NORMAL));
    EXPECT_EQ(Logged(), std::vector<std::u16string>{u"NORMAL: Converter 5 converter started."});

    // A created converter starts once, with the values recorded after it.
    m_Log->Clear();
    const Config::SectionPtr created = Edit(ConfigHelpers::SECTION_CONVERTERS)
                                           ->CreateSection(u"6", ConfigHelpers::SECTION_TYPE_CONVERTER);
    created->CreateValue(u"Name", u"Fresh");
    created->CreateValue(u"TempPath", File("converter/fresh"));
    created->CreateValue(u"NumberOfThreads", u"4");
    created->CreateValue(u"Priority", u"highest");
    ApplyChange();
    EXPECT_EQ(Priorities(6), std::vector<Priority>(4, VorskThread::ThreadPriority::HIGHEST));
    EXPECT_EQ(Logged(), std::vector<std::u16string>{u"NORMAL: Fresh converter started."});

    // Read-only, with the dispatcher still there: nothing, and no message.
    m_Log->Clear();
    InstanceTesting::SetState(*m_Instance, STARTED_READ_ONLY);
    *Edit(converter)->GetValue(u"Priority") = std::u16string(u"lowest");
    *Edit(converter)->GetValue(u"NumberOfThreads") = 1u;
    Edit(ConfigHelpers::SECTION_CONVERTERS)->RemoveSection(u"6");
    ApplyChange();
    EXPECT_EQ(Priorities(5), std::vector<Priority>(3, VorskThread::ThreadPriority::BELOW_NORMAL));
    EXPECT_EQ(Pool().Channels(6).size(), 4u);
    EXPECT_TRUE(Logged().empty());

    // A removed converter's threads leave the dispatcher.
    InstanceTesting::SetState(*m_Instance, STARTED_WRITABLE);
    Edit(ConfigHelpers::SECTION_CONVERTERS)->RemoveSection(u"5");
    ApplyChange();
    EXPECT_TRUE(Pool().Channels(5).empty());
    EXPECT_EQ(Pool().Channels(6).size(), 4u);
}

// ---- Sources and collections ----

// The dispatcher converts with the instance's settings of each source: a
// created or changed source's are handed to it again.
TEST_F(RunningVisitorsTest, TheDispatcherTakesTheSettingsOfCreatedAndChangedSources)
{
    Instance& instance = OpenRunning();
    const SourceKey created{3, 1, 4};
    const Config::SectionPtr source = Edit(COLLECTIONS + u"/1/Sources")->CreateSection(u"4", u"Source");
    ConfigHelpers::CompareAndModifySection(source, Section(COLLECTIONS + u"/1/Sources/2"));
    Apply();
    EXPECT_TRUE(InDispatcher(created));

    const Tolvan::ConverterConfigPtr before = InstanceTesting::Converters(instance).GetConverterConfig(SECOND);
    *Edit(COLLECTIONS + u"/1/Sources/2")->GetValue(u"Verbose") = true;
    Apply();
    const Tolvan::ConverterConfigPtr after = InstanceTesting::Converters(instance).GetConverterConfig(SECOND);
    ASSERT_NE(after.Get(), before.Get());
    EXPECT_EQ(Pool().GetConvertersConfig().GetConverterConfig(SECOND).Get(), after.Get());
}

// A source removed through the visitors leaves every running part; its
// tasks' records leave the change, wherever they stand, and its pinned
// results the configuration: an entry left without result goes, one that
// pins another source's document stays.
TEST_F(RunningVisitorsTest, ARemovedSourceLeavesTheCrawlersTheDispatcherTheIndexAndTheChange)
{
    const auto result = [](const std::string& id, const std::string& collection, const std::string& source) {
        return "<Result ID=\"" + id + "\">" + Value("URI", "file:///srv/pinned/" + id) +
               Value("CollectionID", collection) + Value("SourceID", source) + Value("Rank", "1") + "</Result>";
    };
    const auto entry = [](const std::string& id, const std::string& results) {
        return "<FixedResult ID=\"" + id + "\">" + Value("Name", "Pinned " + id) + Value("Enabled", "true") +
               "<Queries><Query ID=\"1\">" + Value("Value", "q" + id) + "</Query></Queries><Results>" + results +
               "</Results></FixedResult>";
    };
    Instance& instance = OpenRunning(
        "", "<FixedResults>" + entry("1", result("1", "1", "1")) +
                entry("2", result("1", "1", "1") + result("2", "2", "3")) + "</FixedResults>");
    AddSourceTasks();
    const std::u16string removed = IndexDocument(FIRST, "a.txt");
    const std::u16string kept = IndexDocument(SECOND, "b.txt");
    // The container counts the pinned documents too.
    const std::uint32_t counted = CountedDocuments();
    ASSERT_EQ(counted, Container().GetNumberOfDocumentsInIndex());
    ASSERT_TRUE(InDispatcher(FIRST));
    Crawled();

    Edit(COLLECTIONS + u"/1/Sources")->RemoveSection(u"1");
    InstanceTesting::Modifications modifications = {TaskValue(u"6"), Recorded().front(), TaskValue(u"7"),
                                                    TaskValue(u"6")};
    EXPECT_EQ(LeftAfterVisiting(modifications, 1),
              (std::vector<std::u16string>{COLLECTIONS + u"/1/Sources/1",
                                           u"/Kyto/Global/DetailedTasks/SourceTasks/7/Enable"}));

    EXPECT_EQ(Crawled(), std::vector<std::string>{REMOVED_FROM_CRAWLER});
    EXPECT_THROW(InstanceTesting::CrawlersEngineOf(instance)->RemoveSource(FIRST), Vorsk::Exception);
    EXPECT_FALSE(InDispatcher(FIRST));
    EXPECT_TRUE(InDispatcher(SECOND));
    EXPECT_FALSE(Container().DocumentIsIndexed(removed, FIRST));
    EXPECT_TRUE(Container().DocumentIsIndexed(kept, SECOND));
    // The count follows what the removal deleted.
    EXPECT_EQ(m_Dispatcher->GetDocumentsInIndexValue(), Container().GetNumberOfDocumentsInIndex());
    EXPECT_LT(m_Dispatcher->GetDocumentsInIndexValue(), counted);
    EXPECT_EQ(SourceTasks(), (std::vector<std::u16string>{u"7", u"8"}));
    std::vector<std::u16string> entries;
    Section(INDEX + u"/FixedResults")->EnumSections(entries, ConfigHelpers::SECTION_TYPE_FIXEDRESULT);
    EXPECT_EQ(entries, std::vector<std::u16string>{u"2"});
    const auto& pinned = Settings().GetFixedResults().at(3);
    ASSERT_EQ(pinned.size(), 1u);
    ASSERT_EQ(pinned[0].second.size(), 1u);
    EXPECT_EQ(pinned[0].second[0].SourceID, 3u);
    EXPECT_EQ(m_Log->Count(u"Source 1 source deleted."), 1u);
}

// A collection with sources removed from a writable instance takes its
// sources out of every running part and its documents out of the index,
// lowering the dispatcher's count by as many; the records of either
// source's tasks leave the change wherever they stand, another
// collection's stay.
TEST_F(RunningVisitorsTest, ARemovedCollectionTakesItsSourcesDocumentsAndTasks)
{
    Instance& instance = OpenRunning();
    AddSourceTasks();
    const std::u16string first = IndexDocument(FIRST, "a.txt");
    const std::u16string second = IndexDocument(SECOND, "b.txt");
    const std::u16string elsewhere = IndexDocument(ELSEWHERE, "c.txt");
    // A document of the collection that no configured source holds goes
    // with the collection itself.
    const SourceKey gone{3, 1, 9};
    const std::u16string orphan = IndexDocument(gone, "d.txt");
    ASSERT_EQ(CountedDocuments(), 4u);
    Crawled();

    Edit(COLLECTIONS)->RemoveSection(u"1");
    InstanceTesting::Modifications modifications = {TaskValue(u"7"), Recorded().front(), TaskValue(u"8"),
                                                    TaskValue(u"6")};
    EXPECT_EQ(LeftAfterVisiting(modifications, 1),
              (std::vector<std::u16string>{COLLECTIONS + u"/1", u"/Kyto/Global/DetailedTasks/SourceTasks/8/Enable"}));

    EXPECT_EQ(Crawled(), (std::vector<std::string>{REMOVED_FROM_CRAWLER, REMOVED_FROM_CRAWLER}));
    EXPECT_FALSE(InDispatcher(FIRST));
    EXPECT_FALSE(InDispatcher(SECOND));
    EXPECT_TRUE(InDispatcher(ELSEWHERE));
    EXPECT_FALSE(Container().DocumentIsIndexed(first, FIRST));
    EXPECT_FALSE(Container().DocumentIsIndexed(second, SECOND));
    EXPECT_FALSE(Container().DocumentIsIndexed(orphan, gone));
    EXPECT_TRUE(Container().DocumentIsIndexed(elsewhere, ELSEWHERE));
    EXPECT_EQ(m_Dispatcher->GetDocumentsInIndexValue(), 1u);
    EXPECT_EQ(SourceTasks(), std::vector<std::u16string>{u"8"});
    EXPECT_EQ(InstanceTesting::CollectionNamesByID(instance).count({3, 1}), 0u);
    const std::vector<std::u16string> logged = Lines(Severity::NORMAL);
    EXPECT_EQ(logged.front(), u"Deleting the collection Docs.");
    EXPECT_EQ(logged.back(), u"Docs collection deleted.");
    EXPECT_EQ(std::count(logged.begin(), logged.end(), u"Source 2 source deleted."), 1);
}

// A physical index removed from a writable instance takes every source of
// its collections out of the running parts, and their tasks' records out
// of the change, as a removed collection does; a record of another task
// stays.
TEST_F(RunningVisitorsTest, ARemovedIndexTakesItsSourcesAndTheirTasksRecords)
{
    OpenRunning();
    AddSourceTasks();
    Crawled();

    Edit(ConfigHelpers::SECTION_PHYSICAL_INDEXES)->RemoveSection(u"3");
    InstanceTesting::Modifications modifications = {TaskValue(u"8"), Recorded().front(), TaskValue(u"6"),
                                                    TaskValue(u"9"), TaskValue(u"7")};
    EXPECT_EQ(LeftAfterVisiting(modifications, 1),
              (std::vector<std::u16string>{INDEX, u"/Kyto/Global/DetailedTasks/SourceTasks/9/Enable"}));

    EXPECT_EQ(Crawled(), std::vector<std::string>(3, REMOVED_FROM_CRAWLER));
    for (const SourceKey& key : {FIRST, SECOND, ELSEWHERE})
        EXPECT_FALSE(InDispatcher(key));
    EXPECT_TRUE(SourceTasks().empty());
}

} // namespace InstanceRunningVisitorsTests
