/*
 * Stands in for the parts of a slice that the transactions reader calls back into, with real
 * stores underneath. ReaderTestSlice opens the stores, hands them out through GetStores and shares
 * the term and small-term stores with its ReaderTestLexicon. Changes collect in memory and in the
 * stores; pre-commit writes the pending state to a ".new" file, commit renames that over the
 * committed file, and rollback removes it and reads the committed file again. The slice's
 * information file and the lexicon's map file follow this path separately, each driven by its own
 * callbacks.
 */
#pragma once
// A slice for the transactions reader's tests: its stores opened in one
// folder, a slice information file handled as the slice handles it (saved
// beside the committed one at pre-commit, promoted at commit, dropped at
// rollback), and a term lexicon over the real postings and small-term
// stores whose word maps live in a small file replaced the same way.

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/FileTransactionsReader.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "VorskTestSupport.h"

#include <Tolvan/CustomField.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskPath.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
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
    // The bytes go to ".tmp" first, so a file named ".new" appears only after the write has
    // returned and can be taken as complete by the commit.
    Vorsk::Testing::WriteFile(path + ".tmp", bytes);
    std::rename((path + ".tmp").c_str(), (path + ".new").c_str());
}

// Does nothing without a ".new" file, so a commit repeated after the rename keeps the file already
// promoted.
inline void ReaderPromoteNew(const std::string& path)
{
    if (ReaderFileExists(path + ".new"))
        std::rename((path + ".new").c_str(), path.c_str());
}

// The lexicon: term ids from 0, small-term ids from 3000000000, field
// values as terms named "@key=value". A field named "invalid" is refused.
class ReaderTestLexicon : public Tolvan::TransactionReaderLexicon {
public:
    ReaderTestLexicon(const Tolvan::KeywordIndexEngineInternalConfig& config, Vorsk::SmartPtr<Tolvan::FileIndexedTerms> terms,
                      Vorsk::SmartPtr<Tolvan::FileSmallTerms> smallTerms)
        : m_Path(config.GetIndexFilesPathAsString() + "/TestLexicon"), m_Terms(std::move(terms)),
          m_SmallTerms(std::move(smallTerms))
    {
        // Only the committed file is read here. A ".new" file left by an earlier instance stays
        // unread until Commit promotes it.
        Load();
    }

    std::uint32_t AddTerm(const std::string& term, bool& created) override
    {
        const std::lock_guard lock(m_Lock);
        // The map's size before the insertion is the new id: with two entries (ids 0 and 1) a new
        // term gets 2. For a known term emplace inserts nothing, and the stored id is returned
        // with created false.
        const auto [at, inserted] = m_Words.emplace(term, static_cast<std::uint32_t>(m_Words.size()));
        created = inserted;
        return at->second;
    }

    std::uint32_t AddCustomField(const Tolvan::CustomField& field, std::uint32_t documentID) override
    {
        // Thrown before either map is touched, so a refused field leaves no term and no count.
        if (field.GetFieldName() == "invalid")
            throw Tolvan::KIEInvalidCustomField(KIE_MESSAGE(Tolvan::KIEMessages::INVALID_FIELD, field.GetFieldName()));
        std::string value;
        // For other types the value stays empty, and the field becomes the term "@key=".
        if (field.GetType() == 0)
            field.GetValue(value);
        const std::lock_guard lock(m_Lock);
        // The count rises only for a field that belongs to a document; the term below is created
        // in both cases.
        if (documentID != NO_DOCUMENT)
            ++m_FieldValues[field.GetIdxFieldName() + "=" + value];
        // Field terms share the map and the id sequence with plain words: after "cat" got 0,
        // "@lang=en" gets 1.
        const auto [at, inserted] =
            m_Words.emplace("@" + field.GetIdxFieldName() + "=" + value, static_cast<std::uint32_t>(m_Words.size()));
        return at->second;
    }

    void AddDocumentsForTerm(const std::string& term, const Tolvan::FileIndexedTerms::Operations& operations,
                             std::uint32_t termID) override
    {
        // Thrown before the store is called, so the failing term's postings never reach it, while
        // terms handled earlier keep theirs.
        if (failOn && term == *failOn)
            throw std::runtime_error("postings failure");
        m_Terms->AddDocumentsForTerm(termID, operations);
    }

