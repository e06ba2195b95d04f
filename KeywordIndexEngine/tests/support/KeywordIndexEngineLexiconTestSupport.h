#pragma once
// What the slice lexicon's tests share: a lexicon over a scratch folder
// (with real postings and small-term lists when a test needs them), the
// raw records of its files, and postings operations.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include "../../src/files/LexiconValueTrees.h"

#include "VorskTestSupport.h"

#include <VorskBTree/VorskBTreeMap.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace SliceLexiconTesting {

inline const std::atomic<bool> g_NoStop{false};

// The stores a lexicon may index.
struct Stores {
    bool Postings = false;
    bool SmallTerms = false;
    bool Documents = false;
};

class LexiconFolder {
public:
    LexiconFolder()
    {
        m_Config.SetIndexFilesPath(std::u16string(m_Folder.Path().begin(), m_Folder.Path().end()));
    }

    Tolvan::KeywordIndexEngineInternalConfig& Config() { return m_Config; }
    // Caches of `kib` for the six trees (the default keeps one page).
    void SetCaches(std::uint32_t kib)
    {
        m_Config.SetLexiconNonFreqCacheSize(kib);
        m_Config.SetLexiconFreqCacheSize(kib);
        m_Config.SetLexiconStringCFCacheSize(kib);
        m_Config.SetLexiconDoubleCFCacheSize(kib);
        m_Config.SetLexiconLongCFCacheSize(kib);
        m_Config.SetLexiconDateCFCacheSize(kib);
    }
    const std::string& Path() const { return m_Folder.Path(); }
    std::string File(const std::string& name) const { return m_Folder.File(name); }

    Vorsk::SmartPtr<Tolvan::Lexicon> Open(Stores stores = {}, bool readOnly = false)
    {
        Vorsk::SmartPtr<Tolvan::FileIndexedTerms> postings;
        Vorsk::SmartPtr<Tolvan::FileSmallTerms> smallTerms;
        Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> documents;
        if (stores.Postings)
            postings = new Tolvan::FileIndexedTerms(m_Config, readOnly, false);
        if (stores.SmallTerms)
            smallTerms = new Tolvan::FileSmallTerms(m_Config, readOnly);
        if (stores.Documents)
            documents = new Tolvan::FileIndexedDocuments(m_Config, readOnly);
        return new Tolvan::Lexicon(m_Config, postings, smallTerms, documents, readOnly);
    }

private:
    Vorsk::Testing::ScratchDirectory m_Folder;
    Tolvan::KeywordIndexEngineInternalConfig m_Config;
};

// One committed transaction of the lexicon.
template <class Fill>
void CommitLexicon(Tolvan::Lexicon& lexicon, Fill fill)
{
    lexicon.BeginTransaction();
    fill(lexicon);
    lexicon.PreCommit(g_NoStop);
    lexicon.Commit(g_NoStop, nullptr);
}

// The records of one of the lexicon's files (the lexicon closed), as the
// key bytes and value bytes, in stored order.
using RawRecords = std::vector<std::pair<std::string, std::string>>;

template <class Tree>
RawRecords ReadRawRecords(const std::string& path)
{
    const Tree tree(path, false, true, Tolvan::Lexicon::PAGE_SIZE, 1 << 20, true);
    RawRecords records;
    const VorskBTree::BTree::CacheOperation scope(tree);
    for (auto at = tree.Begin().GetPosition(); !at.IsEnd(); ++at) {
        const VorskBTree::Record record = tree.GetRecord(at.GetCurrentPage(), at.GetCurrentRecord());
        records.emplace_back(std::string(reinterpret_cast<const char*>(record.Key), record.KeySize),
                             std::string(reinterpret_cast<const char*>(record.Value), record.ValueSize));
    }
    return records;
}

// Little-endian bytes of a number.
template <class T>
std::string LittleEndian(T value)
{
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// A u16 length and the bytes.
inline std::string Counted(const std::string& text)
{
    return LittleEndian(static_cast<std::uint16_t>(text.size())) + text;
}

// Postings operations for the documents `ids`, without positions.
inline Tolvan::Lexicon::Operations DocumentOperations(const std::vector<std::uint32_t>& ids)
{
    Tolvan::Lexicon::Operations operations;
    for (std::uint32_t id : ids) {
        Tolvan::TransactionTermOperation operation;
        operation.DocumentWord = id;
        operation.Weight = 1;
        operations.push_back(operation);
    }
    return operations;
}

inline std::vector<std::uint32_t> DocumentRange(std::uint32_t first, std::uint32_t count)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < count; ++i)
        ids.push_back(first + i);
    return ids;
}

// The words of Debian's English, French and German word lists, each once,
// in list order; empty without the lists.
inline std::vector<std::string> WordListWords()
{
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    for (const char* list : {"/usr/share/dict/american-english", "/usr/share/dict/french", "/usr/share/dict/ngerman"}) {
        std::ifstream in(list, std::ios::binary);
        std::string word;
        while (std::getline(in, word)) {
            if (!word.empty() && seen.insert(word).second)
                words.push_back(word);
        }
    }
    return words;
}

} // namespace SliceLexiconTesting
