// The start and stop of an instance over real components in a scratch
// folder: the two modes and the read-only recovery, the messages of the
// mode, a start that fails, the order of the stop and what it releases, a
// compaction cancelled by the stop, the commit participants and the
// disk-space watcher.

#include "InstanceDiskSpaceSupport.h"
#include "InstanceTestSupport.h"
#include "InstanceValidationSupport.h"

#include "../../KeywordIndexEngine/src/engine/KIECShrinkState.h"

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <Tolvan/CommitWrapper.h>


#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {

// The compaction's cancel flag, which a stop sets.
struct KeywordIndexEngineContainerShrinkTesting {
    // The flag is read straight through m_Shrink with no test of the pointer, so the container
    // must already hold its compaction state. The one caller asks after Shrink() has been called
    // and IsShrinking() has been asserted.
    static bool Cancelled(const KeywordIndexEngineContainer& container) { return container.m_Shrink->Cancelled; }
};

} // namespace Tolvan

namespace InstanceStartStopTests {

using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::KeywordIndexEngineContainer;
using Tolvan::Testing::PhysicalIndexXml;
using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
using ContainerPtr = Vorsk::SmartPtr<KeywordIndexEngineContainer>;

// These texts are compared whole with the logged lines. Where a test filters the log by them, a
// message reworded in the instance shows up as a missing line, not as a differing one, so both
// sides must change together.
const std::u16string READ_ONLY_TEXT = u"The system is in read-only mode.";
const std::u16string QUERIES_DISABLED_TEXT = u"Queries are disabled.";
const std::u16string INDEXING_DISABLED_TEXT = u"Indexing is disabled.";
const std::u16string CRAWLERS_STOPPED_TEXT = u"The crawlers are stopped.";
const std::u16string CONVERTERS_STOPPED_TEXT = u"The converters are stopped.";
const std::u16string INDEXES_STOPPED_TEXT = u"All indexes are stopped.";
const std::u16string STARTED_TEXT = u"The instance is started.";

// A pinned result of the query `query`, naming (collection, source).
std::string PinnedXml(const std::string& query, const std::string& collection, const std::string& source)
{
    // The arguments are pasted in without escaping, so they must hold no XML special characters.
    // Both the fixed result and its result have the identifier 1, which is where the path
    // ".../FixedResults/1/Results/1" in the expected error text comes from.
    return "<FixedResults><FixedResult ID=\"1\"><Enabled value=\"true\"/><Queries><Query ID=\"1\"><Value value=\"" +
           query + "\"/></Query></Queries><Results><Result ID=\"1\"><URI value=\"file:///srv/share/a.txt\"/>" +
           "<CollectionID value=\"" + collection + "\"/><SourceID value=\"" + source +
           "\"/><Rank value=\"1\"/></Result></Results></FixedResult></FixedResults>";
}

// Each entry of a log as it opens ("open: " and its comment) and as it
// closes (its comment).
class EntryJournal : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        // The prefix keeps an opening apart from a closing even when the entry's comment has not
        // changed in between.
        Add(u"open: " + entry->GetComment());
    }
    // The comment is read again at the close, so an entry whose text was replaced leaves two
    // different lines: "open: Shutting down the crawlers." and later "The crawlers are stopped."
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override { Add(entry->GetComment()); }
    // Cancelled and changed entries leave no line, so the journal's order is that of openings and
    // closings alone.
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<std::u16string> Lines() const
    {
        // The copy is made under the lock and handed out, so a test can walk through it while
        // other threads go on logging.
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Lines;
    }

private:
    void Add(const std::u16string& line)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Lines.push_back(line);
    }

    mutable std::mutex m_Lock;
    std::vector<std::u16string> m_Lines;
};

