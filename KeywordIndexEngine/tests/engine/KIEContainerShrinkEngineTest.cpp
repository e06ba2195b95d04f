// The container's compaction over a real container with two real slices:
// end to end (after deleting a third of the documents the same addresses
// answer the same queries, the deleted ones are gone, the ids of the URI
// store and of each slice are dense and the disk use is lower), and a child
// process running the compaction killed (SIGKILL) at random moments, after
// which the next start settles it and every committed document not deleted
// is found by its own word, while nothing deleted shows.
//
// The kill test runs a few rounds; under KYTO_SOAK=1, ten times as many or
// as KYTO_KILL_ROUNDS says.

#include "ContainerEngineTestSupport.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <Tolvan/IndexedDocument.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

using ShrinkEngineContainerTesting = Tolvan::KeywordIndexEngineContainerTesting;

// Drives a real container with two slices through adding, deleting, committing, compaction and
// restart, and judges each state by querying it. The documents share five texts and each carries a
// word of its own, so a query can ask for many of them or for exactly one. Adding, deleting,
// looking up and querying use the one source key below and the same paths, so these have to change
// together. A container is stopped before the next one opens the same directory. The tests keep
// their own sets of kept and deleted documents to measure the answers against.
constexpr Tolvan::SourceKey SHRINK_ENGINE_KEY{1, 2, 1};

// A word made of letters only, unique to document `index`.
std::string ShrinkEngineWord(std::uint32_t index)
{
    // Writes the index in base 26, lowest digit first, so 7 gives "qvxh" and 26 gives "qvxab". The
    // loop runs at least once, which gives index 0 the word "qvxa" instead of the bare prefix.
    std::string word = "qvx";
    do {
        word += static_cast<char>('a' + index % 26);
        index /= 26;
    } while (index != 0);
    return word;
}

// Document i takes text i % 5 while the deletions go by i % 3, so with 30 documents each text has
// six, two of them deleted. Words such as "meadow" and "ships" stand in two texts, so their
// answers mix kept and deleted documents.
const char* const SHRINK_ENGINE_TEXTS[] = {
    "The kestrel hovers over the meadow while the wind turns the grass silver.",
    "Rivers carry stones down to the sea, grinding them into sand over centuries.",
    "A lighthouse keeper records the passing ships and the weather every evening.",
    "Bread rises slowly in a cool kitchen; the baker folds the dough at dawn.",
    "The river floods the meadow each spring and the ships wait at the harbour.",
};

class ContainerShrinkEngine : public testing::Test {
protected:
    ContainerShrinkEngine() : m_Log(new ContainerTesting::ContainerRecordingLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
        // Only Flush commits.
        m_Config.SetTransactionsUpdateFrequency(3600);
        // High enough, with the frequency above, for the tests to decide by Flush what counts as
        // committed. The kill test depends on this when it says which documents must survive.
        m_Config.SetTransactionsMaxDocumentsSize(1 << 20);
        std::filesystem::create_directories(m_Scratch.Path() + "/corpus");
    }

    Tolvan::KeywordIndexEngineContainer::Identities Caller() const { return ContainerEngineTesting::WorldCaller(); }

    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> Open()
    {
        return ContainerEngineTesting::OpenTwoSliceContainer(m_Config, m_Log, SHRINK_ENGINE_KEY, m_Scratch.Path(),
                                                             &m_Slices);
    }

