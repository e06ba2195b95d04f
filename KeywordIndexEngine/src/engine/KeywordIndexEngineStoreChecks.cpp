// The checks a slice makes of its own files when it starts: a store file
// emptied, cut short or replaced while the slice was stopped would
// otherwise be taken for a new, empty store (an emptied tree is created
// again, an emptied record file simply holds no records) and the slice
// would answer "no document" where its documents are lost, or hand out
// again ids that its other stores still use. Each check compares what one
// file holds with what another file of the slice says it must hold; a
// file that falls short is named in KIEIndexFileDamaged (message 60), and
// the start fails.
//
// Two moments:
//   - before the stores are opened, when "Index.info" (or its ".new")
//     exists: the slice has been started before, so every tree it always
//     opens was created then and must still be there with a header (an
//     emptied tree would be created again as an empty one by the opening);
//   - once recovery is over (a read-write slice's reader has settled an
//     interrupted transaction, so every store is at the last applied
//     transaction), the counts:
//       Documents.dix  whole 27-byte records; at least as many holding a
//                      document as Index.info counts live documents;
//       Documents.din  long enough for every unit the records name;
//       DocIdIndexId.uri  its next id at or beyond the records of .dix
//                      (else ids still used would be given out again);
//       Terms.tix      whole 35-byte records, one per term id the lexicon
//                      gave out (every id is given with its first postings)
//                      and none beyond (Index.info's counter behind it
//                      would give ids out twice);
//       Lexicon.ltr, Lexicon-Freq.ltr, LexiconCFS.lcf  a record per term
//                      id given out;
//       Collections.cix, .cin  whole 16-byte records; a list with data,
//                      inside the data file, for every collection that
//                      Index.info counts documents in.
// Every comparison is one-sided: it fails only where a file holds less
// than the others prove it held, never on what a store may hold beyond
// (deleted documents, documents added and deleted in one transaction).

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "files/DocumentSetBlocks.h"
#include "files/SliceConfigReadLock.h"

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/TermIndexRecord.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace Tolvan {

namespace SliceStoreChecks {

constexpr const char* INFO = "Index.info";

std::string Number(std::uint64_t value)
{
    return std::to_string(value);
}

[[noreturn]] void Damaged(const std::string& folder, const char* file, const std::string& what)
{
    DocumentSets::ThrowDamaged(folder + "/" + file, what.c_str());
}

// Whether the file is there with something in it; a file that cannot be
// looked at counts as there (opening it reports why).
bool HoldsBytes(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno != ENOENT;
    return status.st_size > 0;
}

} // namespace SliceStoreChecks

void KeywordIndexEngine::CheckTreeFilesBeforeOpen() const
{
    using namespace SliceStoreChecks;
    std::string info;
    std::string fresh;
    InfoPaths(info, fresh);
    if (!HoldsBytes(info) && !HoldsBytes(fresh))
        return;
    const std::string folder =
        m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetIndexFilesPathAsString(); });
    static const char* const TREES[] = {
        Lexicon::NON_FREQUENT_FILE, Lexicon::FREQUENT_FILE,    Lexicon::STRING_VALUES_FILE, Lexicon::DOUBLE_VALUES_FILE,
        Lexicon::LONG_VALUES_FILE,  Lexicon::DATE_VALUES_FILE, FileDocIdIndexId::FILE_NAME,
    };
    for (const char* tree : TREES)
        if (!HoldsBytes(folder + "/" + tree))
            Damaged(folder, tree,
                    "the file is empty or missing, in a slice that was started before (its Index.info exists)");
}

void KeywordIndexEngine::CheckInfoFileMissing() const
{
    using namespace SliceStoreChecks;
    // A slice that never applied a transaction has nothing in these.
    const std::uint64_t records = m_Documents->GetIndexFileSize();
    const std::uint64_t terms = m_Postings->GetIndexFileSize();
    if (records == 0 && terms == 0 && m_TermLexicon->GetStoredTermCount() == 0)
        return;
    const std::string folder =
        m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetIndexFilesPathAsString(); });
    Damaged(folder, INFO,
            "the file is missing while the slice's stores hold " + Number(records / FileIndexedDocuments::RECORD_SIZE) +
                " document records and " + Number(terms / TermIndexRecord::SIZE) + " term records");
}