class InstanceStartStopTest : public Tolvan::Testing::InstanceTest {
protected:
    // The physical indexes, each with its slice in a folder of its own.
    std::string Indexes(const std::vector<PhysicalIndexXml>& indexes) const
    {
        std::string xml = "<PhysicalIndexes>";
        // The folder is named after the identifier, "slice3" for index 3. Two indexes in one list
        // therefore need different identifiers, or they would share a slice folder.
        for (const PhysicalIndexXml& index : indexes)
            xml += index.Xml(m_Files.File("slice" + index.Id));
        return xml + "</PhysicalIndexes>";
    }
    // An instance over one physical index (identifier 3, one collection
    // with one file source), started by Initialize.
    Instance& RunOne(const std::map<std::u16string, std::string>& values = {}, const PhysicalIndexXml& index = {})
    {
        return Run(values, Indexes({index}));
    }

    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> texts;
        for (const auto& line : m_Log->Lines())
            texts.push_back(line.Text);
        return texts;
    }
    // The lines logged from the first `from` on.
    std::vector<std::u16string> TextsFrom(const std::u16string& from) const
    {
        // Both iterators must come from one copy, as each call of Texts() returns a new vector.
        // For the lines A, B, C and `from` B the result is B, C; a text that was not logged gives
        // an empty vector, so callers check before they index.
        const std::vector<std::u16string> texts = Texts();
        return std::vector<std::u16string>(std::find(texts.begin(), texts.end(), from), texts.end());
    }
    // The lines from `first` up to, not including, `end`.
    std::vector<std::u16string> Between(const std::u16string& first, const std::u16string& end) const
    {
        const std::vector<std::u16string> texts = Texts();
        const auto from = std::find(texts.begin(), texts.end(), first);
        return std::vector<std::u16string>(from, std::find(from, texts.end(), end));
    }
    bool Logged(const std::u16string& text, Severity severity) const
    {
        const auto lines = m_Log->Lines();
        // Text and severity must match on the same line; the right text at another level does not
        // count.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& line) { return line.Text == text && line.Level == severity; });
    }

    // The container's participants: the instance's adapter, then, read-
    // write, the crawlers engine's.
    static void ExpectParticipants(const KeywordIndexEngineContainer& container, const Instance& instance)
    {
        const auto participants = container.GetCommitWrappers();
        // The engine's presence decides how many participants are expected: it is null on a
        // read-only instance, which leaves the instance's adapter alone.
        const Vorsk::SmartPtr<Tolvan::CrawlersEngine> engine = InstanceTesting::CrawlersEngineOf(instance);
        // A failed ASSERT leaves this helper, not the test that called it. It guards the indexing
        // below, which would otherwise read past the end of a shorter list.
        ASSERT_EQ(participants.size(), engine ? 2u : 1u);
        const auto* first = dynamic_cast<const Tolvan::CommitWrapperT<Instance>*>(participants[0].Get());
        ASSERT_NE(first, nullptr);
        // The addresses are compared, so an adapter around some other instance fails, for example
        // one left over from before a restart.
        EXPECT_EQ(first->GetWrapped(), &instance);
        if (!engine)
            return;
        const auto* second = dynamic_cast<const Tolvan::CommitWrapperT<Tolvan::CrawlersEngine>*>(participants[1].Get());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetWrapped(), engine.Get());
    }
};

