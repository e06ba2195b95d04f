/*
 * Gathers one transaction on the keyword index and makes it durable in two steps. Each added
 * document's record goes to the journal at once, while terms, field terms, presence lists,
 * spelling words, deletions and ranks collect in memory. PreCommit writes these collections behind
 * the records, closes the journal, appends a trailer and renames the file from the WRITING to the
 * PRECOMMITTED suffix; Commit renames it to its final name. The id map takes the same two steps
 * just ahead of each rename, so the suffix found after a crash tells DoRecovery whether both can
 * be finished or must be rolled back.
 */
#include <KeywordIndexEngine/FileTransactionsWriter.h>

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "KIECrashPoints.h"

#include <Tolvan/Document.h>
#include <Tolvan/IndexStatistics.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>

#include <algorithm>
#include <cstring>

namespace Tolvan {

namespace {

using Testing::KIECrashPoint;
using Testing::ReachKIECrashPoint;

std::u16string WriterLogPrefix(const KeywordIndexEngineConfig& config)
{
    return u"[" + config.ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetIDString(); }) + u"] ";
}

std::string WriterFolder(const KeywordIndexEngineConfig& config)
{
    return config.ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetIndexFilesPathAsString(); });
}

} // namespace

// The journal is opened under the WRITING suffix, so that a file left by a crash before the
// pre-commit rename is recognised by DoRecovery and deleted. Document level security is read once
// here, so that all records of the transaction have the same form even if the configuration
// changes meanwhile.
FileTransactionsWriter::FileTransactionsWriter(const KeywordIndexEngineConfig& config,
                                               Vorsk::SmartPtr<FileDocIdIndexId> idMap, const std::string& name,
                                               KeywordIndexEngineSliceStatistics& statistics,
                                               std::mutex& statisticsLock,
                                               Vorsk::SmartPtr<Vorsk::LogCallInterface> log)
    : m_Config(config), m_IdMap(std::move(idMap)), m_Name(name), m_Statistics(statistics),
      m_StatisticsLock(statisticsLock), m_Log(std::move(log)),
      m_Journal(name + SliceTransactionFiles::WRITING, true),
      m_DocumentLevelSecurity(
          config.ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetDocumentLevelSecurity(); }))
{
    m_Journal.Open(false);
}

FileTransactionsWriter::~FileTransactionsWriter() = default;

