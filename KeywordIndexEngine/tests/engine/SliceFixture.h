#pragma once
// A slice over a scratch folder for the tests of its life and its figures:
// made on first use with the settings as they stand (optional stores off
// at first), logging to the shared SliceTxLog, and committed transaction
// files written beside it as the container's writer leaves them.

#include "SliceTransactionTestSupport.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/IndexStatistics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SliceTxTest {

class SliceFixture : public testing::Test {
protected:
    SliceFixture() : m_Log(new SliceTxLog())
    {
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(Folder()));
        EnableOptionalStores(false);
    }
    ~SliceFixture() override { m_Slice.reset(); }

    std::string Folder() const { return m_Scratch.File("slice"); }

    void EnableOptionalStores(bool enable)
    {
        m_Config.SetDocumentLevelSecurity(enable);
        m_Config.SetEnableWordCorrectorLexicon(enable);
        m_Config.SetEnableWildcards(enable);
    }

    // A new slice object over the folder, with the settings as they are.
    Tolvan::KeywordIndexEngine& NewSlice()
    {
        m_Slice = std::make_unique<Tolvan::KeywordIndexEngine>(m_Config, Tolvan::RankingEngineConfig());
        m_Slice->Initialize(m_Log.Get());
        return *m_Slice;
    }
    Tolvan::KeywordIndexEngine& Slice() { return m_Slice ? *m_Slice : NewSlice(); }

    using DocumentMaker = std::function<Vorsk::SmartPtr<const Tolvan::Document>(std::uint32_t n)>;

    // Writes `count` committed transaction files numbered from `first`, of
    // `documents` documents each made by `make` from the next document
    // numbers, through a document-id map of the folder (the slice must be
    // stopped). Returns their names.
    std::vector<std::string> WriteTransactionFiles(std::uint32_t first, std::uint32_t count, std::uint32_t documents,
                                                   const DocumentMaker& make)
    {
        std::filesystem::create_directories(Folder());
        Tolvan::KeywordIndexEngineInternalConfig config(m_Config);
        Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> map(new Tolvan::FileDocIdIndexId(config, false));
        map->RecoveryDone();
        std::vector<std::string> names;
        for (std::uint32_t t = 0; t < count; ++t) {
            const std::string name = Tolvan::SliceTransactionFiles::FileName(Folder(), first + t);
            Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer(new Tolvan::FileTransactionsWriter(
                config, map, name, m_WriterStatistics, m_WriterStatisticsLock, nullptr));
            for (std::uint32_t d = 0; d < documents; ++d, ++m_NextDocument)
                writer->AddDocument(make(m_NextDocument), 1000 + m_NextDocument);
            writer->PreCommit();
            writer->Commit();
            names.push_back(name);
        }
        return names;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<SliceTxLog> m_Log;
    Tolvan::KeywordIndexEngineConfig m_Config{1, 2, 3};
    std::unique_ptr<Tolvan::KeywordIndexEngine> m_Slice;
    Tolvan::KeywordIndexEngineSliceStatistics m_WriterStatistics;
    std::mutex m_WriterStatisticsLock;
    std::uint32_t m_NextDocument = 0;
};

} // namespace SliceTxTest