TEST_F(InstanceStartStopTest, AReadOnlyInstanceRunsTheContainerAlone)
{
    // The index exists: a read-write instance made it.
    RunOne();
    m_Instance.Reset();
    // The same log served the read-write start. Without the clearing, its "Local converter
    // started." would be counted against the read-only instance below.
    m_Log->Clear();

    // A file source and a web source, each with its reputation.
    Tolvan::Testing::SourceXml files;
    files.Extra = "<Reputation value=\"high\"/>";
    Tolvan::Testing::SourceXml web;
    web.Id = "2";
    web.Scheme = "web";
    web.Addresses = "<StartingAddress ID=\"1\"><Address value=\"http://www.example.com/\"/></StartingAddress>";
    web.Patterns = "<AddressPattern ID=\"1\"><Expression value=\"http://www.example.com/*\"/></AddressPattern>";
    web.Extra = "<Reputation value=\"low\"/>";
    PhysicalIndexXml index;
    index.Collections = Tolvan::Testing::CollectionXml("1", files.Xml() + web.Xml());
    Instance& instance = RunOne({{Tolvan::ConfigHelpers::READONLY_NAME, "true"}}, index);
    EXPECT_EQ(instance.GetState(), Instance::STATE_STARTED);
    const ContainerPtr container = InstanceTesting::ContainerOf(instance);
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->IsStarted());
    EXPECT_FALSE(InstanceTesting::HasCrawlersEngine(instance));
    EXPECT_FALSE(InstanceTesting::HasCommandDispatcher(instance));
    EXPECT_EQ(m_Log->Count(u"Local converter started."), 0u);
    EXPECT_TRUE(InstanceTesting::HasDiskSpaceWatcher(instance));
    EXPECT_TRUE(InstanceTesting::Scheduler(instance));
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(instance).size(), 1u);
    // The last words of the start.
    const std::vector<std::u16string> end = TextsFrom(READ_ONLY_TEXT);
    // Exactly two lines from the read-only message on means that the start announcement follows it
    // directly and that nothing is logged after that. The ASSERT also guards end[1].
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(end[1], STARTED_TEXT);
    EXPECT_TRUE(Logged(READ_ONLY_TEXT, Severity::NORMAL));

    ExpectParticipants(*container, instance);

    // The sources rank all the same.
    using Tolvan::RankingEngineConfigSourceInfo;
    std::map<std::pair<std::uint16_t, std::uint16_t>, RankingEngineConfigSourceInfo> ranking;
    // The 3 is the physical index. The keys are pairs of collection and source, so {1, 2} is the
    // web source of collection 1, and it is listed under the HTTP scheme.
    container->ListRankingEngineConfigSourceInfo(3, ranking);
    const std::map<std::pair<std::uint16_t, std::uint16_t>, RankingEngineConfigSourceInfo> expected = {
        {{1, 1}, RankingEngineConfigSourceInfo(VorskNetwork::URI::SCHEME_FILE, Tolvan::REPUTATION_HIGH)},
        {{1, 2}, RankingEngineConfigSourceInfo(VorskNetwork::URI::SCHEME_HTTP, Tolvan::REPUTATION_LOW)},
    };
    // The whole maps are compared, so an extra source fails as well as a missing one. The two
    // reputations differ so that sources mixed up with each other would show.
    EXPECT_EQ(ranking, expected);
}

TEST_F(InstanceStartStopTest, AReadOnlyIndexThatNeedsARecoveryStartsReadWrite)
{
    // The first run leaves a complete index behind. The interrupted commit is added after that
    // instance is gone, so it is the one thing that differs from an ordinary read-only start.
    RunOne();
    m_Instance.Reset();
    m_Log->Clear();
    // A commit of the container was interrupted: a read-only start cannot
    // settle it.
    m_Files.WriteCommitSentry();

    Instance& instance = RunOne({{Tolvan::ConfigHelpers::READONLY_NAME, "true"}});
    EXPECT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);
    // The value itself is turned to "false", so the configuration agrees with the state although
    // the file asked for "true".
    EXPECT_EQ(InstanceTesting::GlobalValue(instance, Tolvan::ConfigHelpers::READONLY_NAME), u"false");
    // The base state, not a change waiting for its commit.
    VorskConfig::XMLConfig::ModificationList modifications;
    InstanceTesting::Config(instance).GetModifications(modifications);
    EXPECT_TRUE(modifications.empty());
    EXPECT_EQ(m_Log->Count(READ_ONLY_TEXT), 0u);
    const ContainerPtr container = InstanceTesting::ContainerOf(instance);
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->IsStarted());
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(instance).size(), 1u);
    EXPECT_TRUE(InstanceTesting::HasCrawlersEngine(instance));
    EXPECT_TRUE(InstanceTesting::HasCommandDispatcher(instance));
    ExpectParticipants(*container, instance);
}