std::int32_t FileTransactionsWriter::Release() const noexcept
{
    // The count is kept in a local, because the object and its m_RefCount are gone after the
    // delete.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

// ---- Adding -------------------------------------------------------------------

const std::uint8_t* FileTransactionsWriter::StorePositionCode(const char* code, std::uint32_t size)
{
    // An operation without positions gets a null pointer and takes no room in a block.
    if (size == 0)
        return nullptr;
    // Codes are packed one behind another, and a code is never split: when it does not fit into
    // the rest of the block, a new block is begun and the rest stays unused. A block is not
    // resized once allocated, so the pointers handed out stay valid until FreeMemory, even when
    // the vector that owns the blocks reallocates.
    if (POSITION_BLOCK_SIZE - m_PositionBlockUsed < size) {
        m_PositionBlocks.push_back(std::make_unique<std::uint8_t[]>(POSITION_BLOCK_SIZE));
        m_PositionBlockUsed = 0;
    }
    std::uint8_t* place = m_PositionBlocks.back().get() + m_PositionBlockUsed;
    std::memcpy(place, code, size);
    m_PositionBlockUsed += size;
    return place;
}

// Turns a prepared operation into one of this transaction. The id is ORed into the document word,
// which keeps the word's other bits but expects its id bits to be zero. The position code is
// copied into the writer's own blocks, because the operation is written only in PreCommit, when
// the prepared document may be gone.
TransactionTermOperation FileTransactionsWriter::MergedOperation(const PreparedDocument& prepared,
                                                                 const PreparedDocument::Term& term,
                                                                 std::uint32_t inSliceID)
{
    TransactionTermOperation operation = term.Operation;
    operation.DocumentWord |= inSliceID & TransactionTermOperation::DOC_ID_MASK;
    operation.Positions = StorePositionCode(prepared.PositionCodes.data() + term.CodeOffset, operation.PositionsLength);
    return operation;
}

// Appends the document's operations to the lists of the whole transaction. Counters and byte sums
// must move together with the lists, because PreCommit writes them ahead of the lists: an
// operation with 7 bytes of position code adds 1 to the count and 7 to the sum.
void FileTransactionsWriter::MergeDocument(const PreparedDocument& prepared, std::uint32_t inSliceID)
{
    for (const PreparedDocument::Term& term : prepared.TextTerms) {
        const TransactionTermOperation operation = MergedOperation(prepared, term, inSliceID);
        m_Terms[term.Text].push_back(operation);
        ++m_TermOperationCount;
        m_TermCodeBytes += operation.PositionsLength;
    }
    for (const auto& [key, terms] : prepared.FieldTerms) {
        TermOperations& field = m_FieldTerms[key];
        for (const PreparedDocument::Term& term : terms) {
            const TransactionTermOperation operation = MergedOperation(prepared, term, inSliceID);
            field[term.Text].push_back(operation);
            ++m_FieldOperationCount;
            m_FieldCodeBytes += operation.PositionsLength;
        }
    }
    for (const std::string& key : prepared.PresenceKeys)
        m_PresenceLists[key].push_back(inSliceID);
    // Counts add up over the documents: a word with 2 in one document and 3 in the next is written
    // once, with 5.
    for (const auto& [word, count] : prepared.SpellingWords)
        m_SpellingWords[word] += count;
}

// A document without preprocessed data is turned away before an id is taken from the map.
std::uint32_t FileTransactionsWriter::AddDocument(Vorsk::SmartPtr<const Document> document, std::uint32_t documentID)
{
    if (document->PreProcessedData().Size() == 0)
        return NOT_ADDED;
    // Everything is read before anything of the transaction changes, so
    // that a damaged stream leaves no trace.
    return AddDocument(*document, documentID, *PreparedDocument::Read(*document));
}

std::uint32_t FileTransactionsWriter::AddDocument(const Document& document, std::uint32_t documentID,
                                                  const PreparedDocument& prepared)
{
    const std::uint16_t collection = document.GetCollectionID();
    // Held for the whole add: the collection's statistics are read here and written back at the
    // end, and a change made in between under the same lock would otherwise be lost.
    const std::lock_guard lock(m_StatisticsLock);
    KeywordIndexEngineCollectionStatistics statistics;
    if (!m_Statistics.GetCollectionStats(collection, statistics))
        statistics = KeywordIndexEngineCollectionStatistics();
    // From here on the id within the slice stands for the document, in its record, its term
    // operations and the trailer.
    const std::uint32_t inSliceID = m_IdMap->AddDocument(documentID);

    SliceTransactionLayout::DocumentRecord record;
    record.DocumentID = inSliceID;
    record.HasShingles = prepared.HasShingles;
    record.CollectionID = collection;
    record.OriginalSize = document.IsReference() ? 0 : document.OriginalSize();
    record.Weight = prepared.Weight;
    record.StoredDocument = prepared.StoredDocument;
    record.WordBlock = prepared.WordBlock;
    record.CustomFields = prepared.KeptFields;
    if (m_DocumentLevelSecurity)
        record.Access = document.DocumentSecurity();
    // The record is written before the terms and counters change, so a failing write leaves those
    // as they were.
    SliceTransactionLayout::WriteDocument(m_Journal.GetStream(), record, m_DocumentLevelSecurity);

    MergeDocument(prepared, inSliceID);
    ++m_DocumentsAdded;
    // Lets DeleteDocuments tell a document of this transaction from one that was there before.
    m_AddedIDs.insert(inSliceID);
    ++m_CollectionCounts[collection].Added;
    ++statistics.PendingDocumentsToAdd;
    m_Statistics.SetCollectionStats(collection, statistics);
    return inSliceID;
}

// ---- Deleting and re-ranking ----------------------------------------------------

void FileTransactionsWriter::DeleteDocuments(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& documents)
{
    std::vector<std::pair<std::uint32_t, std::uint16_t>> found;
    // Only pairs the id map reports in `found` count as deletions. Their ids are ids within the
    // slice, since they are compared with m_AddedIDs below.
    m_IdMap->DeleteDocuments(documents, found);
    m_Deletions.insert(m_Deletions.end(), found.begin(), found.end());

    const std::lock_guard lock(m_StatisticsLock);
    std::map<std::uint16_t, KeywordIndexEngineCollectionStatistics> changed;
    for (const auto& [id, collection] : found) {
        // The statistics of a collection are fetched at its first deletion, changed in this local
        // map and stored once after the loop.
        auto place = changed.find(collection);
        if (place == changed.end()) {
            place = changed.emplace(collection, KeywordIndexEngineCollectionStatistics()).first;
            m_Statistics.GetCollectionStats(collection, place->second);
        }
        // Deleting a document added by this same transaction takes the add back instead of
        // counting as a deletion: after 3 adds and the deletion of one of them, Added is 2 and
        // Deleted is 0. Its record is already in the journal, so the id is remembered; PreCommit
        // strips its term operations and the trailer lists it as skipped.
        if (m_AddedIDs.contains(id)) {
            --place->second.PendingDocumentsToAdd;
            --m_CollectionCounts[collection].Added;
            m_AddedThenDeletedIDs.insert(id);
        } else {
            ++place->second.PendingDocumentsToDelete;
            ++m_CollectionCounts[collection].Deleted;
        }
    }
    for (const auto& [collection, statistics] : changed)
        m_Statistics.SetCollectionStats(collection, statistics);
}

void FileTransactionsWriter::UpdateDocumentsRank(const Vorsk::FastVector<RankChange>& ranks)
{
    std::vector<RankChange> translated;
    translated.reserve(ranks.size());
    for (const RankChange& rank : ranks) {
        // Ranks for documents the id map does not know are dropped.
        const std::uint32_t id = m_IdMap->GetDocId(rank.DocumentID);
        if (id != FileDocIdIndexId::NO_DOCUMENT)
            translated.push_back({id, rank.Rank});
    }
    // By id, the later of two ranks of one id kept.
    std::stable_sort(translated.begin(), translated.end(),
                     [](const RankChange& a, const RankChange& b) { return a.DocumentID < b.DocumentID; });
    std::vector<RankChange> unique;
    // The stable sort leaves equal ids side by side in the order given, so overwriting the last
    // entry keeps the later rank: (7,1), (3,5), (7,2) becomes (3,5), (7,2).
    for (const RankChange& rank : translated) {
        if (!unique.empty() && unique.back().DocumentID == rank.DocumentID)
            unique.back() = rank;
        else
            unique.push_back(rank);
    }
    // A sorted union with the pending ranks, the new rank winning.
    std::vector<RankChange> merged;
    merged.reserve(unique.size() + m_RankChanges.size());
    // Both sides are sorted by id without duplicates, and so is the result, which keeps
    // m_RankChanges fit for the next call. Pending (3,5), (7,2) and new (7,9), (8,1) give (3,5),
    // (7,9), (8,1).
    auto fresh = unique.begin();
    auto pending = m_RankChanges.begin();
    while (fresh != unique.end() && pending != m_RankChanges.end()) {
        if (fresh->DocumentID < pending->DocumentID) {
            merged.push_back(*fresh++);
        } else if (pending->DocumentID < fresh->DocumentID) {
            merged.push_back(*pending++);
        } else {
            merged.push_back(*fresh++);
            ++pending;
        }
    }
    merged.insert(merged.end(), fresh, unique.end());
    merged.insert(merged.end(), pending, m_RankChanges.end());
    m_RankChanges = std::move(merged);
}

// ---- Pre-commit and commit ----------------------------------------------------------

void FileTransactionsWriter::UpdateTermOperations(TermOperations& terms, std::uint32_t& operations,
                                                  std::uint32_t& codeBytes)
{
    // Removes the operations of documents both added and deleted in this transaction, and the
    // terms left without any. The totals are lowered inside the predicate, which works because
    // std::remove_if calls it exactly once per element. Erasing a term yields the next iterator,
    // so the loop goes on from a valid place.
    for (auto term = terms.begin(); term != terms.end();) {
        std::vector<TransactionTermOperation>& list = term->second;
        const auto kept = std::remove_if(list.begin(), list.end(), [&](const TransactionTermOperation& operation) {
            if (!m_AddedThenDeletedIDs.contains(operation.GetDocID()))
                return false;
            --operations;
            codeBytes -= operation.PositionsLength;
            return true;
        });
        list.erase(kept, list.end());
        term = list.empty() ? terms.erase(term) : std::next(term);
    }
}

// Does for the presence lists what UpdateTermOperations does for terms. There are no totals to
// lower, as WriteSmallTerms takes its counts from the lists themselves.
void FileTransactionsWriter::UpdateSmallTerms()
{
    for (auto list = m_PresenceLists.begin(); list != m_PresenceLists.end();) {
        std::vector<std::uint32_t>& ids = list->second;
        ids.erase(std::remove_if(ids.begin(), ids.end(),
                                 [&](std::uint32_t id) { return m_AddedThenDeletedIDs.contains(id); }),
                  ids.end());
        list = ids.empty() ? m_PresenceLists.erase(list) : std::next(list);
    }
}

void FileTransactionsWriter::WriteTermsOperations(Vorsk::BinaryStream& stream, const TermOperations& terms)
{
    // In ascending order of the terms' bytes (std::string compares them as
    // unsigned values), a term before any longer term it begins.
    std::vector<std::pair<const std::string*, const std::vector<TransactionTermOperation>*>> sorted;
    // Pointers to the map's entries are sorted instead of copies, so `terms` must not change until
    // the last operation has been passed on.
    sorted.reserve(terms.size());
    for (const auto& [term, operations] : terms)
        sorted.emplace_back(&term, &operations);
    SliceTransactionLayout::SortInTermListOrder(sorted);
    SliceTransactionLayout::TermListBuffer buffer(stream);
    buffer.Count(sorted.size());
    for (const auto& [term, operations] : sorted) {
        buffer.Term(*term, operations->size());
        for (const TransactionTermOperation& operation : *operations)
            buffer.Operation(operation);
    }
    buffer.Finish();
}

// The totals cover all fields together and are written once, ahead of the number of fields; then
// each key is followed by its own term list. Operations of skipped documents and emptied fields
// must be gone by now, or the numbers in front would not match what follows.
void FileTransactionsWriter::WriteCustomFields(Vorsk::BinaryStream& stream)
{
    stream << m_FieldOperationCount << m_FieldCodeBytes << static_cast<std::uint32_t>(m_FieldTerms.size());
    for (const auto& [key, terms] : m_FieldTerms) {
        stream << key;
        WriteTermsOperations(stream, terms);
    }
    m_FieldTerms.clear();
}

void FileTransactionsWriter::WriteSmallTerms(Vorsk::BinaryStream& stream)
{
    stream << static_cast<std::uint32_t>(m_PresenceLists.size());
    for (const auto& [key, ids] : m_PresenceLists) {
        stream << key << static_cast<std::uint32_t>(ids.size());
        for (std::uint32_t id : ids)
            stream << id;
    }
    m_PresenceLists.clear();
}

void FileTransactionsWriter::WriteWordCorrectorWords(Vorsk::BinaryStream& stream)
{
    stream << static_cast<std::uint32_t>(m_SpellingWords.size());
    for (const auto& [word, count] : m_SpellingWords)
        stream << word << count;
    m_SpellingWords.clear();
}

// Needs the journal closed, since it opens the same file again and writes the trailer directly
// behind the body, not through the journal's stream. The ids of documents added and deleted again
// go in as skipped, because their records are still in the body.
void FileTransactionsWriter::AppendTrailer()
{
    SliceTransactionLayout::Trailer trailer;
    for (const auto& [collection, counts] : m_CollectionCounts)
        trailer.Collections[collection] = {counts.Added, counts.Deleted};
    trailer.SkippedIDs.assign(m_AddedThenDeletedIDs.begin(), m_AddedThenDeletedIDs.end());
    const std::string bytes = SliceTransactionLayout::EncodeTrailer(trailer);
    VorskFile::CFileGrowT<unsigned int>& file = m_Journal.GetTransactionFile();
    file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    file.Seek(0, VorskFile::CFileBase::FROM_END, VorskFile::CFileBase::FORWARD);
    file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1);
    // Closing cuts the file to its end and writes it to the disk: the
    // ".trc" name never stands for a file that is not whole.
    file.Close();
    // PreCommit filters terms and deletions by these sets, so they can be emptied only here, after
    // their last use.
    m_AddedIDs.clear();
    m_AddedThenDeletedIDs.clear();
}

