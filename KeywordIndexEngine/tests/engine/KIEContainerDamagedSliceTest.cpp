// A slice file damaged while the index was stopped, over a real container
// with two real slices: each store file of a slice emptied, cut to half or
// cut by one record makes the next start fail, read-write and read-only,
// with an error naming that very file, instead of a slice that answers
// "no document" (or hands out again the ids its other stores use); an
// index left whole starts and answers as before, also after deletions and
// a compaction.

#include "ContainerEngineTestSupport.h"

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>
#include <KeywordIndexEngine/KIEIndexFileDamaged.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <VorskBase/VorskException.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr Tolvan::SourceKey DAMAGE_KEY{1, 3, 1};
constexpr std::uint32_t DAMAGE_DOCUMENTS = 40;

// Writes the index in base 26, lowest digit first, after a fixed prefix: 0 gives "zqka", 25
// "zqkz", 26 "zqkab" and 39 "zqknb". The loop runs at least once, so 0 gets a letter too, and no
// two indexes share a word.
std::string DamageWord(std::uint32_t index)
{
    std::string word = "zqk";
    do {
        word += static_cast<char>('a' + index % 26);
        index /= 26;
    } while (index != 0);
    return word;
}

class ContainerDamagedSlice : public testing::Test {
protected:
    ContainerDamagedSlice() : m_Log(new ContainerTesting::ContainerRecordingLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(Index()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(Index()));
        m_Config.SetTransactionsUpdateFrequency(3600);
        std::filesystem::create_directories(Index());
        std::filesystem::create_directories(m_Scratch.Path() + "/corpus");
    }

    std::string Index() const { return m_Scratch.Path() + "/index"; }
    // Lies beside the index folder and not inside it, because Restore deletes the index folder
    // whole.
    std::string Pristine() const { return m_Scratch.Path() + "/pristine"; }

    // The container over the index folder, started (read-only with
    // `readOnly`).
    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> Open(bool readOnly)
    {
        auto container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(m_Config, m_Log);
        container->AddPhysicalIndex(1);
        container->AddCollectionForPhysical(1, DAMAGE_KEY.GetCollectionID());
        // The queries in Total are asked as this same caller, who is given access to the
        // collection here.
        container->AddAccessControlEntry(1, DAMAGE_KEY.GetCollectionID(),
                                         VorskSecurity::ObjectSecurityDescriptor::Allowed,
                                         ContainerEngineTesting::WorldCaller()[0]);
        for (std::uint16_t id = 0; id < 2; ++id) {
            Tolvan::KeywordIndexEngineConfig slice(1, 0, id);
            // Each slice has a folder of its own. All slices use the same file names, so only the
            // folder in an error tells which slice is damaged.
            slice.SetIndexFilesPath(Platform::WidenUtf8(Index() + "/slice" + std::to_string(id)));
            slice.SetDocumentLevelSecurity(false);
            slice.SetEnableWordCorrectorLexicon(true);
            slice.SetEnableWildcards(true);
            container->AddSliceIndex(new Tolvan::KeywordIndexEngine(slice, Tolvan::RankingEngineConfig()), 1, 0, id);
        }
        // When a damaged file makes the start throw, the error leaves Open and the unique_ptr
        // destroys the container, so the next case can open the folder afresh.
        container->Start(readOnly);
        return container;
    }

    std::u16string Address(std::uint32_t index) const
    {
        // Must be built from the same path that Build hands to AddTextDocument, since deletions
        // find their document by this address.
        return KeywordIndexCorpus::CorpusURI(m_Scratch.Path() + "/corpus/doc-" + std::to_string(index) + ".txt");
    }

