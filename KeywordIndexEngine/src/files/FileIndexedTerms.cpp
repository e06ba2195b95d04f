/*
 * Stores, for each term id, the documents that contain the term, with their weights and word
 * positions. A fixed-size record per term sits in an index file; short lists live in that record,
 * longer ones in an info file, and position blocks in one of several position files picked by term
 * id. In journalled mode a transaction runs BeginTransaction, AddDocumentsForTerm per term,
 * PreCommit, then Commit, which replays the journal into the files; direct mode writes them
 * without a journal. Records being changed sit in a memory window that readers, which go to the
 * files, do not see.
 */
#include <KeywordIndexEngine/FileIndexedTerms.h>

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/TermPositionFile.h>
#include <KeywordIndexEngine/TermsInfoFile.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskLogCallInterface.h>

#include "IndexFileHelpers.h"
#include "KIECrashPoints.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Tolvan {

using Testing::KIECrashPoint;
using Testing::ReachKIECrashPoint;
using VorskThread::CriticalSectionLock;

namespace {

// The index file has no header: the record of term n starts at byte n * TERM_RECORD, so the file
// size divided by TERM_RECORD is the number of records.
constexpr std::uint32_t TERM_RECORD = TermIndexRecord::SIZE;
// More documents than 24-bit ids can name is damage.
constexpr std::uint32_t MAX_TERM_DOCUMENTS = DocIDWeightStruct::MAX_DOC_ID + 1;

[[noreturn]] void ThrowDamagedTerm()
{
    throw VorskCompression::CompressionCorruptedStreamException();
}

} // namespace

// The files share the base path and differ by suffix: .tix for the records, .tin for long lists,
// .0.tps and up for positions, .ttr for the journal. The grow size is raised to at least one
// record.
FileIndexedTerms::FileIndexedTerms(const KeywordIndexEngineConfig& config, bool readOnly, bool directWrite)
    : m_BasePath(config.GetIndexFilesPathAsString() + "/Terms"), m_Config(config), m_ReadOnly(readOnly),
      m_DirectWrite(directWrite),
      m_Index(m_BasePath + ".tix", std::max<std::uint32_t>(config.GetTermsIndexGrowSize(), TERM_RECORD),
              readOnly && directWrite ? VorskFile::CFileBase::SEQUENTIAL : VorskFile::CFileBase::RANDOM, true),
      m_Journal(std::make_unique<KIETransaction>(m_BasePath + ".ttr", true)), m_Window(WINDOW_RECORDS)
{
    OpenFiles(readOnly);
}

FileIndexedTerms::~FileIndexedTerms() = default;

void FileIndexedTerms::OpenFiles(bool readOnly)
{
    Detail::OpenIndexFile(m_Index, readOnly);
    for (std::uint32_t n = 0; n < POSITION_FILES; ++n)
        m_Positions[n] = std::make_unique<TermPositionFile>(m_BasePath + "." + std::to_string(n) + ".tps", n,
                                                            m_Config.GetTermsPositionsGrowSize(), readOnly,
                                                            m_DirectWrite);
    m_Info = std::make_unique<TermsInfoFile>(m_BasePath + ".tin", m_Config.GetTermsInfoGrowSize(), readOnly,
                                             m_DirectWrite);
}

// Null in direct mode. The position and info files are handed this pointer, and SaveIndexStruct
// must not dereference it before checking m_DirectWrite.
Vorsk::BinaryStream* FileIndexedTerms::Stream()
{
    return m_DirectWrite ? nullptr : &m_Journal->GetStream();
}

// Forgets the window without writing it. Records changed since the last SaveIndexStruct are lost,
// so call that first when they matter.
void FileIndexedTerms::ClearWindow()
{
    m_WindowStart = m_WindowEnd = m_LastSaved = m_WindowLimit = 0;
    m_WindowLoaded = false;
}

// ---- Transactions ------------------------------------------------------------