    void AddDocumentsForTerm(const std::string& key, const Vorsk::FastVector<std::uint32_t>& documents) override
    {
        std::uint32_t id;
        {
            // The lock covers just the choice of the id and is released before the store is
            // called. A key seen before keeps its id; the third new key gets FIRST_TERM_ID + 2.
            const std::lock_guard lock(m_Lock);
            id = m_Small
                     .emplace(key, Tolvan::FileSmallTerms::FIRST_TERM_ID + static_cast<std::uint32_t>(m_Small.size()))
                     .first->second;
        }
        m_SmallTerms->AddDocuments(id, documents);
    }

    void BeginTransaction() override
    {
        m_Terms->BeginTransaction();
        m_SmallTerms->BeginTransaction();
    }
    void PreCommit(const std::atomic<bool>& stop) override
    {
        m_Terms->PreCommit();
        m_SmallTerms->PreCommit(stop);
        // Written last, so an exception from either store leaves no new map file from this
        // pre-commit.
        ReaderWriteNew(m_Path, Save());
    }
    void Commit(const std::atomic<bool>& stop, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress) override
    {
        // After a restart the maps hold the older committed file, so the promoted one has to be
        // loaded for them to match the stores. Without a ".new" file the maps stay as they are and
        // just the stores commit.
        if (ReaderFileExists(m_Path + ".new")) {
            ReaderPromoteNew(m_Path);
            const std::lock_guard lock(m_Lock);
            Load();
        }
        m_Terms->Commit(stop, progress);
        m_SmallTerms->Commit(stop);
    }
    void Rollback() override
    {
        m_Terms->Rollback();
        m_SmallTerms->Rollback();
        // The pending file must go, or a later Commit would promote the maps of the transaction
        // rolled back.
        std::remove((m_Path + ".new").c_str());
        // Ids given out since the last commit become free again: with 5 committed words, pending
        // ids 5 and 6 vanish and the next new word gets 5.
        Load();
    }
    void ForceQuit() override
    {
        m_Terms->ForceQuit();
        m_SmallTerms->ForceQuit();
    }
    void RecoveryDone() override { m_SmallTerms->RecoveryDone(); }

    // The committed or pending id of a term or small term; false without.
    bool TermID(const std::string& term, std::uint32_t& id) const
    {
        const auto at = m_Words.find(term);
        if (at == m_Words.end())
            return false;
        id = at->second;
        return true;
    }
    bool SmallTermID(const std::string& key, std::uint32_t& id) const
    {
        const auto at = m_Small.find(key);
        if (at == m_Small.end())
            return false;
        id = at->second;
        return true;
    }
    const std::map<std::string, std::uint32_t>& Words() const { return m_Words; }
    const std::map<std::string, std::uint32_t>& FieldValues() const { return m_FieldValues; }

    // A term whose postings raise an error.
    const std::string* failOn = nullptr;

private:
    std::string Save() const
    {
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        // Each map is written as its entry count followed by key and number pairs. Load reads the
        // three in this same order, so a change here must be made there too.
        for (const auto* map : {&m_Words, &m_Small, &m_FieldValues}) {
            stream << static_cast<std::uint32_t>(map->size());
            for (const auto& [key, id] : *map)
                stream << key << id;
        }
        return buffer.Bytes();
    }
    // Takes no lock itself, because Commit calls it with m_Lock held and a std::mutex cannot be
    // locked twice by one thread.
    void Load()
    {
        m_Words.clear();
        m_Small.clear();
        m_FieldValues.clear();
        // The maps are already cleared, so before the first commit the lexicon is simply empty.
        if (!ReaderFileExists(m_Path))
            return;
        Vorsk::ByteStreamBuf buffer(Vorsk::Testing::ReadFile(m_Path));
        Vorsk::BinaryStream stream(buffer);
        for (auto* map : {&m_Words, &m_Small, &m_FieldValues}) {
            std::uint32_t count = 0;
            stream >> count;
            for (std::uint32_t i = 0; i < count; ++i) {
                std::string key;
                std::uint32_t id = 0;
                stream >> key >> id;
                (*map)[key] = id;
            }
        }
    }

    std::string m_Path;
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> m_Terms;
    Vorsk::SmartPtr<Tolvan::FileSmallTerms> m_SmallTerms;
    std::mutex m_Lock;
    // The size doubles as the next free id, so single entries must not be erased: a later term
    // would get an id still in use.
    std::map<std::string, std::uint32_t> m_Words;
    std::map<std::string, std::uint32_t> m_Small;
    // Document fields seen, by "key=value", with their counts.
    std::map<std::string, std::uint32_t> m_FieldValues;
};