// The operations point into the position blocks, so this may run only when no operation is left to
// be written.
void FileTransactionsWriter::FreeMemory()
{
    m_Terms.clear();
    m_FieldTerms.clear();
    m_PresenceLists.clear();
    m_SpellingWords.clear();
    m_PositionBlocks.clear();
    // With no block left, the current one is marked as full; the next StorePositionCode then
    // allocates a block before it asks for the last one.
    m_PositionBlockUsed = POSITION_BLOCK_SIZE;
}

// Writes the body in a fixed order: end of documents, terms, field terms, presence lists, spelling
// words, ranks, deletions. The steps that make it durable follow, with a crash point after each
// state that recovery may meet.
void FileTransactionsWriter::PreCommit()
{
    // Kept for the message in Commit, as m_Deletions is emptied below. Repeated deletions and
    // those of documents added here are still counted.
    m_DeletionsLogged = static_cast<std::uint32_t>(m_Deletions.size());
    // With nothing to write, no file is renamed, and Commit returns early when it finds none.
    // Documents added and deleted again still count in m_DocumentsAdded, so such a transaction
    // does write its file.
    if (m_DocumentsAdded == 0 && m_Deletions.empty() && m_RankChanges.empty()) {
        m_Journal.Clear();
        FreeMemory();
        return;
    }
    Vorsk::BinaryStream& stream = m_Journal.GetStream();
    SliceTransactionLayout::WriteEndOfDocuments(stream);
    // Has to come before the totals are written, because the stripping lowers them.
    if (!m_AddedThenDeletedIDs.empty()) {
        UpdateTermOperations(m_Terms, m_TermOperationCount, m_TermCodeBytes);
        for (auto field = m_FieldTerms.begin(); field != m_FieldTerms.end();) {
            UpdateTermOperations(field->second, m_FieldOperationCount, m_FieldCodeBytes);
            field = field->second.empty() ? m_FieldTerms.erase(field) : std::next(field);
        }
        UpdateSmallTerms();
    }
    stream << m_TermOperationCount << m_TermCodeBytes;
    WriteTermsOperations(stream, m_Terms);
    m_Terms.clear();
    WriteCustomFields(stream);
    WriteSmallTerms(stream);
    WriteWordCorrectorWords(stream);
    FreeMemory();

    stream << static_cast<std::uint32_t>(m_RankChanges.size());
    for (const RankChange& rank : m_RankChanges)
        stream << rank.DocumentID << rank.Rank;
    m_RankChanges.clear();

    // std::unique drops only neighbours, hence the sort. Deletions of documents added here go too,
    // as the trailer names those ids: with 2 added in this transaction, (5,1), (2,1), (5,1)
    // shrinks to (5,1).
    std::sort(m_Deletions.begin(), m_Deletions.end());
    m_Deletions.erase(std::unique(m_Deletions.begin(), m_Deletions.end()), m_Deletions.end());
    std::erase_if(m_Deletions, [&](const auto& deletion) { return m_AddedThenDeletedIDs.contains(deletion.first); });
    stream << static_cast<std::uint32_t>(m_Deletions.size());
    // The 16-bit zero behind each collection is part of the entry, and a reader has to take it in
    // as well.
    for (const auto& [id, collection] : m_Deletions)
        stream << id << collection << std::uint16_t{0};
    m_Deletions.clear();
    ReachKIECrashPoint(KIECrashPoint::WRITER_BODY_WRITTEN);

    // The map goes first: once the PRECOMMITTED name exists, recovery may commit the map and needs
    // its prepared state. After a crash before the rename only the WRITING file is found, and the
    // map is rolled back.
    m_IdMap->PreCommit();
    ReachKIECrashPoint(KIECrashPoint::WRITER_MAP_PRECOMMITTED);
    m_Journal.Close();
    ReachKIECrashPoint(KIECrashPoint::WRITER_JOURNAL_CLOSED);
    AppendTrailer();
    ReachKIECrashPoint(KIECrashPoint::WRITER_TRAILER_WRITTEN);
    SliceTransactionFiles::Rename(m_Name + SliceTransactionFiles::WRITING,
                                  m_Name + SliceTransactionFiles::PRECOMMITTED);
    ReachKIECrashPoint(KIECrashPoint::WRITER_PRECOMMIT_RENAMED);
}