TEST_F(InstanceStartStopTest, TheModesAreToldInTheirOrderAtTheEndOfTheStart)
{
    using CH = Tolvan::ConfigHelpers;
    // State is compared as a whole, so a bit too many fails like a missing one. Told holds the
    // mode messages in the order in which they must be logged.
    struct Case {
        const char* What;
        std::map<std::u16string, std::string> Values;
        std::uint32_t State;
        std::vector<std::u16string> Told;
    };
    // The order of the messages does not follow the order of the values: the third case names the
    // paused crawling first, yet the disabled queries are told first. The read-only case stands
    // last, so it finds the index that the read-write cases made in the same folder.
    const Case cases[] = {
        {"read-write", {}, Instance::STATE_STARTED | Instance::STATE_READ_WRITE, {}},
        {"queries disabled",
         {{CH::QUERIES_DISABLED_NAME, "true"}},
         Instance::STATE_STARTED | Instance::STATE_READ_WRITE | Instance::STATE_QUERIES_DISABLED,
         {QUERIES_DISABLED_TEXT}},
        {"crawling paused and queries disabled",
         {{CH::CRAWLING_PAUSED_NAME, "true"}, {CH::QUERIES_DISABLED_NAME, "true"}},
         Instance::STATE_STARTED | Instance::STATE_READ_WRITE | Instance::STATE_QUERIES_DISABLED |
             Instance::STATE_CRAWLING_PAUSED,
         {QUERIES_DISABLED_TEXT, INDEXING_DISABLED_TEXT}},
        {"all three",
         {{CH::CRAWLING_PAUSED_NAME, "true"}, {CH::QUERIES_DISABLED_NAME, "true"}, {CH::READONLY_NAME, "true"}},
         Instance::STATE_STARTED | Instance::STATE_QUERIES_DISABLED | Instance::STATE_CRAWLING_PAUSED,
         {QUERIES_DISABLED_TEXT, INDEXING_DISABLED_TEXT, READ_ONLY_TEXT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        m_Log->Clear();
        Instance& instance = RunOne(c.Values);
        EXPECT_EQ(instance.GetState(), c.State);
        std::vector<std::u16string> told;
        // Other lines are dropped but order and repetition are kept, so a message told twice or
        // out of turn makes the lists differ.
        for (const std::u16string& text : Texts())
            if (text == QUERIES_DISABLED_TEXT || text == INDEXING_DISABLED_TEXT || text == READ_ONLY_TEXT)
                told.push_back(text);
        EXPECT_EQ(told, c.Told);
        for (const std::u16string& text : c.Told)
            EXPECT_TRUE(Logged(text, Severity::NORMAL));
        // Each last before the start is announced.
        if (!c.Told.empty()) {
            // With all three modes the last message is the read-only one, and the line at position
            // 1 after it must be the announcement. at() throws when nothing follows, where []
            // would read past the end.
            EXPECT_EQ(TextsFrom(c.Told.back()).at(1), STARTED_TEXT);
        }
        m_Instance.Reset();
    }
}

TEST_F(InstanceStartStopTest, APinnedResultOfAnUnknownSourceFailsTheStart)
{
    // Source 1 of collection 1 exists; the pinned result names source 5.
    PhysicalIndexXml index;
    index.Extra = "<FieldAliases/>" + PinnedXml("apple", "1", "5");
    WriteConfig({}, Indexes({index}));
    // The instance is made apart from its initialization, so that the reference is still there to
    // examine after Initialize has thrown.
    Instance& instance = Make();
    const std::u16string error = Tolvan::Testing::Raises<Instance::InvalidConfigException>(
        [&] { instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get())); });
    EXPECT_EQ(error, u"The top result is bound to an invalid source (/Kyto/PhysicalIndexes/3/FixedResults/1/"
                     u"Results/1).");
    // The text of the exception must appear unchanged in the fatal log line, behind its fixed
    // prefix.
    EXPECT_TRUE(Logged(u"Unexpected exception in Instance::Start! " + error, Severity::FATAL));
    EXPECT_EQ(instance.GetState(), Instance::STATE_START_FAILED);

    // The container stays, stopped, and points to nothing released.
    const ContainerPtr container = InstanceTesting::ContainerOf(instance);
    ASSERT_TRUE(container);
    EXPECT_FALSE(container->IsStarted());
    EXPECT_TRUE(container->GetCommitWrappers().empty());
    EXPECT_FALSE(InstanceTesting::HasCrawlersEngine(instance));
    EXPECT_FALSE(InstanceTesting::HasDiskSpaceWatcher(instance));

    // A stop of an instance that is not started does nothing.
    const std::size_t lines = m_Log->Lines().size();
    InstanceTesting::Stop(instance);
    EXPECT_EQ(instance.GetState(), Instance::STATE_START_FAILED);
    EXPECT_EQ(m_Log->Lines().size(), lines);
    EXPECT_EQ(InstanceTesting::ContainerOf(instance), container);

    // Mended, the configuration starts.
    {
        // The source is changed from 5 to 1 in the loaded configuration, under its lock, and the
        // lock is given back before the start. The file is not rewritten, so the next start has to
        // work from the configuration in memory.
        InstanceTesting::LockConfig(instance);
        *InstanceTesting::Config(instance)
             .GetSection(u"/Kyto/PhysicalIndexes/3/FixedResults/1/Results/1")
             ->GetValue(Tolvan::ConfigHelpers::SOURCEID_NAME) = std::u16string(u"1");
        InstanceTesting::UnlockConfig(instance);
    }
    InstanceTesting::Start(instance);
    EXPECT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);
    // `container` still holds the old object, so the new one cannot have been given the same
    // address, and different pointers do mean a different container.
    EXPECT_NE(InstanceTesting::ContainerOf(instance), container);
}

