// The whole engine killed (SIGKILL): a child process runs a container over
// two real slices and indexes text documents in batches, each batch
// committed and applied (Flush) before the child reports it; the parent
// kills the child at numbered steps of the engine's durable writes (commit,
// reader apply, stores, slice information file) or at random moments.
// After each kill the parent starts the container (recovery) and flushes,
// then every reported document is found by the word unique to it and comes
// back loaded, and the batch in flight is found whole or not at all.
//
// A short run by default; KYTO_SOAK=1 runs 60 rounds, and under it
// KYTO_ENGINE_KILL_ROUNDS sets the number of rounds and
// KYTO_ENGINE_KILL_CORPUS folders of text files, separated by ':' (for
// instance /usr/share/doc/python3.11/html/_sources and
// /usr/share/doc/linux-doc-6.1), whose contents become the documents, each
// with its unique word appended.

#include "ContainerEngineTestSupport.h"

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <Tolvan/IndexedDocument.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using ContainerTesting::ContainerRecordingLog;
using Tolvan::Testing::KIECrashPoint;

constexpr Tolvan::SourceKey ENGINE_KILL_KEY{1, 2, 1};
constexpr std::uint32_t ENGINE_KILL_BATCH = 6;

std::atomic<std::int64_t> g_EngineKillPasses{-1};
std::atomic<std::uint32_t> g_EnginePointsSeen{0};

void KillEngineAtPoint(KIECrashPoint)
{
    if (g_EngineKillPasses.fetch_sub(1) == 0)
        Vorsk::Testing::KillSelf();
}

void CountEnginePoints(KIECrashPoint)
{
    ++g_EnginePointsSeen;
}

// A word made of letters only, unique to document `index`.
std::string EngineKillWord(std::uint32_t index)
{
    std::string word = "uqz";
    do {
        word += static_cast<char>('a' + index % 26);
        index /= 26;
    } while (index != 0);
    return word;
}

class ContainerEngineKill : public testing::Test {
protected:
    ContainerEngineKill() : m_Log(new ContainerRecordingLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
        // Only the batches commit: the transaction thread waits long and
        // its size threshold is out of reach.
        m_Config.SetTransactionsUpdateFrequency(3600);
        m_Config.SetTransactionsMaxDocumentsSize(1 << 20);
        m_Config.SetEnableLinksRankingEngine(true);
        if (const char* corpus = Vorsk::Testing::SoakSetting("KYTO_ENGINE_KILL_CORPUS")) {
            KeywordIndexCorpus::CorpusKinds kinds;
            kinds.Html = false;
            kinds.Text = true;
            std::vector<std::string> roots;
            std::istringstream list(corpus);
            for (std::string root; std::getline(list, root, ':');)
                if (!root.empty())
                    roots.push_back(root);
            for (const KeywordIndexCorpus::CorpusFile& file : KeywordIndexCorpus::ListCorpusFiles(roots, kinds))
                m_Texts.push_back(KeywordIndexCorpus::Detail::ReadWholeFile(file.Path).substr(0, 1 << 16));
        }
        if (m_Texts.empty())
            m_Texts = {"The kestrel hovers over the meadow while the wind turns the grass silver.",
                       "Rivers carry stones down to the sea, grinding them into sand over centuries.",
                       "A lighthouse keeper records the passing ships and the weather every evening.",
                       "Bread rises slowly in a cool kitchen; the baker folds the dough at dawn."};
        std::filesystem::create_directories(m_Scratch.Path() + "/corpus");
    }

    Tolvan::KeywordIndexEngineContainer::Identities Caller() const { return ContainerEngineTesting::WorldCaller(); }

    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> Open()
    {
        return ContainerEngineTesting::OpenTwoSliceContainer(m_Config, m_Log, ENGINE_KILL_KEY, m_Scratch.Path());
    }

    std::u16string Address(std::uint32_t index) const
    {
        return KeywordIndexCorpus::CorpusURI(m_Scratch.Path() + "/corpus/doc-" + std::to_string(index) + ".txt");
    }

    void AddBatch(Tolvan::KeywordIndexEngineContainer& container, std::uint32_t batch) const
    {
        for (std::uint32_t index = batch * ENGINE_KILL_BATCH; index < (batch + 1) * ENGINE_KILL_BATCH; ++index) {
            ContainerEngineTesting::AddTextDocument(
                container, m_Scratch.Path() + "/corpus/doc-" + std::to_string(index) + ".txt",
                m_Texts[index % m_Texts.size()] + "\n" + EngineKillWord(index) + "\n", ENGINE_KILL_KEY);
        }
    }