void FileTransactionsWriter::Commit()
{
    const std::string precommitted = m_Name + SliceTransactionFiles::PRECOMMITTED;
    if (!VorskFile::PathT<char>(precommitted).IsFile())
        return;
    // The map is committed while the file still has its PRECOMMITTED name, so after a crash in
    // between DoRecovery can commit the map again and do the rename. The other way round, a crash
    // would leave a finished file without the suffix, and recovery would roll the map back.
    m_IdMap->Commit();
    ReachKIECrashPoint(KIECrashPoint::WRITER_MAP_COMMITTED);
    SliceTransactionFiles::Rename(precommitted, m_Name);
    ReachKIECrashPoint(KIECrashPoint::WRITER_COMMIT_RENAMED);
    if (m_Log) {
        // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
        // kept.
        const std::string fileName = m_Name.substr(m_Name.find_last_of('/') + 1);
        m_Log->AddEntry(WriterLogPrefix(m_Config) +
                            KIE_MESSAGE(KIEMessages::TRANSACTION_WRITTEN, fileName,
                                        static_cast<std::int32_t>(m_DocumentsAdded),
                                        static_cast<std::int32_t>(m_DeletionsLogged))
                                ->GetMsg(false),
                        Vorsk::LogEntryCallInterface::NORMAL);
    }
    // Reading and raising the number of pending transactions must be one step under the lock.
    const std::lock_guard lock(m_StatisticsLock);
    m_Statistics.SetPendingTransactions(m_Statistics.GetPendingTransactions() + 1);
}