// Every store of one slice and the slice's side of the reader. The
// information file holds the count of documents with shingles, the indexed
// documents' section and the word-corrector total.
class ReaderTestSlice : public Tolvan::TransactionReaderSlice {
public:
    explicit ReaderTestSlice(const Tolvan::KeywordIndexEngineInternalConfig& config)
        : m_Config(config), m_InfoPath(config.GetIndexFilesPathAsString() + "/TestSliceInfo")
    {
        documents = new Tolvan::FileIndexedDocuments(config, false);
        collections = new Tolvan::FileCollections(config, false);
        security = new Tolvan::FileSecurity(config, false);
        terms = new Tolvan::FileIndexedTerms(config, false, false);
        smallTerms = new Tolvan::FileSmallTerms(config, false);
        wordCorrector = new Tolvan::WordCorrectorLexicon(config, false);
        rotated = new Tolvan::RotatedLexicon(config, false);
        // Built after the two stores it shares, and before the information file is read.
        lexicon = std::make_unique<ReaderTestLexicon>(config, terms, smallTerms);
        // Must come after the stores are created, since it loads sections into documents and
        // wordCorrector.
        ReadInfoFile();
    }

    // The small-term store is not among the members set here; the reader's calls get to it through
    // the lexicon, which stays owned by this slice.
    Tolvan::FileTransactionsReader::Stores GetStores()
    {
        Tolvan::FileTransactionsReader::Stores stores;
        stores.Documents = documents;
        stores.Collections = collections;
        stores.Security = security;
        stores.Lexicon = lexicon.get();
        stores.Terms = terms;
        stores.WordCorrector = wordCorrector;
        stores.Rotated = rotated;
        return stores;
    }

    void PreCommitFromReader() override
    {
        // The hook runs before anything is written, so if it throws, this call leaves no new
        // pending file.
        if (onPreCommit)
            onPreCommit();
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        // The count comes first, then the documents' section, then the word corrector's;
        // ReadInfoFile depends on this order.
        stream << shingles;
        documents->SaveInfo(buffer);
        wordCorrector->SaveInfo(buffer);
        ReaderWriteNew(m_InfoPath, buffer.Bytes());
    }
    void CommitFromReader() override
    {
        if (onCommit)
            onCommit();
        // Only the file is promoted. Unlike the lexicon's Commit, this does not reload memory;
        // ReadInfoFile is a separate callback.
        ReaderPromoteNew(m_InfoPath);
    }
    void RollbackFromReader() override
    {
        std::remove((m_InfoPath + ".new").c_str());
        // Brings the count back to the committed one: 4 committed and 2 added since gives 6 before
        // the call and 4 after it.
        ReadInfoFile();
    }
    // Counts the calls, so a test can tell whether and how often recovery was reported.
    void RecoveryDoneFromReader() override { ++recoveries; }
    void ReadInfoFile() override
    {
        // No file means nothing was committed yet: the count starts at 0 and neither LoadInfo is
        // called.
        if (!ReaderFileExists(m_InfoPath)) {
            shingles = 0;
            return;
        }
        Vorsk::ByteStreamBuf buffer(Vorsk::Testing::ReadFile(m_InfoPath));
        Vorsk::BinaryStream stream(buffer);
        stream >> shingles;
        documents->LoadInfo(buffer);
        wordCorrector->LoadInfo(buffer);
    }
    void AddDocumentContainingShingle() override
    {
        // Raised before the hook runs, so the hook sees the count with this document included.
        ++shingles;
        if (onShingle)
            onShingle();
    }
    // Expects a document counted earlier; the count is unsigned and would wrap below 0.
    void DeleteDocumentContainingShingle() override { --shingles; }

    Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> documents;
    Vorsk::SmartPtr<Tolvan::FileCollections> collections;
    Vorsk::SmartPtr<Tolvan::FileSecurity> security;
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms> terms;
    Vorsk::SmartPtr<Tolvan::FileSmallTerms> smallTerms;
    Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> wordCorrector;
    Vorsk::SmartPtr<Tolvan::RotatedLexicon> rotated;
    std::unique_ptr<ReaderTestLexicon> lexicon;
    std::uint32_t shingles = 0;
    std::uint32_t recoveries = 0;
    // Hooks of the tests (stop flags raised at chosen moments).
    std::function<void()> onPreCommit;
    // Called before the rename, while the previous information file is still the committed one.
    std::function<void()> onCommit;
    std::function<void()> onShingle;

private:
    // Held by reference, so the configuration must outlive the slice.
    const Tolvan::KeywordIndexEngineInternalConfig& m_Config;
    std::string m_InfoPath;
};

} // namespace ReaderTest
