#pragma once
// A small slice index for the query evaluator's tests, fuzzer and
// benchmark, written through the real stores: documents of words drawn from
// a small vocabulary (stop words take positions but are not indexed, as the
// converter leaves them), each with a string field "@title" (its words, then
// the end-of-value marker), a long "@size", a double "@price" and a date
// "@date", put into committed transaction files and applied by the
// transactions reader. The model keeps what each document holds, so a
// brute-force evaluator can answer the same queries.

#include "ConvertedDocumentWriter.h"
#include "SliceStores.h"

#include "../../src/engine/SliceRankingSource.h"

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsReader.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>
#include <KeywordIndexEngine/TermEvaluationSlice.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/IndexStatistics.h>

#include <VorskCore/VorskDateTime.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace EvaluationFixture {

// Indexed words, the stop words among them (never indexed), and a word no
// document holds.
inline const std::vector<std::string>& Vocabulary()
{
    static const std::vector<std::string> words{"cat", "sat", "mat", "dog", "red", "blue", "the", "of", "to"};
    return words;
}
inline bool IsFixtureStopWord(const std::string& word)
{
    return word == "the" || word == "of" || word == "to";
}
inline constexpr const char* MISSING_WORD = "unicorn";

struct ModelDocument {
    std::vector<std::string> Words;  // the text, stop words included
    std::vector<std::string> Title;  // the "@title" value's words
    std::int32_t Size = 0;
    double Price = 0;
    std::int32_t Date = 0;  // seconds since 1970 (UTC)
};

// The slice as the evaluator reads it: the default stop words, no stemmer,
// every field rankable and stemmable but "@hidden" (neither).
class FixtureSlice : public Tolvan::TermEvaluationSlice {
public:
    FixtureSlice() : m_Language(VorskLanguage::Language::NO_STEMMING) {}
    const VorskLanguage::Language& GetLanguage() const override { return m_Language; }
    const VorskLanguage::StopWords& StopWords() const override { return m_StopWords; }
    std::uint32_t GetNumberOfDocuments() const override { return documents; }
    std::uint32_t GetCurrentDocumentID() const override { return current; }
    bool IsCustomFieldRankable(const std::string& field) const override { return field != "@hidden"; }
    bool IsCustomFieldStemmable(const std::string& field) const override { return field != "@hidden"; }

    std::uint32_t documents = 0;
    std::uint32_t current = 0;

private:
    VorskLanguage::Language m_Language;
    VorskLanguage::StopWords m_StopWords;
};

class ReaderSide : public Tolvan::TransactionReaderSlice {
public:
    void PreCommitFromReader() override {}
    void CommitFromReader() override {}
    void RollbackFromReader() override {}
    void RecoveryDoneFromReader() override {}
    void ReadInfoFile() override {}
    void AddDocumentContainingShingle() override {}
    void DeleteDocumentContainingShingle() override {}
};

// The settings of the index in `folder` (made when missing): no security
// lists, wildcards, no word corrector. A base of Index, so that they exist
// before the stores that keep a reference to them and outlive them.
class IndexSettings {
protected:
    explicit IndexSettings(const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        m_Config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
        m_Config.SetDocumentLevelSecurity(false);
        m_Config.SetEnableWildcards(true);
        m_Config.SetEnableWordCorrectorLexicon(false);
    }

    Tolvan::KeywordIndexEngineInternalConfig m_Config{Tolvan::KeywordIndexEngineConfig(1, 2, 3)};
};