void FileIndexedTerms::BeginTransaction()
{
    // The journal header is written in a fixed order: index size, then the info file's part, then
    // the position files by number. Commit reads it back in the same order, so change both
    // together.
    m_Staging = {};
    m_WrittenRecords = 0;
    m_Journal->Open(false);
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        stream << m_Index.Size();
    }
    ClearWindow();
    m_Info->BeginTransaction(stream);
    for (auto& file : m_Positions)
        file->BeginTransaction(stream);
}

// Keeps a pointer, not a copy: the vector must stay alive and unchanged in size until Commit or
// Rollback drops the pointer. The first set bit is remembered so that lower ids, or a vector with
// nothing deleted, skip the bit test.
void FileIndexedTerms::SetDeletedDocumentsVector(const Vorsk::BitVector& deleted)
{
    m_Deleted = &deleted;
    m_FirstDeleted = deleted.findFirstSetBit(deleted.begin(), deleted.end()).Pos();
}

// Turns the operations into two parallel lists, entries and references, and hands them to
// SaveTermInfo through the members. A reference is the positions themselves, an offset in the
// position file, or NO_POSITIONS. The operations should follow the documents already stored in
// ascending id order, since the new entries go behind the old ones and lookups search by id.
bool FileIndexedTerms::AddDocumentsForTerm(std::uint32_t termID, const Operations& operations)
{
    m_NewEntries.clear();
    m_NewReferences.clear();
    m_Staging.clear();
    bool blocks = false;
    for (const TransactionTermOperation& operation : operations) {
        DocIDWeightStruct entry;
        entry.DocID = operation.DocumentWord & DocIDWeightStruct::MAX_DOC_ID;
        // The document word holds the id in its low 24 bits and flags in the top 8. Flag bit 0 is
        // cleared here because it is set below from the actual length: 0x03000005 gives id 5 and
        // flags 2.
        entry.Flags = static_cast<std::uint8_t>((operation.DocumentWord >> 24) & ~1u);
        entry.Weight = operation.Weight;
        std::uint32_t reference = TermPositionFile::NO_POSITIONS;
        const std::uint16_t length = operation.PositionsLength;
        // Up to four bytes of positions fit in the reference itself, marked by flag bit 0. It is
        // zeroed first, so that a shorter length leaves no stray bytes.
        if (length >= 1 && length <= 4) {
            entry.Flags = static_cast<std::uint8_t>(entry.Flags | 1);
            reference = 0;
            std::memcpy(&reference, operation.Positions, length);
        } else if (length >= 5) {
            // Longer positions are staged as a two-byte length, low byte first, followed by the
            // data. For now the reference is the offset within the staging buffer.
            reference = static_cast<std::uint32_t>(m_Staging.size());
            m_Staging.push_back(static_cast<std::uint8_t>(length & 0xFF));
            m_Staging.push_back(static_cast<std::uint8_t>(length >> 8));
            m_Staging.insert(m_Staging.end(), operation.Positions, operation.Positions + length);
            blocks = true;
        }
        m_NewEntries.push_back(entry);
        m_NewReferences.push_back(reference);
    }
    if (blocks) {
        // One append covers the staged blocks of the whole term; the offset it returns then turns
        // staging offsets into file offsets. Blocks of 6 and 10 bytes are staged at 0 and 8;
        // appended at 1000, they get references 1000 and 1008. Inline positions and NO_POSITIONS
        // are not offsets and must stay as they are.
        const std::uint32_t offset = m_Positions[termID % POSITION_FILES]->AppendBlocks(
            m_Staging.data(), static_cast<std::uint32_t>(m_Staging.size()), Stream(), m_DirectWrite);
        for (std::size_t i = 0; i < m_NewEntries.size(); ++i)
            if ((m_NewEntries[i].Flags & 1) == 0 && m_NewReferences[i] != TermPositionFile::NO_POSITIONS)
                m_NewReferences[i] += offset;
    }
    m_Staging.clear();
    return SaveTermInfo(termID);
}