void KeywordIndexEngine::CheckStoresAgree() const
{
    using namespace SliceStoreChecks;
    const std::string folder =
        m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetIndexFilesPathAsString(); });

    // ---- Stored documents and the document-id map
    std::uint64_t liveDocuments = 0;
    for (const auto& [collection, counters] : m_Documents->GetCommittedCounters())
        liveDocuments += counters.Documents;
    const std::uint64_t indexBytes = m_Documents->GetIndexFileSize();
    if (indexBytes % FileIndexedDocuments::RECORD_SIZE != 0)
        Damaged(folder, "Documents.dix",
                "its " + Number(indexBytes) + " bytes are not a whole number of " +
                    Number(FileIndexedDocuments::RECORD_SIZE) + "-byte document records (the file was cut short)");
    if (m_Documents->GetStoredRecordCount() < liveDocuments)
        Damaged(folder, "Documents.dix",
                "it holds " + Number(m_Documents->GetStoredRecordCount()) + " document records where " + INFO +
                    " counts " + Number(liveDocuments) + " documents");
    const std::uint64_t dataBytes = m_Documents->GetDataFileSize();
    if (m_Documents->GetStoredDataEnd() > dataBytes)
        Damaged(folder, "Documents.din",
                "it holds " + Number(dataBytes) + " bytes where the documents of Documents.dix reach byte " +
                    Number(m_Documents->GetStoredDataEnd()));
    const std::uint64_t records = indexBytes / FileIndexedDocuments::RECORD_SIZE;
    if (m_DocIdIndex->GetCurrentDocId() < records)
        Damaged(folder, FileDocIdIndexId::FILE_NAME,
                "it gives out document ids from " + Number(m_DocIdIndex->GetCurrentDocId()) +
                    " where Documents.dix holds records of " + Number(records) + " ids");

    // ---- Postings and the lexicon
    const std::uint64_t termBytes = m_Postings->GetIndexFileSize();
    if (termBytes % TermIndexRecord::SIZE != 0)
        Damaged(folder, "Terms.tix",
                "its " + Number(termBytes) + " bytes are not a whole number of " + Number(TermIndexRecord::SIZE) +
                    "-byte term records (the file was cut short)");
    const std::uint64_t termRecords = termBytes / TermIndexRecord::SIZE;
    const std::uint64_t termIDs = m_TermLexicon->GetNextTermID();
    if (termRecords < termIDs)
        Damaged(folder, "Terms.tix",
                "it holds " + Number(termRecords) + " term records where the lexicon gave out " + Number(termIDs) +
                    " term ids");
    if (termRecords > termIDs)
        Damaged(folder, INFO,
                "it counts " + Number(termIDs) + " term ids given out where Terms.tix holds " + Number(termRecords) +
                    " term records");
    const std::uint64_t smallIDs = m_TermLexicon->GetNextSmallTermID() >= Lexicon::FIRST_SMALL_TERM_ID
                                       ? m_TermLexicon->GetNextSmallTermID() - Lexicon::FIRST_SMALL_TERM_ID
                                       : 0;
    const std::uint64_t stored = m_TermLexicon->GetStoredTermCount();
    if (stored < termIDs + smallIDs)
        Damaged(folder, Lexicon::NON_FREQUENT_FILE,
                std::string("with ") + Lexicon::FREQUENT_FILE + " and " + Lexicon::STRING_VALUES_FILE + " it holds " +
                    Number(stored) + " terms where " + INFO + " counts " + Number(termIDs + smallIDs) +
                    " term ids given out");

    // ---- Collections
    const std::uint64_t listBytes = m_Collections->GetIndexFileSize();
    if (listBytes % FileDocIDList::RECORD_SIZE != 0)
        Damaged(folder, "Collections.cix",
                "its " + Number(listBytes) + " bytes are not a whole number of " + Number(FileDocIDList::RECORD_SIZE) +
                    "-byte list records (the file was cut short)");
    const std::uint64_t listData = m_Collections->GetDataFileSize();
    for (const auto& [collection, counters] : m_Documents->GetCommittedCounters()) {
        if (counters.Documents == 0)
            continue;
        const FileDocIDList::IndexFileStruct record = m_Collections->GetIndexRecord(collection);
        if (!record.HasData())
            Damaged(folder, "Collections.cix",
                    "it holds no list of collection " + Number(collection) + ", in which " + INFO + " counts " +
                        Number(counters.Documents) + " documents");
        if (record.DataEnd < record.Offset || record.DataEnd > listData)
            Damaged(folder, "Collections.cin",
                    "it holds " + Number(listData) + " bytes where the list of collection " + Number(collection) +
                        " lies up to byte " + Number(record.DataEnd));
    }
}

} // namespace Tolvan