TEST_F(InstanceStartStopTest, AStopOfAnInstanceNeverStartedDoesNothing)
{
    WriteConfig();
    Instance& instance = Make();
    InstanceTesting::Stop(instance);
    EXPECT_EQ(instance.GetState(), 0u);
    EXPECT_TRUE(m_Log->Lines().empty());
}

TEST_F(InstanceStartStopTest, AStopReleasesEverythingAndStartingAgainBuildsItAnew)
{
    // Read-write comes first, as its start makes the index that the read-only round then opens.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        m_Log->Clear();
        Instance& instance = RunOne({{Tolvan::ConfigHelpers::READONLY_NAME, readOnly ? "true" : "false"}});
        // Held beyond the stop, so that the container can still be asked whether it was stopped
        // and its participants removed once the instance has let go of it.
        const ContainerPtr container = InstanceTesting::ContainerOf(instance);
        ASSERT_TRUE(container);
        EXPECT_EQ(InstanceTesting::HasCrawlersEngine(instance), !readOnly);
        EXPECT_EQ(InstanceTesting::HasCommandDispatcher(instance), !readOnly);
        ExpectParticipants(*container, instance);

        const Vorsk::SmartPtr<EntryJournal> journal(new EntryJournal);
        // The journal joins after the start, so it records the stop and not the start's own
        // entries.
        InstanceTesting::SystemDispatcher(instance).AddLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(journal.Get()));
        InstanceTesting::Stop(instance);
        EXPECT_EQ(instance.GetState(), Instance::STATE_STOPPED);
        EXPECT_FALSE(InstanceTesting::ContainerOf(instance));
        EXPECT_FALSE(InstanceTesting::HasCrawlersEngine(instance));
        EXPECT_FALSE(InstanceTesting::HasCommandDispatcher(instance));
        EXPECT_FALSE(InstanceTesting::HasDiskSpaceWatcher(instance));
        EXPECT_FALSE(InstanceTesting::Scheduler(instance));
        EXPECT_TRUE(InstanceTesting::CollectionIDsByName(instance).empty());
        EXPECT_TRUE(InstanceTesting::CollectionNamesByID(instance).empty());
        EXPECT_TRUE(InstanceTesting::CollectionSectionsByID(instance).empty());
        EXPECT_FALSE(container->IsStarted());
        EXPECT_TRUE(container->GetCommitWrappers().empty());

        // Each entry closed with its end, in this order.
        std::vector<std::u16string> expected;
        // A read-only instance has neither crawlers nor converters to shut down, so two lines are
        // expected of it and six of a read-write one.
        if (!readOnly)
            expected = {u"open: Shutting down the crawlers.", CRAWLERS_STOPPED_TEXT,
                        u"open: Shutting down the converters.", CONVERTERS_STOPPED_TEXT};
        expected.push_back(u"open: Shutting down the indexes.");
        expected.push_back(INDEXES_STOPPED_TEXT);
        std::vector<std::u16string> stop;
        for (const std::u16string& line : journal->Lines())
            if (std::find(expected.begin(), expected.end(), line) != expected.end())
                stop.push_back(line);
        // Compared as a sequence: "The crawlers are stopped." must come before "open: Shutting
        // down the converters.", so each part has ended before the next begins to stop.
        EXPECT_EQ(stop, expected);
        // The journal keeps no severities, so this is asked of the fixture's log.
        EXPECT_TRUE(Logged(INDEXES_STOPPED_TEXT, Severity::NORMAL));

        // A second stop does nothing.
        const std::size_t lines = journal->Lines().size();
        InstanceTesting::Stop(instance);
        EXPECT_EQ(journal->Lines().size(), lines);
        InstanceTesting::SystemDispatcher(instance).RemoveLog(
            Vorsk::SmartPtr<Vorsk::LogCallInterface>(journal.Get()));

        InstanceTesting::Start(instance);
        // Only the started bit is tested, as the read-write bit differs between the two rounds.
        EXPECT_NE(instance.GetState() & Instance::STATE_STARTED, 0u);
        const ContainerPtr again = InstanceTesting::ContainerOf(instance);
        ASSERT_TRUE(again);
        EXPECT_NE(again, container);
        EXPECT_TRUE(again->IsStarted());
        ExpectParticipants(*again, instance);
        EXPECT_EQ(InstanceTesting::CollectionIDsByName(instance).size(), 1u);
        EXPECT_TRUE(InstanceTesting::HasDiskSpaceWatcher(instance));
        m_Instance.Reset();
    }
}