// Merges m_NewEntries and m_NewReferences into the term's record in the window, moving the window
// first if the term lies outside it. Returns true when the document count crossed FREQUENT_LIMIT
// in either direction, not when it merely lies above it.
bool FileIndexedTerms::SaveTermInfo(std::uint32_t termID)
{
    // ".tix" is a file of 32-bit offsets.
    if ((std::uint64_t{termID} + 1) * TERM_RECORD > 0xFFFFFFFFu)
        throw KIENoSpaceLeft(KIE_MESSAGE(KIEMessages::NO_SPACE_LEFT));
    if (!m_WindowLoaded || termID >= m_WindowLimit || termID < m_WindowStart) {
        // The old window has to be written out before its buffer is reused.
        SaveIndexStruct();
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        const std::uint32_t records = std::max(m_Index.Size() / TERM_RECORD, m_WrittenRecords);
        // A new id past the records starts the window at the first missing
        // record, so that the file stays dense. Records this transaction
        // wrote count: a window starting below them would write them again
        // empty.
        std::uint32_t start = termID;
        if (termID > records && termID - records < WINDOW_RECORDS)
            start = records;
        m_WindowStart = m_WindowEnd = start;
        // The limit is computed in 64 bits and capped, so that start + WINDOW_RECORDS cannot wrap
        // for ids near the top of the range.
        m_WindowLimit = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{start} + WINDOW_RECORDS,
                                                                            0xFFFFFFFFu));
        // Records can be loaded only from the file, hence its own size here and not the larger
        // count above. In journalled mode the file gets this transaction's records at Commit, so
        // do not come back to a term whose window has already been flushed: its old record would
        // be loaded and the earlier additions lost.
        const std::uint32_t onDisk = m_Index.Size() / TERM_RECORD;
        if (start < onDisk) {
            m_WindowEnd = std::min(onDisk, m_WindowLimit);
            m_Index.Seek(start * TERM_RECORD, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
            m_Index.Read(m_Window.data(), TERM_RECORD, m_WindowEnd - start, true);
        }
        m_WindowLoaded = true;
    }
    // SaveIndexStruct writes up to this id, not up to the end of the loaded window.
    m_LastSaved = std::max(m_LastSaved, termID);
    // Fills the gap up to the term with empty records. With 10 records on file and term 12 added,
    // the window starts at 10, records 10 and 11 are cleared along with 12, and 12 - 10 + 1 = 3
    // records are written later.
    while (termID >= m_WindowEnd)
        m_Window[m_WindowEnd++ - m_WindowStart].Clear();
    TermIndexRecord& record = m_Window[termID - m_WindowStart];
    const std::uint32_t before = record.GetCount();
    SaveInfoInInfoFile(static_cast<std::uint32_t>(m_NewEntries.size()), record);
    const std::uint32_t after = record.GetCount();
    return (before <= FREQUENT_LIMIT) != (after <= FREQUENT_LIMIT);
}