    // How many documents of the batch are found by their word and load.
    std::uint32_t Found(const Tolvan::KeywordIndexEngineContainer& container, std::uint32_t batch) const
    {
        std::uint32_t found = 0;
        for (std::uint32_t index = batch * ENGINE_KILL_BATCH; index < (batch + 1) * ENGINE_KILL_BATCH; ++index) {
            Tolvan::KeywordIndexEngineContainer::QueryScope scope;
            scope[1].push_back(ENGINE_KILL_KEY.GetCollectionID());
            KeywordIndexCorpus::PageRequest request;
            request.useWildcards = false;
            const KeywordIndexCorpus::PageAnswer answer = KeywordIndexCorpus::AskPage(
                container, Platform::WidenUtf8(EngineKillWord(index)), Caller(), scope, request);
            const std::vector<Tolvan::IndexedDocumentWeight>& results = answer.results;
            if (answer.total == 1 && results.size() == 1 && !results[0].GetDocument().IsNull() &&
                results[0].GetDocument()->GetURI() == Platform::NarrowToUtf8(Address(index)))
                ++found;
        }
        return found;
    }

    // One child killed at engine point `passes` (or after `delay` µs),
    // then recovery and the checks.
    void Round(bool atPoint, std::uint32_t passes, std::uint32_t delay, std::uint32_t batches)
    {
        const std::uint32_t first = m_Next;
        const auto arm = [atPoint, passes] {
            g_EngineKillPasses = passes;
            if (atPoint)
                Tolvan::Testing::SetKIECrashPointHook(&KillEngineAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            auto container = Open();
            for (std::uint32_t batch = first; batch < first + batches; ++batch) {
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, batch);
                AddBatch(*container, batch);
                container->Flush();
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, batch);
            }
            container->Stop(false);
        });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;
        ++m_Rounds;

        bool inFlight = false;
        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            inFlight = message.kind == Vorsk::Testing::CHILD_BEGIN;
            if (message.kind == Vorsk::Testing::CHILD_END)
                m_Reported.push_back(message.index);
            m_Next = message.index + 1;
        }

        Vorsk::Testing::WaitForReleasedFiles(m_Scratch.Path());
        const std::unique_ptr<Tolvan::KeywordIndexEngineContainer> container = Open();
        container->Flush();
        ++m_Recoveries;
        for (std::uint32_t batch : m_Reported) {
            EXPECT_EQ(Found(*container, batch), ENGINE_KILL_BATCH) << "reported batch " << batch;
            m_Checked += ENGINE_KILL_BATCH;
        }
        if (inFlight) {
            const std::uint32_t found = Found(*container, m_Next - 1);
            EXPECT_TRUE(found == 0 || found == ENGINE_KILL_BATCH)
                << "batch " << (m_Next - 1) << " in flight: " << found << " found";
            if (found == ENGINE_KILL_BATCH)
                m_Reported.push_back(m_Next - 1);
        }
        container->Stop(false);
    }

    void Run();

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    Vorsk::SmartPtr<ContainerRecordingLog> m_Log;
    std::vector<std::string> m_Texts;
    std::uint32_t m_Next = 0;
    std::vector<std::uint32_t> m_Reported;
    std::uint32_t m_Rounds = 0;
    std::uint32_t m_Kills = 0;
    std::uint32_t m_Recoveries = 0;
    std::uint64_t m_Checked = 0;
};

TEST_F(ContainerEngineKill, ReportedBatchesSurviveKillsAtStepsAndRandomMoments)
{
    try {
        Run();
    } catch (const Vorsk::BaseException& error) {
        FAIL() << Platform::NarrowToUtf8(error.What());
    }
}

void ContainerEngineKill::Run()
{
    // The engine's numbered points in one batch, counted in this process.
    {
        auto container = Open();
        Tolvan::Testing::SetKIECrashPointHook(&CountEnginePoints);
        AddBatch(*container, m_Next);
        container->Flush();
        Tolvan::Testing::SetKIECrashPointHook(nullptr);
        EXPECT_EQ(Found(*container, m_Next), ENGINE_KILL_BATCH);
        m_Reported.push_back(m_Next++);
        container->Stop(false);
    }
    const std::uint32_t points = g_EnginePointsSeen;
    ASSERT_GT(points, 20u);
    RecordProperty("points", static_cast<int>(points));

    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 99)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_ENGINE_KILL_ROUNDS", 6, 60);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t point = random() % points;
        SCOPED_TRACE(testing::Message() << "round " << round << " point " << point);
        Round(true, point, 0, 2);
        const std::uint32_t delay = 20000 + random() % 400000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        Round(false, 0, delay, 3);
    }
    EXPECT_GT(m_Kills, 0u);
    std::printf("engine kill: %u rounds, %u kills, %u recoveries, %llu documents checked\n", m_Rounds, m_Kills,
                m_Recoveries, static_cast<unsigned long long>(m_Checked));
}

} // namespace