    // The whole index: every document found by its own word, in a slice
    // of its own choosing; a third deleted when asked.
    void Build(bool deleteAThird)
    {
        auto container = Open(false);
        for (std::uint32_t index = 0; index < DAMAGE_DOCUMENTS; ++index)
            ContainerEngineTesting::AddTextDocument(
                *container, m_Scratch.Path() + "/corpus/doc-" + std::to_string(index) + ".txt",
                "Document " + std::to_string(index) + "\nThe harbour keeps its ships and its " + DamageWord(index) +
                    " safe.\n",
                DAMAGE_KEY);
        // Commits the documents first, so that the deletions below meet records already written
        // and not ones still pending.
        container->Flush();
        if (deleteAThird) {
            // Deletes 0, 3, 6 and so on up to 39, which is 14 of the 40 documents.
            for (std::uint32_t index = 0; index < DAMAGE_DOCUMENTS; index += 3)
                container->DeleteDocument(Address(index), DAMAGE_KEY);
            container->Flush();
        }
        // The tests copy, cut and remove the files afterwards, so the container must have finished
        // with them.
        container->Stop(false);
    }

    std::uint32_t Total(const Tolvan::KeywordIndexEngineContainer& container, const std::string& query) const
    {
        Tolvan::KeywordIndexEngineContainer::QueryScope scope;
        scope[1].push_back(DAMAGE_KEY.GetCollectionID());
        const KeywordIndexCorpus::PageAnswer answer =
            KeywordIndexCorpus::AskPage(container, Platform::WidenUtf8(query), ContainerEngineTesting::WorldCaller(),
                                        scope, {.first = 0, .count = 100, .filterDuplicates = false});
        EXPECT_EQ(answer.total, answer.results.size()) << query;
        return answer.total;
    }

    // The error of a start, or an empty text when it started.
    std::string StartError(bool readOnly)
    {
        try {
            auto container = Open(readOnly);
            // Inside the try block, so an error raised while stopping is reported like one from
            // the start.
            container->Stop(false);
            return std::string();
        } catch (const Vorsk::BaseException& error) {
            const std::string text = Platform::NarrowToUtf8(error.What());
            return text.empty() ? std::string("an error without a text") : text;
        }
    }

    void Restore()
    {
        // Removing everything first also clears files that an earlier start added, which copying
        // over the folder would leave behind.
        std::filesystem::remove_all(Index());
        std::filesystem::copy(Pristine(), Index(), std::filesystem::copy_options::recursive);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    Vorsk::SmartPtr<ContainerTesting::ContainerRecordingLog> m_Log;
};

TEST_F(ContainerDamagedSlice, EveryStoreFileEmptiedOrCutIsNamedAtTheStart)
{
    // The index is built once and copied while stopped. Each case then damages one file of slice 1
    // in a fresh copy, with slice 0 left whole.
    Build(false);
    std::filesystem::copy(Index(), Pristine(), std::filesystem::copy_options::recursive);

    using Damage = std::function<void(const std::filesystem::path&)>;
    // The file stays in place with no bytes, which is a different case from a missing file.
    const Damage empty = [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 0); };
    const Damage half = [](const std::filesystem::path& file) {
        std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    };
    // Returns a damage that drops the given number of bytes from the end. The file must be at
    // least that long, because the subtraction is unsigned. In "Documents.dix" 27 bytes take away
    // one whole record, so the remaining length still looks regular, while 5 bytes leave a broken
    // record at the end.
    const auto cut = [](std::uintmax_t bytes) {
        return Damage([bytes](const std::filesystem::path& file) {
            std::filesystem::resize_file(file, std::filesystem::file_size(file) - bytes);
        });
    };
    const Damage missing = [](const std::filesystem::path& file) { std::filesystem::remove(file); };
    struct Case {
        const char* file;
        const char* how;
        Damage damage;
    };
    const Case cases[] = {
        {"Documents.dix", "emptied", empty},
        {"Documents.dix", "cut to half", half},
        {"Documents.dix", "cut by one record", cut(27)},
        {"Documents.dix", "cut inside a record", cut(5)},
        {"Documents.din", "emptied", empty},
        {"Documents.din", "cut to half", half},
        {"Terms.tix", "emptied", empty},
        {"Terms.tix", "cut to half", half},
        {"Terms.tix", "cut by one record", cut(35)},
        {"Collections.cix", "emptied", empty},
        {"Collections.cin", "emptied", empty},
        {"Lexicon.ltr", "emptied", empty},
        {"Lexicon.ltr", "cut to half", half},
        {"Lexicon-Freq.ltr", "emptied", empty},
        {"LexiconCFS.lcf", "emptied", empty},
        {"DocIdIndexId.uri", "emptied", empty},
        {"Index.info", "emptied", empty},
        {"Index.info", "cut to half", half},
        {"Index.info", "cut inside its header", [](const std::filesystem::path& file) {
             // Leaves three bytes, so the file is neither empty nor long enough for its header.
             std::filesystem::resize_file(file, 3);
         }},
        {"Index.info", "removed", missing},
    };
    for (const Case& c : cases) {
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + " " + c.how + (readOnly ? ", read-only" : ", read-write"));
            // Done for each mode and not just for each file, since a read-write start may change
            // the folder before it fails.
            Restore();
            c.damage(Index() + "/slice1/" + c.file);
            const std::string error = StartError(readOnly);
            // A start that succeeds gives an empty text, which does not contain the path, so this
            // one check covers both a missing error and an error that names another file or slice.
            EXPECT_NE(error.find("/slice1/" + std::string(c.file)), std::string::npos) << error;
        }
    }

    // The same files whole: both starts answer every word as before.
    Restore();
    // No restore between the two modes: the read-write start runs on the files that the read-only
    // one has just used.
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        auto container = Open(readOnly);
        for (std::uint32_t index = 0; index < DAMAGE_DOCUMENTS; ++index)
            EXPECT_EQ(Total(*container, DamageWord(index)), 1u) << index;
        EXPECT_EQ(Total(*container, "harbour"), DAMAGE_DOCUMENTS);
        container->Stop(false);
    }
}