// Moves the new entries into the record, looping until the list is empty. A pass either stores
// entries or pulls stored ones back into the list so that the next pass can place them together.
// newEntries stays at the number the caller added, even when older entries join the list.
void FileIndexedTerms::SaveInfoInInfoFile(std::uint32_t newEntries, TermIndexRecord& record)
{
    Entries& entries = m_NewEntries;
    References& references = m_NewReferences;
    while (!entries.empty()) {
        const std::uint32_t count = record.GetCount();
        // The whole list still fits in the record, so no other file is touched.
        if (count + entries.size() <= TermIndexRecord::MAX_INLINE) {
            for (std::uint32_t i = 0; i < entries.size(); ++i)
                record.SetInline(count + i, entries[i], references[i]);
            record.SetCount(count + static_cast<std::uint32_t>(entries.size()));
            entries.clear();
            references.clear();
            break;
        }
        // The list has outgrown the record. Its inline entries go back in front of the new ones,
        // which keeps the older documents first, and the cleared record starts again from a count
        // of zero.
        if (count >= 1 && count <= TermIndexRecord::MAX_INLINE) {
            Entries front;
            References frontReferences;
            for (std::uint32_t i = 0; i < count; ++i) {
                DocIDWeightStruct entry;
                std::uint32_t reference = 0;
                record.GetInline(i, entry, reference);
                front.push_back(entry);
                frontReferences.push_back(reference);
            }
            Detail::PrependList(entries, front);
            Detail::PrependList(references, frontReferences);
            record.Clear();
        } else {
            // A single new document is parked in the record instead of being written to the info
            // file. From 100 documents the count becomes 101, with the pending entry as the last
            // one.
            if (!record.HasPending() && entries.size() == 1) {
                record.SetPendingEntry(entries[0], references[0]);
                record.SetPending(true);
                record.SetCount(count + 1);
                entries.clear();
                references.clear();
                break;
            }
            // A parked entry is older than the new ones, so it goes in front of them. It leaves
            // the count as well, because it is about to be stored again: 101 with one pending
            // becomes 100, and two entries go to the info file.
            if (record.HasPending()) {
                DocIDWeightStruct entry;
                std::uint32_t reference = 0;
                record.GetPendingEntry(entry, reference);
                entries.insert(entries.begin(), entry);
                references.insert(references.begin(), reference);
                record.SetPending(false);
                record.SetCount(count - 1);
            }
            if (!entries.empty())
                m_Info->SaveDocuments(m_TotalDocuments, newEntries, record, entries, references, Stream());
        }
        // With a record count of zero the list in memory is the term's complete list, which makes
        // this the moment to drop deleted documents. If few remain, the next pass can put them
        // inline; if none remain, the loop ends with an empty record.
        if (m_Deleted != nullptr && !entries.empty() && record.GetCount() == 0 && m_FirstDeleted < m_Deleted->size())
            PurgeDeleted();
    }
}

// Compacts both lists in place and in step, keeping their order, so that entry i still belongs to
// reference i. Ids beyond the end of the vector count as not deleted.
void FileIndexedTerms::PurgeDeleted()
{
    const std::uint32_t size = m_Deleted->size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_NewEntries.size(); ++i) {
        const std::uint32_t id = m_NewEntries[i].DocID;
        if (id >= m_FirstDeleted && id < size && m_Deleted->at(id))
            continue;
        m_NewEntries[kept] = m_NewEntries[i];
        m_NewReferences[kept] = m_NewReferences[i];
        ++kept;
    }
    m_NewEntries.resize(kept);
    m_NewReferences.resize(kept);
}

