// The count of a query's matches counts only documents a query can return,
// over a real container with two real slices: after documents are deleted
// and others replaced (a new version under the same address), in the same
// commit or in later ones, across restarts, before and after a compaction,
// a word that only deleted documents held matches nothing, and every
// query's count equals the documents it lists, also when the page holds
// fewer than match (the deleted documents would rank past it) and when it
// holds none (a page of 0 results).

#include "ContainerEngineTestSupport.h"

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <VorskBase/VorskException.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr Tolvan::SourceKey COUNTS_KEY{1, 4, 1};

std::string OwnWord(std::uint32_t index, std::uint32_t version)
{
    std::string word = "zqv";
    for (std::uint32_t n = index * 8 + version; ; n /= 26) {
        word += static_cast<char>('a' + n % 26);
        if (n < 26)
            break;
    }
    return word;
}

// With document-level security (as the server's file sources index) and
// without.
class ContainerDeletedCounts : public testing::TestWithParam<bool> {
protected:
    ContainerDeletedCounts() : m_Log(new ContainerTesting::ContainerRecordingLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetTransactionsUpdateFrequency(3600);
        std::filesystem::create_directories(m_Scratch.Path() + "/corpus");
    }

    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> Open()
    {
        auto container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(m_Config, m_Log);
        container->AddPhysicalIndex(1);
        container->AddCollectionForPhysical(1, COUNTS_KEY.GetCollectionID());
        container->AddAccessControlEntry(1, COUNTS_KEY.GetCollectionID(),
                                         VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                         ContainerEngineTesting::WorldCaller()[0]);
        for (std::uint16_t id = 0; id < 2; ++id) {
            Tolvan::KeywordIndexEngineConfig slice(1, 0, id);
            slice.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path() + "/slice" + std::to_string(id)));
            slice.SetDocumentLevelSecurity(GetParam());
            slice.SetStemmingType(VorskLanguage::Language::PORTER_STEMMING);
            container->AddSliceIndex(new Tolvan::KeywordIndexEngine(slice, Tolvan::RankingEngineConfig()), 1, 0, id);
        }
        container->Start(false);
        return container;
    }

    std::string Path(std::uint32_t index) const
    {
        return m_Scratch.Path() + "/corpus/doc-" + std::to_string(index) + ".txt";
    }

    // Writes version `version` of document `index` (its own word, and the
    // words every document shares) and adds it.
    void Put(Tolvan::KeywordIndexEngineContainer& container, std::uint32_t index, std::uint32_t version)
    {
        std::ofstream(Path(index)) << "Tide table " << index << "\nThe dunlin feeds at low tide, "
                                   << OwnWord(index, version) << " notes.\n";
        const KeywordIndexCorpus::CorpusFile file{Path(index), KeywordIndexCorpus::PageKind::TEXT,
                                                  COUNTS_KEY.GetCollectionID()};
        const KeywordIndexCorpus::CorpusDocument page =
            KeywordIndexCorpus::LoadCorpusDocument(file, KeywordIndexCorpus::DefaultWordForms());
        Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page);
        document->SetSourceKey(COUNTS_KEY);
        // Everyone may read it: the caller's identity.
        Tolvan::SecurityAccess everyone;
        everyone.Allowed.insert(ContainerEngineTesting::WorldCaller()[0]);
        document->DocumentSecurity(everyone);
        container.AddDocument(page.URI, COUNTS_KEY, document);
        m_Live[index] = version;
    }
    void Delete(Tolvan::KeywordIndexEngineContainer& container, std::uint32_t index)
    {
        container.DeleteDocument(KeywordIndexCorpus::CorpusURI(Path(index)), COUNTS_KEY);
        m_Live.erase(index);
    }

    KeywordIndexCorpus::PageAnswer Ask(const Tolvan::KeywordIndexEngineContainer& container, const std::string& query,
                                       std::uint32_t count) const
    {
        Tolvan::KeywordIndexEngineContainer::QueryScope scope;
        scope[1].push_back(COUNTS_KEY.GetCollectionID());
        return KeywordIndexCorpus::AskPage(container, Platform::WidenUtf8(query), ContainerEngineTesting::WorldCaller(),
                                           scope, {.first = 0, .count = count, .filterDuplicates = false});
    }

    // Every document ever written answers its own words as it should, and
    // the shared word counts the live documents, whatever the page.
    void Check(const Tolvan::KeywordIndexEngineContainer& container, std::uint32_t documents,
               std::uint32_t versions, const char* when) const
    {
        SCOPED_TRACE(when);
        for (std::uint32_t index = 0; index < documents; ++index)
            for (std::uint32_t version = 0; version < versions; ++version) {
                const auto live = m_Live.find(index);
                const bool expected = live != m_Live.end() && live->second == version;
                const KeywordIndexCorpus::PageAnswer answer = Ask(container, OwnWord(index, version), 10);
                ASSERT_EQ(answer.total, expected ? 1u : 0u) << index << " version " << version;
                ASSERT_EQ(answer.results.size(), answer.total) << index << " version " << version;
            }
        for (const std::uint32_t count : {1000u, 3u, 0u}) {
            const KeywordIndexCorpus::PageAnswer answer = Ask(container, "dunlin", count);
            EXPECT_EQ(answer.total, m_Live.size()) << "a page of " << count;
            EXPECT_EQ(answer.results.size(), std::min<std::size_t>(count, m_Live.size())) << "a page of " << count;
        }
    }

    static void ShrinkAndWait(Tolvan::KeywordIndexEngineContainer& container)
    {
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
    // Document index -> its live version.
    std::map<std::uint32_t, std::uint32_t> m_Live;
};

TEST_P(ContainerDeletedCounts, OnlyDocumentsThatCanBeReturnedAreCounted)
{
    try {
        constexpr std::uint32_t DOCUMENTS = 40;
        constexpr std::uint32_t VERSIONS = 4;
        std::mt19937 random(77);
        std::map<std::uint32_t, std::uint32_t> next;
        auto container = Open();
        for (std::uint32_t index = 0; index < DOCUMENTS; ++index)
            Put(*container, index, next[index]++);
        container->Flush();
        Check(*container, DOCUMENTS, VERSIONS, "all added");

        for (int round = 0; round < 3; ++round) {
            // Deletions, replacements and additions, some of them in the
            // commit that added the document.
            for (std::uint32_t step = 0; step < 15; ++step) {
                const std::uint32_t index = random() % DOCUMENTS;
                const std::uint32_t what = random() % 3;
                if (what == 0 && m_Live.contains(index))
                    Delete(*container, index);
                else if (next[index] < VERSIONS)
                    Put(*container, index, next[index]++);
                if (what == 2 && m_Live.contains(index))
                    Delete(*container, index);
            }
            container->Flush();
            Check(*container, DOCUMENTS, VERSIONS, "after a round of changes");
            container->Stop(false);
            container = Open();
            Check(*container, DOCUMENTS, VERSIONS, "after a restart");
        }
        ShrinkAndWait(*container);
        container->Flush();
        Check(*container, DOCUMENTS, VERSIONS, "after a compaction");
        container->Stop(false);
        container = Open();
        Check(*container, DOCUMENTS, VERSIONS, "after a compaction and a restart");
        container->Stop(false);
    } catch (const Vorsk::BaseException& error) {
        FAIL() << Platform::NarrowToUtf8(error.What());
    }
}

INSTANTIATE_TEST_SUITE_P(Security, ContainerDeletedCounts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("DocumentLevel") : std::string("None");
                         });

} // namespace
