#pragma once
// One index folder of the `kie` driver: a single slice of the keyword index
// engine in "<folder>/slice", driven through the slice interface as the
// container will drive it, and the driver's own records beside it:
//   "kie.settings"   stemming type, the next container document id and the
//                    collections, one "key=value" a line;
//   "kie.documents"  the address of every indexed file, one a line, so
//                    that indexing a folder again adds only new files.
// Both are rewritten through a ".tmp" file and a rename after each commit,
// so a crash leaves the records of the last commit (at worst a commit whose
// files are re-added by the next run). The driver numbers container
// document ids itself, from 1, and searches as the calling user: its user
// identifier, Everyone, and the corpus's synthetic reader groups.

#include <KeywordIndexCorpus/IndexCorpus.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include <Tolvan/IndexStatistics.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryException.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Kie {

// What a query asks and what it gets.
struct QueryRequest {
    std::u16string Text;
    std::uint32_t First = 0;
    std::uint32_t Count = 10;
    Tolvan::SortCriteria Sort = Tolvan::SORT_BY_RELEVANCE;
    bool Wildcards = true;
};

struct QueryAnswer {
    std::vector<Tolvan::IndexedDocumentWeight> Results;
    std::uint32_t Total = 0;
    double Seconds = 0;
    std::vector<std::u16string> IgnoredWords;
    Tolvan::QueryException Error;
    // The slice's did-you-mean proposal (no corrected word: none).
    Tolvan::KeywordIndexEngineCallInterface::QueryCorrections Corrections;
};

class KieIndex {
public:
    // The stemming type of a new index: none.
    static constexpr std::int32_t DEFAULT_STEMMING = 4;

    // Opens the folder's records (creating the folder when `create`; an
    // index that does not exist otherwise raises std::runtime_error) and
    // builds the slice over "<folder>/slice". `stemming` applies to a new
    // index only; an existing one keeps its own.
    KieIndex(const std::string& folder, bool create, std::int32_t stemming = DEFAULT_STEMMING);
    ~KieIndex();

    KieIndex(const KieIndex&) = delete;
    KieIndex& operator=(const KieIndex&) = delete;

    void Start(bool readOnly);
    void Stop();

    // The word forms of the slice's language, for the corpus loader.
    const KeywordIndexCorpus::WordForms& Forms() const { return *m_Forms; }
    bool Contains(const std::u16string& uri) const { return m_Documents.contains(uri); }
    std::size_t DocumentCount() const { return m_Documents.size(); }

    // Adds the page under the next container id; a collection seen for the
    // first time becomes supported.
    void Add(const KeywordIndexCorpus::CorpusDocument& page);
    // Pre-commits and commits the open transaction, then saves the records.
    void Commit();
    // Waits until the slice has applied every committed transaction.
    void Flush();

    QueryAnswer Query(const QueryRequest& request) const;
    Tolvan::KeywordIndexEngineStatistics Statistics() const;
    Tolvan::KeywordIndexEngine& Slice() { return *m_Slice; }

private:
    void LoadRecords();
    void SaveRecords() const;
    Tolvan::KeywordIndexEngineCallInterface::Identities Caller() const;

    std::string m_Folder;
    std::int32_t m_Stemming = DEFAULT_STEMMING;
    std::uint32_t m_NextDocument = 1;
    std::set<std::uint16_t> m_Collections;
    std::set<std::u16string> m_Documents;
    std::vector<std::u16string> m_NewDocuments;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    std::unique_ptr<Tolvan::KeywordIndexEngine> m_Slice;
    std::unique_ptr<KeywordIndexCorpus::WordForms> m_Forms;
};

} // namespace Kie