// Writes the window out and forgets it. Does nothing when no window is loaded, so it can be called
// again without harm.
void FileIndexedTerms::SaveIndexStruct()
{
    if (!m_WindowLoaded)
        return;
    Vorsk::BinaryStream* stream = Stream();
    // Positions and lists go before the index records that refer to them. In the journal this is
    // also the order of replay.
    for (auto& file : m_Positions)
        file->Flush(stream, m_DirectWrite);
    m_Info->Flush(stream);
    if (m_WindowEnd > m_WindowStart) {
        // m_LastSaved is at least m_WindowStart here, because SaveTermInfo raises it right after
        // loading a window. The size check made there also keeps the 32-bit offset from
        // overflowing.
        const std::uint32_t count = m_LastSaved - m_WindowStart + 1;
        const std::uint32_t offset = m_WindowStart * TERM_RECORD;
        m_WrittenRecords = std::max(m_WrittenRecords, m_WindowStart + count);
        if (m_DirectWrite) {
            CriticalSectionLock lock(m_Index.GetCriticalSection());
            m_Index.Seek(offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
            m_Index.Write(m_Window.data(), TERM_RECORD, count);
        } else {
            *stream << OPERATION_INDEX << offset << count;
            stream->Write(m_Window.data(), count * TERM_RECORD);
        }
    }
    ClearWindow();
}

// Ends the writing phase. In direct mode the files are flushed and the work is done; otherwise the
// journal is completed and closed, and the index file stays unchanged until Commit.
void FileIndexedTerms::PreCommit()
{
    SaveIndexStruct();
    if (m_DirectWrite) {
        FlushFiles();
        return;
    }
    ReachKIECrashPoint(KIECrashPoint::TERMS_WINDOW_FLUSHED);
    Vorsk::BinaryStream& stream = m_Journal->GetStream();
    // The end code must come before the info file's closing data: Commit stops its loop at the
    // code and lets m_Info->CommitEnd read on from there.
    stream << OPERATION_END;
    m_Info->PreCommit(stream);
    ReachKIECrashPoint(KIECrashPoint::TERMS_END_WRITTEN);
    m_Journal->Close();
}

void FileIndexedTerms::FlushFiles()
{
    for (auto& file : m_Positions)
        file->CommitEnd();
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    m_Index.Flush();
}

// Replays one run of index records. The offset must lie on a record boundary and the run must end
// within 32 bits, or the journal is rejected before anything is written.
void FileIndexedTerms::SaveTermIndexFromTransaction(Vorsk::BinaryStream& stream)
{
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    stream >> offset >> count;
    if (offset % TERM_RECORD != 0 || std::uint64_t{offset} + std::uint64_t{count} * TERM_RECORD > 0xFFFFFFFFu)
        throw Vorsk::BinaryStreamException();
    // An empty run would make first + count - 1 wrap around in the lock below.
    if (count == 0)
        return;
    const std::uint32_t first = offset / TERM_RECORD;
    // LoadTermFromDisk locks its term in m_Locks too, and both take that lock before the file's
    // critical section. Keep this order, or the two can deadlock.
    ObjectLocker range(m_Locks, first, first + count - 1, true);
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    Detail::CopyIntoFile<unsigned int>(stream, m_Index, offset, count * TERM_RECORD);
}

// Replays a journal completed by PreCommit. Replay starts by setting the files back to their
// recorded sizes, so it can be repeated from the beginning after a cancel or a crash. Without a
// journal file only the scratch lists are emptied.
void FileIndexedTerms::Commit(const std::atomic<bool>& cancel,
                              const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress)
{
    if (m_Journal->Exists()) {
        m_Journal->Open(true);
        Vorsk::BinaryStream& stream = m_Journal->GetStream();
        std::uint32_t indexSize = 0;
        stream >> indexSize;
        {
            CriticalSectionLock lock(m_Index.GetCriticalSection());
            // Cuts off records that an interrupted earlier replay may have appended.
            m_Index.Resize(indexSize);
        }
        m_Info->CommitBegin(stream);
        for (auto& file : m_Positions) {
            std::uint32_t size = 0;
            stream >> size;
            file->CommitBegin(size);
        }
        ReachKIECrashPoint(KIECrashPoint::TERMS_FILES_CUT);
        // Maps the share of the journal read onto the progress that is left: starting at 0.4, half
        // the journal gives 0.4 + 0.5 * 0.6 = 0.7. A report is made after more than 5 percent of
        // further reading.
        const double start = progress ? progress->GetProgress() : 0.0;
        double reported = 0.0;
        bool ended = false;
        while (!ended && !cancel.load(std::memory_order_relaxed)) {
            if (progress) {
                const double read = m_Journal->GetBytesReadPct();
                if (read > reported + 0.05) {
                    progress->SetProgress(start + read * (1.0 - start));
                    reported = read;
                }
            }
            std::uint32_t code = 0;
            stream >> code;
            switch (code) {
            case OPERATION_POSITIONS: {
                std::uint32_t number = 0;
                stream >> number;
                if (number >= POSITION_FILES)
                    throw Vorsk::BinaryStreamException();
                m_Positions[number]->ReplayBlocks(stream);
                break;
            }
            case OPERATION_INDEX:
                SaveTermIndexFromTransaction(stream);
                break;
            case TermsInfoFile::OPERATION_CHUNK:
                m_Info->ReplayChunk(stream);
                break;
            case TermsInfoFile::OPERATION_BLOCK:
                m_Info->ReplayWrite(stream);
                break;
            case OPERATION_END:
                ended = true;
                break;
            default:
                break;
            }
            ReachKIECrashPoint(KIECrashPoint::TERMS_RECORD_REPLAYED);
        }
        // A cancel that arrives after the end code still counts: the journal is then kept for a
        // later Commit.
        if (ended && !cancel.load(std::memory_order_relaxed)) {
            // The journal is deleted last, after the files are flushed. Deleting it earlier would
            // leave nothing to replay if the process stopped in between.
            m_Info->CommitEnd(stream);
            ReachKIECrashPoint(KIECrashPoint::TERMS_LIST_STORED);
            FlushFiles();
            ReachKIECrashPoint(KIECrashPoint::TERMS_FILES_FLUSHED);
            m_Journal->Close();
            m_Journal->Clear();
            ReachKIECrashPoint(KIECrashPoint::TERMS_JOURNAL_DELETED);
        } else {
            m_Journal->Close();
        }
        m_Deleted = nullptr;
        m_TotalDocuments = 0;
    }
    m_NewEntries.clear();
    m_NewReferences.clear();
    m_Staging = {};
}

// In journalled mode the index file has not been changed before Commit, so discarding the journal
// is enough to undo it. The window is left as it is; BeginTransaction clears it.
void FileIndexedTerms::Rollback()
{
    m_Info->Rollback();
    m_NewEntries.clear();
    m_NewReferences.clear();
    m_Staging = {};
    for (auto& file : m_Positions)
        file->ReleaseStaging();
    m_Journal->Clear();
    m_Deleted = nullptr;
    m_TotalDocuments = 0;
    m_WrittenRecords = 0;
}

// Unlike Rollback, this leaves the journal and the position files' staging alone.
void FileIndexedTerms::ForceQuit()
{
    m_Info->Rollback();
}

// ---- Reading -----------------------------------------------------------------

void FileIndexedTerms::LoadTermFromDisk(const TermIndexRecord& record, Entries& entries, References* references)
{
    // The count comes from disk, so it is checked before the lists are resized to it; a damaged
    // value could otherwise ask for a huge allocation.
    const std::uint32_t count = record.GetCount();
    if (count > MAX_TERM_DOCUMENTS)
        ThrowDamagedTerm();
    entries.resize(count);
    if (references != nullptr)
        references->resize(count);
    if (count == 0)
        return;
    if (count <= TermIndexRecord::MAX_INLINE) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t reference = 0;
            record.GetInline(i, entries[i], reference);
            if (references != nullptr)
                (*references)[i] = reference;
        }
        return;
    }
    // The pending entry counts as a document but is not in the info file. With a count of 101 and
    // one pending, the info file must supply exactly 100 entries, and the pending one goes to
    // index 100, after the older ones.
    const std::uint32_t pending = record.HasPending() ? 1 : 0;
    const std::uint32_t read = m_Info->LoadDocuments(record, entries, references);
    if (read + pending != count)
        ThrowDamagedTerm();
    if (pending != 0) {
        std::uint32_t reference = 0;
        record.GetPendingEntry(entries[count - 1], reference);
        if (references != nullptr)
            (*references)[count - 1] = reference;
    }
}