// The index of `models` (document i gets slice id i) in `folder`.
class Index : private IndexSettings, public SliceTesting::SliceStores {
public:
    Index(const std::string& folder, const std::vector<ModelDocument>& models)
        : IndexSettings(folder), SliceStores(m_Config), model(models)
    {
        map = new Tolvan::FileDocIdIndexId(m_Config, false);
        map->RecoveryDone();
        m_Port = std::make_unique<Tolvan::SliceLexiconForReader>(lexicon);
        const std::string name = Tolvan::SliceTransactionFiles::FileName(folder, 1);
        {
            Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer(
                new Tolvan::FileTransactionsWriter(m_Config, map, name, m_Statistics, m_StatisticsLock, nullptr));
            for (std::size_t i = 0; i < models.size(); ++i)
                writer->AddDocument(Make(static_cast<std::uint32_t>(i), models[i]),
                                    1000 + static_cast<std::uint32_t>(i));
            writer->PreCommit();
            writer->Commit();
        }
        {
            Vorsk::SmartPtr<Tolvan::FileTransactionsReader> reader(
                new Tolvan::FileTransactionsReader(m_Side, ReaderStores(*m_Port), m_Config, m_Stop, nullptr));
            reader->ApplyTransaction(name, m_Statistics, m_StatisticsLock);
        }
        slice.documents = documents->GetNumberOfDocuments();
        slice.current = map->GetCurrentDocId();
        ranking = Vorsk::RefCount<Tolvan::RankingEngine>(new Tolvan::RankingEngine(
            Tolvan::RankingEngineConfig(), std::make_unique<Tolvan::SliceRankingSource>(documents, lexicon)));
    }

    std::vector<ModelDocument> model;
    FixtureSlice slice;
    Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> map;
    Vorsk::RefCount<Tolvan::RankingEngine> ranking;

private:
    static Vorsk::SmartPtr<const Tolvan::Document> Make(std::uint32_t n, const ModelDocument& model)
    {
        using Tolvan::Testing::ConvertedTerm;
        Tolvan::Testing::ConvertedDocument converted;
        const auto termsOf = [](const std::vector<std::string>& words, bool marker) {
            std::vector<ConvertedTerm> out;
            for (std::uint32_t position = 0; position < words.size(); ++position) {
                if (IsFixtureStopWord(words[position]))
                    continue;
                auto found = std::find_if(out.begin(), out.end(),
                                          [&](const ConvertedTerm& term) { return term.Term == words[position]; });
                if (found == out.end()) {
                    out.push_back({words[position], 0x0001, {}});
                    found = out.end() - 1;
                }
                found->Positions.push_back(position);
            }
            if (marker)
                out.push_back({"!", 0x0001, {static_cast<std::uint32_t>(words.size())}});
            return out;
        };
        converted.Terms = termsOf(model.Words, false);
        constexpr std::uint8_t create = Tolvan::CustomField::STATE_CREATE_CUSTOM_FIELD;
        std::string title;
        for (const std::string& word : model.Title)
            title += (title.empty() ? "" : " ") + word;
        if (!model.Title.empty())
            converted.Fields.push_back(
                {Tolvan::CustomField("title", "title", title, create), termsOf(model.Title, true), {}});
        converted.Fields.push_back({Tolvan::CustomField("size", "size", model.Size, create), {}, {}});
        converted.Fields.push_back({Tolvan::CustomField("price", "price", model.Price, create), {}, {}});
        converted.Fields.push_back(
            {Tolvan::CustomField("date", "date", Vorsk::DateTime(model.Date), std::string(), create), {}, {}});
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        const std::string uri = "file:///evaluation/" + std::to_string(n);
        document->URI(std::u16string(uri.begin(), uri.end()));
        document->Title(u"Document");
        document->SetCollectionID(1);
        document->SetSourceID(1);
        document->OriginalSize(100 + n);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        return document;
    }

    std::unique_ptr<Tolvan::SliceLexiconForReader> m_Port;
    ReaderSide m_Side;
    std::atomic<bool> m_Stop{false};
    Tolvan::KeywordIndexEngineSliceStatistics m_Statistics;
    std::mutex m_StatisticsLock;
};

// `count` documents drawn from the vocabulary with the seed.
inline std::vector<ModelDocument> RandomModel(std::uint32_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const std::vector<std::string>& words = Vocabulary();
    std::vector<ModelDocument> model(count);
    for (ModelDocument& document : model) {
        const std::size_t length = 3 + random() % 14;
        for (std::size_t i = 0; i < length; ++i)
            document.Words.push_back(words[random() % words.size()]);
        const std::size_t titleLength = 1 + random() % 3;
        for (std::size_t i = 0; i < titleLength; ++i)
            document.Title.push_back(words[random() % 6]);
        document.Size = static_cast<std::int32_t>(random() % 40) - 10;
        document.Price = static_cast<double>(random() % 100) / 4;
        document.Date = 1072915200 + static_cast<std::int32_t>(random() % 90) * 43200;  // from 2004/01/01
    }
    return model;
}

} // namespace EvaluationFixture