// One converter that cannot start is a warning; the others start.
TEST_F(InstanceStartStopTest, AConverterThatCannotStartLeavesTheOthers)
{
    // The broken converter comes first, so its failure must not end the loop over the rest.
    // "urgent" is no thread priority; the second converter names none and starts.
    const std::string converters = "<Converters><Converter ID=\"1\"><Name value=\"Broken\"/>"
                                   "<Priority value=\"urgent\"/></Converter><Converter ID=\"2\">"
                                   "<Name value=\"Second\"/></Converter></Converters>";
    // The inner braces stand for one default physical index, the same one that RunOne uses.
    Instance& instance = Run({}, converters + Indexes({{}}));
    EXPECT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);
    EXPECT_TRUE(Logged(u"The value urgent is not a valid thread priority.", Severity::WARNING));
    // Its entry ends as it began.
    EXPECT_TRUE(Logged(u"Starting the converter Broken.", Severity::NORMAL));
    EXPECT_TRUE(Logged(u"Second converter started.", Severity::NORMAL));
    EXPECT_EQ(m_Log->Count(u"Broken converter started."), 0u);
}

// Requests waiting for the state lock see the instance stopping at once.
TEST_F(InstanceStartStopTest, TheWordSaysStoppedBeforeTheStopHasTheLock)
{
    Instance& instance = RunOne();
    std::atomic<bool> locked{false};
    std::atomic<std::uint32_t> seen{0};
    std::thread holder([&] {
        InstanceTesting::LockState(instance);
        locked = true;
        // If the state changed only once the lock was free, this loop and the stop would wait for
        // each other. The deadline ends that after 20 seconds, and the check of `seen` then fails
        // in place of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (instance.GetState() != Instance::STATE_STOPPED && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read before the unlock, so the value was set while the stop could not yet have had the
        // lock.
        seen = instance.GetState();
        InstanceTesting::UnlockState(instance);
    });
    // The stop must not begin before the holder has the lock; it could otherwise take the lock
    // first, and the test would show nothing.
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    InstanceTesting::Stop(instance);
    holder.join();
    EXPECT_EQ(seen.load(), Instance::STATE_STOPPED);
    EXPECT_FALSE(InstanceTesting::ContainerOf(instance));
}