    // Opens again after a killed child, whose file locks may outlive it.
    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> Reopen()
    {
        Vorsk::Testing::WaitForReleasedFiles(m_Scratch.Path());
        // Makes at most 21 attempts, 100 ms apart, so about two seconds of waiting before the file
        // error goes on to the caller. Any other exception leaves at the first attempt.
        for (int attempt = 0;; ++attempt) {
            try {
                return Open();
            } catch (const VorskFile::FileException&) {
                if (attempt == 20)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }

    // The path is spelled as in Add. Deletions and id lookups go by this address, so a change to
    // one spelling has to be made in the other.
    std::u16string Address(std::uint32_t index) const
    {
        return KeywordIndexCorpus::CorpusURI(m_Scratch.Path() + "/corpus/doc-" + std::to_string(index) + ".txt");
    }

    void Add(Tolvan::KeywordIndexEngineContainer& container, std::uint32_t index) const
    {
        ContainerEngineTesting::AddTextDocument(
            container, m_Scratch.Path() + "/corpus/doc-" + std::to_string(index) + ".txt",
            std::string(SHRINK_ENGINE_TEXTS[index % std::size(SHRINK_ENGINE_TEXTS)]) + "\n" +
                ShrinkEngineWord(index) + "\n",
            SHRINK_ENGINE_KEY);
    }

    // The addresses (sorted) of every document answering `query`, each of
    // them loaded.
    std::vector<std::string> Answers(const Tolvan::KeywordIndexEngineContainer& container,
                                     const std::string& query) const
    {
        Tolvan::KeywordIndexEngineContainer::QueryScope scope;
        scope[1].push_back(SHRINK_ENGINE_KEY.GetCollectionID());
        // Duplicate filtering is off because the bodies repeat the same five texts and the checks
        // need every document. The page of 1000 is far above the 30 documents of the first test,
        // and a longer answer would show as a total that differs from the number of results.
        const KeywordIndexCorpus::PageAnswer answer = KeywordIndexCorpus::AskPage(
            container, Platform::WidenUtf8(query), Caller(), scope,
            {.first = 0, .count = 1000, .filterDuplicates = false, .useWildcards = false});
        // A result without its document becomes a text that equals no address, so the comparison
        // fails with a readable value instead of reading through a null pointer.
        std::vector<std::string> addresses;
        for (const Tolvan::IndexedDocumentWeight& result : answer.results)
            addresses.push_back(result.GetDocument().IsNull() ? std::string("<not loaded>")
                                                              : result.GetDocument()->GetURI());
        // Sorting takes the ranking out of the comparison; only the set of documents has to stay
        // the same.
        std::sort(addresses.begin(), addresses.end());
        EXPECT_EQ(answer.total, addresses.size()) << query;
        return addresses;
    }

    // True when document `index` alone answers its own word, loaded.
    bool FoundByWord(const Tolvan::KeywordIndexEngineContainer& container, std::uint32_t index) const
    {
        // Comparing with a list of one is false for an empty answer and also when a second
        // document answers. Where the kill test means "gone" it therefore asks for an empty answer
        // instead.
        const std::vector<std::string> answers = Answers(container, ShrinkEngineWord(index));
        return answers == std::vector<std::string>{Platform::NarrowToUtf8(Address(index))};
    }

    // Adds up the URI store and the slices only. Both sides of the before and after comparison
    // come from this same sum.
    std::uint64_t DiskUsed(Tolvan::KeywordIndexEngineContainer& container) const
    {
        std::uint64_t bytes = ShrinkEngineContainerTesting::URIStore(container).GetDiskSpaceUsed();
        for (const Tolvan::KeywordIndexEngine* slice : m_Slices)
            bytes += slice->GetDiskSpaceUsed();
        return bytes;
    }

    // Starts the compaction and waits for its thread to end.
    static void ShrinkAndWait(Tolvan::KeywordIndexEngineContainer& container)
    {
        // Shrink leaves the work to a thread, so its end is polled every 5 ms. After 120 seconds a
        // std::runtime_error ends the wait, which the tests' handlers for Vorsk::BaseException do
        // not catch.
        container.Shrink();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (container.IsShrinking()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the compaction did not end");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    Vorsk::SmartPtr<ContainerTesting::ContainerRecordingLog> m_Log;
    // The container's slices (it owns them).
    std::vector<Tolvan::KeywordIndexEngine*> m_Slices;
};

TEST_F(ContainerShrinkEngine, SameAnswersDenseIdsAndLessDiskAfterDeletingAThird)
{
    try {
        constexpr std::uint32_t count = 30;
        auto container = Open();
        for (std::uint32_t index = 0; index < count; ++index)
            Add(*container, index);
        // Commits the additions first, so that the deletions below meet documents already in the
        // index.
        container->Flush();
        std::set<std::uint32_t> kept;
        for (std::uint32_t index = 0; index < count; ++index) {
            // Deletes 1, 4, ... 28, which is ten documents, and keeps twenty.
            if (index % 3 == 1)
                container->DeleteDocument(Address(index), SHRINK_ENGINE_KEY);
            else
                kept.insert(index);
        }
        container->Flush();

        std::vector<std::string> queries = {"meadow", "ships", "river", "the", "bread OR sea", "kestrel meadow"};
        for (std::uint32_t index = 0; index < count; ++index)
            queries.push_back(ShrinkEngineWord(index));
        // Taken after the deletions, so the compaction is expected to change no answer. The
        // queries include the words of deleted documents, whose answers have to stay empty.
        std::map<std::string, std::vector<std::string>> before;
        for (const std::string& query : queries)
            before[query] = Answers(*container, query);
        for (std::uint32_t index = 0; index < count; ++index)
            ASSERT_EQ(FoundByWord(*container, index), kept.count(index) == 1) << index;
        const std::uint64_t diskBefore = DiskUsed(*container);
        // The deletions left holes in the slices' ids.
        std::uint32_t sliceIDsBefore = 0;
        for (const Tolvan::KeywordIndexEngine* slice : m_Slices)
            sliceIDsBefore += slice->GetCurrentDocumentID();
        // Both slices together have handed out 30 ids although 20 documents are left, so there are
        // holes for the compaction to close.
        EXPECT_EQ(sliceIDsBefore, count);

        ShrinkAndWait(*container);
        container->Flush();

        // Takes the container as a parameter because it runs again on the reopened one. An ASSERT
        // that fails in here leaves only the lambda, not the test.
        const auto check = [&](Tolvan::KeywordIndexEngineContainer& current, const char* when) {
            SCOPED_TRACE(when);
            for (const std::string& query : queries)
                EXPECT_EQ(Answers(current, query), before[query]) << query;
            for (std::uint32_t index = 0; index < count; ++index)
                EXPECT_EQ(FoundByWord(current, index), kept.count(index) == 1) << index;
            // The URI store numbers the documents left 0..N-1.
            Tolvan::KIECFileURIDocument& store = ShrinkEngineContainerTesting::URIStore(current);
            EXPECT_EQ(store.GetNumberOfDocumentsInIndex(), kept.size());
            std::set<std::uint32_t> ids;
            for (std::uint32_t index : kept)
                ids.insert(store.GetDocumentId(Platform::NarrowToUtf8(Address(index)), SHRINK_ENGINE_KEY));
            // Twenty distinct ids with the lowest 0 and the highest 19 can only be 0 to 19. The
            // size is asserted first because begin and rbegin of an empty set must not be read.
            ASSERT_EQ(ids.size(), kept.size());
            EXPECT_EQ(*ids.begin(), 0u);
            EXPECT_EQ(*ids.rbegin(), kept.size() - 1);
            // Each slice numbers its own documents densely.
            std::uint32_t sliceDocuments = 0;
            for (const Tolvan::KeywordIndexEngine* slice : m_Slices) {
                // The next id equals the number of documents only when no id below it is unused.
                EXPECT_EQ(slice->GetCurrentDocumentID(), slice->GetNumberOfDocuments());
                sliceDocuments += slice->GetNumberOfDocuments();
            }
            EXPECT_EQ(sliceDocuments, kept.size());
        };
        check(*container, "after the compaction");
        const std::uint64_t diskAfter = DiskUsed(*container);
        EXPECT_LT(diskAfter, diskBefore);
        std::printf("compaction: %llu -> %llu bytes\n", static_cast<unsigned long long>(diskBefore),
                    static_cast<unsigned long long>(diskAfter));

        container->Stop(false);
        // The new container is opened before the assignment destroys the old one, so the Stop
        // above has to come first.
        container = Open();
        check(*container, "after a restart");
        container->Stop(false);
    } catch (const Vorsk::BaseException& error) {
        FAIL() << Platform::NarrowToUtf8(error.What());
    }
}

TEST_F(ContainerShrinkEngine, KilledCompactionKeepsEveryCommittedDocument)
{
    try {
        // A fixed seed repeats the same delays, but where in the compaction a kill lands still
        // depends on the machine's speed.
        std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 98)));
        const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 3, 30);
        // Both sets grow over the rounds, so each restart is also checked against the documents of
        // all earlier rounds.
        std::set<std::uint32_t> live;
        std::set<std::uint32_t> gone;
        std::uint32_t next = 0;
        std::uint32_t kills = 0;
        // Restarts that found a compaction to undo or to finish.
        std::uint32_t undone = 0;
        std::uint32_t finished = 0;
        for (std::uint64_t round = 0; round < rounds; ++round) {
            // Nine more documents, three of them deleted, all committed.
            {
                // The inner block destroys this container before the child process opens the same
                // directory.
                auto container = Reopen();
                // next is a multiple of 9, so each round deletes exactly three documents: 1, 4 and
                // 7 in the first, 10, 13 and 16 in the second.
                for (std::uint32_t index = next; index < next + 9; ++index)
                    Add(*container, index);
                container->Flush();
                for (std::uint32_t index = next; index < next + 9; ++index) {
                    if (index % 3 == 1) {
                        container->DeleteDocument(Address(index), SHRINK_ENGINE_KEY);
                        gone.insert(index);
                    } else {
                        live.insert(index);
                    }
                }
                container->Flush();
                container->Stop(false);
                next += 9;
            }
            // Ranges from 1000 to 400999. A short delay may strike before the compaction begins
            // and a long one may come after its end, so a kill is counted, not required.
            const std::uint32_t delay = 1000 + random() % 400000;
            SCOPED_TRACE(testing::Message() << "round " << round << " delay " << delay);
            const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild([] {}, delay, [&](int) {
                auto container = Open();
                ShrinkAndWait(*container);
                container->Stop(false);
            });
            ASSERT_FALSE(child.failed);
            kills += child.killed ? 1 : 0;
            // Has to be read before Reopen, because the start settles the compaction and removes
            // these files. The plain name stands for one to undo, the ".done" name for one to
            // finish.
            undone += std::filesystem::exists(m_Scratch.Path() + "/IndexShrink.inp") ? 1 : 0;
            finished += std::filesystem::exists(m_Scratch.Path() + "/IndexShrink.inp.done") ? 1 : 0;

            auto container = Reopen();
            container->Flush();
            for (std::uint32_t index : live)
                EXPECT_TRUE(FoundByWord(*container, index)) << "kept document " << index;
            for (std::uint32_t index : gone)
                EXPECT_TRUE(Answers(*container, ShrinkEngineWord(index)).empty()) << "deleted document " << index;
            // Catches what the word queries can miss, such as a record left over in the URI store:
            // six documents after the first round, twelve after the second.
            EXPECT_EQ(ShrinkEngineContainerTesting::URIStore(*container).GetNumberOfDocumentsInIndex(), live.size());
            container->Stop(false);
        }
        // Nothing asserts that a kill hit the compaction, so these counts are the way to see
        // whether the rounds exercised both outcomes.
        std::printf("compaction kill: %llu rounds, %u kills (%u undone, %u finished at restart), %zu documents\n",
                    static_cast<unsigned long long>(rounds), kills, undone, finished, live.size() + gone.size());
    } catch (const Vorsk::BaseException& error) {
        FAIL() << Platform::NarrowToUtf8(error.What());
    }
}

} // namespace