// ---- Recovery ---------------------------------------------------------------------

bool FileTransactionsWriter::CheckForRecovery(const KeywordIndexEngineConfig& config)
{
    // Only PRECOMMITTED files leave a choice between commit and rollback; DoRecovery deletes
    // WRITING files in either case.
    return !SliceTransactionFiles::List(WriterFolder(config), SliceTransactionFiles::PRECOMMITTED).empty();
}

// Brings the id map and the files of the folder back into step after a crash. Files still being
// written are deleted whatever commitPending says, since their body or trailer may be incomplete.
// A pre-committed file is finished if commitPending is set, and otherwise deleted with the map
// rolled back.
void FileTransactionsWriter::DoRecovery(const KeywordIndexEngineConfig& config,
                                        Vorsk::SmartPtr<FileDocIdIndexId> idMap, bool commitPending,
                                        Vorsk::SmartPtr<Vorsk::LogCallInterface> log)
{
    const std::string folder = WriterFolder(config);
    const std::vector<std::string> writing = SliceTransactionFiles::List(folder, SliceTransactionFiles::WRITING);
    for (const std::string& file : writing)
        VorskFile::PathT<char>(file).Delete(false);
    // The files share one folder, so a single sync covers all the deletions.
    if (!writing.empty())
        VorskFile::SyncFolderOf(writing.front());
    ReachKIECrashPoint(KIECrashPoint::RECOVERY_TEMPORARY_DELETED);

    const std::vector<std::string> precommitted =
        SliceTransactionFiles::List(folder, SliceTransactionFiles::PRECOMMITTED);
    const auto openEntry = [&](std::int32_t message) {
        Vorsk::SmartPtr<Vorsk::LogEntry> entry;
        if (log) {
            entry = new Vorsk::LogEntry(log, WriterLogPrefix(config) + KIE_MESSAGE(message)->GetMsg(false),
                                        Vorsk::LogEntryCallInterface::NORMAL);
            entry->SetProgress(0.2);
        }
        return entry;
    };
    const auto closeEntry = [](const Vorsk::SmartPtr<Vorsk::LogEntry>& entry) {
        if (entry) {
            entry->SetProgress(0.8);
            entry->Close();
        }
    };
    if (!precommitted.empty() && commitPending) {
        const auto entry = openEntry(KIEMessages::WRITER_RECOVERY);
        // The same order as in Commit: after another crash here the PRECOMMITTED name is still
        // there, and recovery can be repeated.
        idMap->Commit();
        ReachKIECrashPoint(KIECrashPoint::RECOVERY_MAP_RESOLVED);
        const std::string& file = precommitted.front();
        SliceTransactionFiles::Rename(file, file.substr(0, file.size() - std::strlen(SliceTransactionFiles::PRECOMMITTED)));
        ReachKIECrashPoint(KIECrashPoint::RECOVERY_FILES_RESOLVED);
        closeEntry(entry);
    } else {
        Vorsk::SmartPtr<Vorsk::LogEntry> entry;
        // The map is rolled back even when no file was left over, but then no log entry is opened,
        // and closeEntry passes over the null pointer.
        if (!writing.empty() || !precommitted.empty())
            entry = openEntry(KIEMessages::WRITER_ROLLBACK);
        // The files are deleted only after the map is rolled back, so a crash in between leaves
        // them for CheckForRecovery to report again.
        idMap->Rollback();
        ReachKIECrashPoint(KIECrashPoint::RECOVERY_MAP_RESOLVED);
        for (const std::string& file : precommitted)
            VorskFile::PathT<char>(file).Delete(false);
        if (!precommitted.empty())
            VorskFile::SyncFolderOf(precommitted.front());
        ReachKIECrashPoint(KIECrashPoint::RECOVERY_FILES_RESOLVED);
        closeEntry(entry);
    }
    idMap->RecoveryDone();
}

} // namespace Tolvan