// Reads the committed record, not the window. The term lock is held until its list is loaded too,
// so that a replayed index record cannot replace this one halfway. The critical section covers
// just the seek and read, which share one file position.
void FileIndexedTerms::LoadTermFromDisk(std::uint32_t termID, Entries& entries, References* references)
{
    ObjectLocker range(m_Locks, termID, false);
    TermIndexRecord record;
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        // For a term past the end of the file the record stays as constructed.
        if (std::uint64_t{termID} * TERM_RECORD + TERM_RECORD <= m_Index.Size()) {
            m_Index.Seek(termID * TERM_RECORD, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
            m_Index.Read(record.Bytes, TERM_RECORD, 1, true);
        }
    }
    LoadTermFromDisk(record, entries, references);
}

Vorsk::SmartPtr<Term> FileIndexedTerms::LoadTerm(std::uint32_t termID, bool withPositions)
{
    Vorsk::SmartPtr<Term> term(new Term(termID));
    LoadTermFromDisk(termID, term->GetDocumentWeights(), withPositions ? &term->GetDocumentPositions() : nullptr);
    return term;
}

// Reads just the first four bytes of the record, so the count has to remain its first field.
// Deleted documents that have not been purged yet are still included.
std::uint32_t FileIndexedTerms::GetNumberOfDocuments(std::uint32_t termID)
{
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    if (std::uint64_t{termID} * TERM_RECORD + TERM_RECORD > m_Index.Size())
        return 0;
    std::uint32_t count = 0;
    m_Index.Seek(termID * TERM_RECORD, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    m_Index.Read(&count, sizeof count, 1, true);
    return count;
}

std::uint32_t FileIndexedTerms::GetRecordCount()
{
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    return m_Index.Size() / TERM_RECORD;
}

std::uint64_t FileIndexedTerms::GetIndexFileSize()
{
    CriticalSectionLock lock(m_Index.GetCriticalSection());
    return m_Index.Size();
}

// Looks up one document in a loaded term and fills in its word positions. The term must have been
// loaded with positions and its entries sorted by document id. Start with a null cursor and ask
// for ascending ids: a hit leaves the cursor behind the found entry, so earlier documents are out
// of reach.
bool FileIndexedTerms::GetOccurencesForDocument(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                                                Vorsk::SmartPtr<Occurence>& occurence,
                                                const DocIDWeightStruct*& cursor)
{
    const Term::DocumentWeights& entries = term->GetDocumentWeights();
    if (term->GetDocumentPositions().size() != entries.size())
        throw std::invalid_argument("FileIndexedTerms::GetOccurencesForDocument: the term was loaded without positions");
    const DocIDWeightStruct* begin = entries.data();
    const DocIDWeightStruct* end = begin + entries.size();
    // A cursor outside this term's list, such as one left from another term, restarts at the
    // beginning.
    if (cursor == nullptr || cursor < begin || cursor > end)
        cursor = begin;
    const std::uint32_t id = documentID & DocIDWeightStruct::MAX_DOC_ID;
    // Galloping from the cursor: a caller walking documents in order finds
    // the next one a few entries on, where a binary search over the whole
    // rest would touch entries all over the list.
    const DocIDWeightStruct* low = cursor;
    // With ids 10 to 60 in steps of 10 and a search for 50 from the start, the probes hit 20 and
    // then 40, doubling the step to 4. Only two entries lie beyond 40, so the binary search covers
    // 40, 50 and 60.
    std::size_t step = 1;
    while (step < static_cast<std::size_t>(end - low) && low[step].DocID < id) {
        low += step;
        step *= 2;
    }
    // The upper bound includes the entry that stopped the galloping, since it may be the document
    // itself.
    const DocIDWeightStruct* high = step < static_cast<std::size_t>(end - low) ? low + step + 1 : end;
    const DocIDWeightStruct* found = std::lower_bound(
        low, high, id, [](const DocIDWeightStruct& entry, std::uint32_t value) { return entry.DocID < value; });
    if (found == end || found->DocID != id) {
        cursor = end;
        return false;
    }
    cursor = found;
    if (!occurence)
        occurence = Vorsk::SmartPtr<Occurence>(new Occurence());
    const std::uint32_t reference = term->GetDocumentPositions(found);
    // Rebuilds the word in the layout AddDocumentsForTerm took apart: id 5 with flags 1 gives
    // 0x01000005.
    const std::uint32_t word = found->DocID | (std::uint32_t{found->Flags} << 24);
    if ((word & TermPositionFile::POSITIONS_INLINE) != 0 || reference != TermPositionFile::NO_POSITIONS)
        m_Positions[term->GetTermID() % POSITION_FILES]->LoadPositions(word, reference,
                                                                        occurence->GetWordPosition());
    else
        occurence->GetWordPosition().clear();
    ++cursor;
    return true;
}

// Includes the journal, so the figure rises while a transaction waits to be committed.
std::uint64_t FileIndexedTerms::GetDiskSpaceUsed()
{
    std::uint64_t total = 0;
    {
        CriticalSectionLock lock(m_Index.GetCriticalSection());
        total += m_Index.Allocated();
    }
    total += m_Info->GetDiskSpaceUsed();
    for (auto& file : m_Positions)
        total += file->GetDiskSpaceUsed();
    total += Detail::FileSizeIfAny(m_BasePath + ".ttr");
    return total;
}

// ---- Compaction --------------------------------------------------------------

void FileIndexedTerms::Shrink(const std::u16string& targetPath, std::uint32_t numberOfDocuments,
                              const Vorsk::FastVector<std::uint32_t>& deletedDocuments, const IdPairs& documentMap,
                              Vorsk::FastVector<std::uint32_t>& removedTerms, IdPairs& termMap,
                              const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                              const std::atomic<bool>& cancel)
{
    // Copies the live data into a new store at targetPath, leaving out deleted documents and
    // closing gaps in the term ids. deletedDocuments and documentMap must be sorted by old id, and
    // the map must keep the documents' order, since the target's lists are written in the order
    // read. After a cancel the output lists cover just the terms handled so far.
    KeywordIndexEngineConfig targetConfig(m_Config);
    targetConfig.SetIndexFilesPath(targetPath);
    // The source is this store's own files (no transaction may be open):
    // a second opening of them would be refused while this store holds
    // them for writing.
    FileIndexedTerms target(targetConfig, false, true);
    const auto deletedCount = static_cast<std::uint32_t>(deletedDocuments.size());
    target.SetTotalNumberOfDocuments(numberOfDocuments > deletedCount ? numberOfDocuments - deletedCount : 0);
    ClearWindow();

    const std::uint32_t records = GetRecordCount();
    // At least 1, as fewer than 20 records would round down to 0 and break the modulo below.
    const std::uint32_t step = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(records * 0.05));
    Entries entries;
    References references;
    std::vector<std::uint8_t> block;
    std::uint32_t next = 0;
    for (std::uint32_t old = 0; old < records && !cancel.load(std::memory_order_relaxed); ++old) {
        if (progress && old % step == 0)
            progress->SetProgress(static_cast<double>(old) / records);
        if (old == 0) {
            termMap.reserve(records);
            removedTerms.reserve(records / 20);
        }
        LoadTermFromDisk(old, entries, &references);
        std::size_t deleted = 0;
        std::size_t mapped = 0;
        target.m_NewEntries.clear();
        target.m_NewReferences.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            DocIDWeightStruct entry = entries[i];
            const std::uint32_t id = entry.DocID;
            // Both lists are walked alongside the sorted entries, so their indexes move only
            // forward within a term and restart with the next one.
            while (deleted < deletedDocuments.size() && deletedDocuments[deleted] < id)
                ++deleted;
            if (deleted < deletedDocuments.size() && deletedDocuments[deleted] == id)
                continue;
            while (mapped < documentMap.size() && documentMap[mapped].first < id)
                ++mapped;
            if (mapped < documentMap.size() && documentMap[mapped].first == id)
                entry.DocID = documentMap[mapped].second & DocIDWeightStruct::MAX_DOC_ID;
            std::uint32_t reference = references[i];
            // The new term id can select another position file, so the block is copied and gets a
            // new offset. Inline positions travel in the reference unchanged.
            if ((entry.Flags & 1) == 0 && reference != TermPositionFile::NO_POSITIONS) {
                m_Positions[old % POSITION_FILES]->ReadBlock(reference, block);
                reference = target.m_Positions[next % POSITION_FILES]->AppendBlocks(
                    block.data(), static_cast<std::uint32_t>(block.size()), nullptr, true);
            }
            target.m_NewEntries.push_back(entry);
            target.m_NewReferences.push_back(reference);
        }
        if (!target.m_NewEntries.empty()) {
            // The map lists just the terms whose id changed. If term 1 of 0, 1 and 2 ends up
            // empty, removedTerms gets 1 and termMap gets the pair 2, 1.
            if (old != next)
                termMap.emplace_back(old, next);
            target.SaveTermInfo(next);
            ++next;
        } else {
            removedTerms.push_back(old);
        }
    }
    if (cancel.load(std::memory_order_relaxed)) {
        target.Rollback();
    } else {
        target.PreCommit();
    }
    if (progress)
        progress->SetProgress(1.0);
}

} // namespace Tolvan