// The checks hold on what a healthy index goes through: deletions (records
// of deleted documents stay until a compaction), a compaction that numbers
// documents and terms densely again, restarts.
TEST_F(ContainerDamagedSlice, AHealthyIndexStartsAfterDeletionsAndACompaction)
{
    // Not deleted by Build (a multiple of 3 would be).
    constexpr std::uint32_t KEPT = DAMAGE_DOCUMENTS - 2;
    // Leaves 26 documents, with the records of the 14 deleted ones still in the files for the
    // first compaction to remove.
    Build(true);
    {
        auto container = Open(false);
        container->Shrink();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The compaction goes on after Shrink returns, so its end is polled for, with a limit of
        // 120 seconds.
        while (container->IsShrinking() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(container->IsShrinking());
        container->Flush();
        // Every document but one deleted, then compacted again.
        for (std::uint32_t index = 0; index < DAMAGE_DOCUMENTS; ++index)
            if (index % 3 != 0 && index != KEPT)
                container->DeleteDocument(Address(index), DAMAGE_KEY);
        // Another 25 documents are gone now, which leaves only number 38. The container stops
        // without a compaction, so the starts below meet the records of deleted documents.
        container->Flush();
        container->Stop(false);
    }
    // The last read-only start checks what the read-write start and stop before it have left on
    // disk.
    for (const bool readOnly : {true, false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        EXPECT_EQ(StartError(readOnly), "");
    }
    {
        // This compaction reduces the index to a single document, the extreme case for stores that
        // are numbered anew and must still agree with each other.
        auto container = Open(false);
        container->Shrink();
        while (container->IsShrinking())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        container->Flush();
        container->Stop(false);
    }
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        auto container = Open(readOnly);
        EXPECT_EQ(Total(*container, "harbour"), 1u);
        EXPECT_EQ(Total(*container, DamageWord(KEPT)), 1u);
        // Document 1 was kept by Build and deleted only after the first compaction, so a hit here
        // would mean that the later deletion was lost.
        EXPECT_EQ(Total(*container, DamageWord(1)), 0u);
        container->Stop(false);
    }
}

} // namespace