// The compaction waits for the instance's participant, whose lock a
// configuration change holds; the stop cancels it before it stops the
// crawlers, the converters and the indexes.
TEST_F(InstanceStartStopTest, AStopCancelsARunningCompactionFirst)
{
    Instance& instance = RunOne();
    const ContainerPtr container = InstanceTesting::ContainerOf(instance);
    ASSERT_TRUE(container);
    // Locked before the compaction begins, so that it cannot get past the instance's participant
    // and finish before the stop arrives.
    InstanceTesting::LockConfig(instance);
    container->Shrink();
    ASSERT_TRUE(container->IsShrinking());

    // The stop runs on a thread of its own because this one holds the configuration lock that the
    // compaction waits for, and must stay free to release it.
    std::thread stopper([&] { InstanceTesting::Stop(instance); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Tolvan::KeywordIndexEngineContainerShrinkTesting::Cancelled(*container) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // EXPECT and not ASSERT: returning here would destroy a std::thread not yet joined, which
    // terminates the process, and would leave the configuration locked.
    EXPECT_TRUE(Tolvan::KeywordIndexEngineContainerShrinkTesting::Cancelled(*container));
    InstanceTesting::UnlockConfig(instance);
    stopper.join();

    EXPECT_FALSE(container->IsShrinking());
    // The lines are taken from the cancellation on, so finding the three stop messages among them
    // proves that they came after it.
    const std::vector<std::u16string> stop = TextsFrom(u"Index compaction was canceled.");
    ASSERT_FALSE(stop.empty());
    for (const std::u16string& text : {CRAWLERS_STOPPED_TEXT, CONVERTERS_STOPPED_TEXT, INDEXES_STOPPED_TEXT})
        EXPECT_NE(std::find(stop.begin(), stop.end(), text), stop.end());
    EXPECT_EQ(instance.GetState(), Instance::STATE_STOPPED);
}

// The five working folders are watched with one minimum, "MinimumDiskSpace"
// KiB counted in 64 bits: 4000000000 KiB (allowed by definitions without
// the usual cap) is more than any disk here holds, where 32 bits would have
// asked for some 2.7 GB only.
TEST_F(InstanceStartStopTest, TheWatcherReportsTheFirstLowFolderOfEveryPass)
{
    // 4000000000 KiB are 4096000000000 bytes, which cut to 32 bits would leave 2896166912. The
    // usual cap of 4194303 KiB gives 4294966272 bytes, just below 2^32, so it has to go before the
    // large value can be configured.
    m_Files.EditDefinitions({{R"(<MinimumDiskSpace default="102400" type="unsignedInt" maxInclusive="4194303"/>)",
                              R"(<MinimumDiskSpace default="102400" type="unsignedInt"/>)"}});
    const Vorsk::SmartPtr<Tolvan::Testing::DiskSpaceReports> reports(new Tolvan::Testing::DiskSpaceReports);
    // Optional, so that the scope can be ended by hand after the stop and before the reports are
    // examined.
    std::optional<Tolvan::Testing::NotificationsScope> installed(std::in_place, reports);
    // The start alone: the initial start-up's own check of the folders
    // would refuse to start on them.
    Instance& instance = Prepare({{Tolvan::ConfigHelpers::MINIMUM_DISK_SPACE_NAME, "4000000000"}}, Indexes({{}}));
    InstanceTesting::AddCustomConverter(instance, u"", std::string(), u"");
    // Set before the start, which creates the watcher.
    InstanceTesting::SetDiskSpaceWatcherInterval(instance, 1);
    InstanceTesting::Start(instance);

    reports->WaitFor(2);
    InstanceTesting::Stop(instance);
    installed.reset();

    const std::vector<std::u16string> paths = reports->Paths();
    // Two reports are needed to see more than one pass. The size is asserted here because the loop
    // below would pass on an empty list.
    ASSERT_GE(paths.size(), 2u);
    // All the watched folders are below the minimum, yet each report names the index folder, so a
    // pass reports one folder and begins with the same one each time.
    for (const std::u16string& path : paths)
        EXPECT_EQ(path, Platform::WidenUtf8(m_Files.File("index")));
    EXPECT_FALSE(InstanceTesting::HasDiskSpaceWatcher(instance));
}

} // namespace InstanceStartStopTests
