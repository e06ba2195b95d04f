#pragma once
// A slice for the transactions reader's tests: its stores opened in one
// folder, and a slice information file handled as the slice handles it
// (saved beside the committed one at pre-commit, promoted at commit,
// dropped at rollback).

#include <KeywordIndexEngine/FileTransactionsReader.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include "../support/SliceStores.h"

#include "VorskTestSupport.h"

#include <Tolvan/CustomField.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskPath.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace ReaderTest {

inline bool ReaderFileExists(const std::string& path)
{
    return VorskFile::PathT<char>(path).IsFile();
}

// Writes `bytes` to path + ".new", then renames it over `path` when
// `promote`; a kill leaves either file whole.
inline void ReaderWriteNew(const std::string& path, const std::string& bytes)
{
    Vorsk::Testing::WriteFile(path + ".tmp", bytes);
    std::rename((path + ".tmp").c_str(), (path + ".new").c_str());
}

inline void ReaderPromoteNew(const std::string& path)
{
    if (ReaderFileExists(path + ".new"))
        std::rename((path + ".new").c_str(), path.c_str());
}

// The slice's lexicon as the reader drives it, with one fault to inject:
// the postings of a chosen term raise an error.
class ReaderFaultyLexicon : public Tolvan::TransactionReaderLexicon {
public:
    explicit ReaderFaultyLexicon(Vorsk::SmartPtr<Tolvan::Lexicon> lexicon) : m_Inner(std::move(lexicon)) {}

    std::uint32_t AddTerm(const std::string& term, bool& created) override { return m_Inner.AddTerm(term, created); }
    std::uint32_t AddCustomField(const Tolvan::CustomField& field, std::uint32_t documentID) override
    {
        return m_Inner.AddCustomField(field, documentID);
    }
    void AddDocumentsForTerm(const std::string& term, const Tolvan::FileIndexedTerms::Operations& operations,
                             std::uint32_t termID) override
    {
        if (failOn && term == *failOn)
            throw std::runtime_error("postings failure");
        m_Inner.AddDocumentsForTerm(term, operations, termID);
    }
    void AddDocumentsForTerm(const std::string& key, const Vorsk::FastVector<std::uint32_t>& documents) override
    {
        m_Inner.AddDocumentsForTerm(key, documents);
    }
    void BeginTransaction() override { m_Inner.BeginTransaction(); }
    void PreCommit(const std::atomic<bool>& stop) override { m_Inner.PreCommit(stop); }
    void Commit(const std::atomic<bool>& stop, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress) override
    {
        m_Inner.Commit(stop, progress);
    }
    void Rollback() override { m_Inner.Rollback(); }
    void ForceQuit() override { m_Inner.ForceQuit(); }
    void RecoveryDone() override { m_Inner.RecoveryDone(); }

    const std::string* failOn = nullptr;

private:
    Tolvan::SliceLexiconForReader m_Inner;
};

// Every store of one slice and the slice's side of the reader. The
// information file holds the count of documents with shingles, the indexed
// documents' section, the lexicon's and the word-corrector total.
class ReaderTestSlice : public Tolvan::TransactionReaderSlice, public SliceTesting::SliceStores {
public:
    explicit ReaderTestSlice(const Tolvan::KeywordIndexEngineInternalConfig& config)
        : SliceStores(config), port(std::make_unique<ReaderFaultyLexicon>(lexicon)), m_Config(config),
          m_InfoPath(config.GetIndexFilesPathAsString() + "/TestSliceInfo")
    {
        ReadInfoFile();
    }

    Tolvan::FileTransactionsReader::Stores GetStores() { return ReaderStores(*port); }

    void PreCommitFromReader() override
    {
        if (onPreCommit)
            onPreCommit();
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        stream << shingles;
        SaveInfo(buffer);
        ReaderWriteNew(m_InfoPath, buffer.Bytes());
    }
    void CommitFromReader() override
    {
        if (onCommit)
            onCommit();
        ReaderPromoteNew(m_InfoPath);
    }
    void RollbackFromReader() override
    {
        std::remove((m_InfoPath + ".new").c_str());
        ReadInfoFile();
    }
    void RecoveryDoneFromReader() override { ++recoveries; }
    void ReadInfoFile() override
    {
        if (!ReaderFileExists(m_InfoPath)) {
            shingles = 0;
            return;
        }
        Vorsk::ByteStreamBuf buffer(Vorsk::Testing::ReadFile(m_InfoPath));
        Vorsk::BinaryStream stream(buffer);
        stream >> shingles;
        LoadInfo(buffer);
    }
    void AddDocumentContainingShingle() override
    {
        ++shingles;
        if (onShingle)
            onShingle();
    }
    void DeleteDocumentContainingShingle() override { --shingles; }

    std::unique_ptr<ReaderFaultyLexicon> port;
    std::uint32_t shingles = 0;
    std::uint32_t recoveries = 0;
    // Hooks of the tests (stop flags raised at chosen moments).
    std::function<void()> onPreCommit;
    std::function<void()> onCommit;
    std::function<void()> onShingle;

private:
    const Tolvan::KeywordIndexEngineInternalConfig& m_Config;
    std::string m_InfoPath;
};

} // namespace ReaderTest
