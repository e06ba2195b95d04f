/*
 * Journals a link graph's changes and later replays them into the index and data files. AddRecord,
 * SetInitialValue and ClearRecord each append an entry and raise m_Count; the records set by the
 * first two also go into m_Cache, so GetRecord returns them before the replay. PreCommit completes
 * the journal and renames it, and from that rename on the transaction can be finished after a
 * crash. Commit checks the prepared journal from end to end, replays it and deletes it as its last
 * step. Rollback drops the journal and takes the counters from the files again.
 */
#include "LinksTransactionManager.h"

#include "LinksRankingEngineCrashPoints.h"

#include <LinksRankingEngine/LinksRankingEngineException.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskPath.h>
#include <ZorvoLinksRanking/ZorvoLinksRankingMessageIds.h>

#include <cstring>

namespace LinksRankingEngineNS {

namespace {

using Testing::CrashPoint;
using Testing::ReachCrashPoint;
using VorskFile::CFileBase;

constexpr std::uint32_t REPLAY_BUFFER = 1048576;
constexpr std::uint32_t PIECE = 32768;

template <class T>
void Put(std::vector<std::uint8_t>& bytes, T value)
{
    const auto at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Copies the bytes out because `at` may point anywhere in a byte buffer and need not be aligned
// for T.
template <class T>
T Take(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool IsFile(const std::string& name)
{
    return VorskFile::PathT<char>(name).IsFile();
}

[[noreturn]] void ThrowDamaged(const std::string& name, const char16_t* reason)
{
    throw LinksRankingEngineException(Vorsk::MakeMessage(Messages::MODULE, Messages::JOURNAL_DAMAGED,
                                                         "LinksRankingEngine\\src\\LinksRankingEngine", __LINE__,
                                                         name, std::u16string(reason)));
}

// A checked ".trd": its header and free list; the entries lie between.
struct CheckedJournal {
    std::uint32_t count = 0;
    std::uint32_t dataEnd = 0;
    std::uint32_t indexEnd = 0;
    std::uint32_t linkCount = 0;
    VorskFile::EmptyListT<std::uint32_t> freeList{0xFFFFFFFFu, 0};
};

// Reads the ".trd" through, checking every entry against the bytes left
// and the journal's ends.
CheckedJournal CheckJournal(const std::string& name)
{
    VorskFile::CFileT<std::uint64_t> file(name);
    file.Open(CFileBase::MODE_READ);
    const std::uint64_t size = file.Size();
    VorskFile::ICFileBufferT<std::uint64_t> input(&file, REPLAY_BUFFER);
    std::uint64_t at = 0;
    std::vector<std::uint8_t> scratch(PIECE);
    // `at` never passes `size`, so the subtraction cannot wrap, whereas `at + count` could.
    // Everything before the tail must be read through here to keep `at` right.
    const auto read = [&](void* bytes, std::uint64_t count) {
        if (size - at < count)
            ThrowDamaged(name, at < LinksTransactionManager::HEADER_SIZE ? u"the header is cut short"
                                                                          : u"an entry is cut short");
        input.Read(bytes, count);
        at += count;
    };
    // The whole run is compared with the bytes left before reading, so a damaged count of billions
    // of ids fails at once.
    const auto skip = [&](std::uint64_t count) {
        if (size - at < count)
            ThrowDamaged(name, u"an entry is cut short");
        while (count > 0) {
            const std::uint64_t piece = count < PIECE ? count : PIECE;
            read(scratch.data(), piece);
            count -= piece;
        }
    };
    CheckedJournal checked;
    std::uint32_t header[4];
    read(header, sizeof header);
    checked.count = header[0];
    checked.dataEnd = header[1];
    checked.indexEnd = header[2];
    checked.linkCount = header[3];
    // The sums are made in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass.
    const auto indexFits = [&](std::uint64_t offset, std::uint64_t count) {
        return offset + count <= checked.indexEnd;
    };
    // Large enough for the longest fixed part: the 12-byte record, the id and the id count.
    std::uint8_t head[20];
    for (std::uint32_t i = 0; i < checked.count; ++i) {
        std::uint8_t kind;
        read(&kind, 1);
        if (kind == LinksTransactionManager::RECORD_ENTRY) {
            read(head, 20);
            const IndexRecord record = IndexRecord::Decode(head);
            const auto id = Take<std::uint32_t>(head + 12);
            const auto n = Take<std::uint32_t>(head + 16);
            skip(4ull * n);
            // The block takes 4 bytes for its count and 4 per id: 3 ids at offset 100 need a data
            // end of at least 116.
            if (!indexFits(std::uint64_t(id) * INDEX_RECORD_SIZE, INDEX_RECORD_SIZE) ||
                std::uint64_t(record.Offset) + 4 + 4ull * n > checked.dataEnd)
                ThrowDamaged(name, u"an entry reaches past the journal's ends");
        } else if (kind == LinksTransactionManager::INITIAL_VALUE_ENTRY) {
            read(head, 8);
            if (!indexFits(Take<std::uint32_t>(head), 4))
                ThrowDamaged(name, u"an entry reaches past the journal's ends");
        } else if (kind == LinksTransactionManager::CLEAR_ENTRY) {
            read(head, 4);
            if (!indexFits(Take<std::uint32_t>(head), INDEX_RECORD_SIZE))
                ThrowDamaged(name, u"an entry reaches past the journal's ends");
        } else {
            ThrowDamaged(name, u"an entry of an unknown kind");
        }
    }
    // What follows the last entry is the free list. It has no length of its own in the header, so
    // the rest of the file is taken.
    VorskFile::MemoryBuffer tail(PIECE);
    for (std::uint64_t got; (got = input.Get(scratch.data(), PIECE)) != 0;)
        tail.Write(scratch.data(), static_cast<std::uint32_t>(got));
    Vorsk::BinaryStream stream(tail);
    // Turns the library's errors into the journal's damage message, so callers see one kind of
    // error that names the file.
    try {
        stream >> checked.freeList;
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        ThrowDamaged(name, u"the free list is cut short");
    } catch (const VorskFile::EmptyListInvalidBlock&) {
        ThrowDamaged(name, u"the free list has overlapping blocks");
    }
    if (!checked.freeList.LiesWithin(checked.dataEnd))
        ThrowDamaged(name, u"a free block lies beyond the data end");
    return checked;
}

} // namespace

// A ".trd" left by an earlier run makes the manager start as prepared, so PreCommit leaves it
// alone until Commit or Rollback has dealt with it.
LinksTransactionManager::LinksTransactionManager(LinkGraphFiles& files)
    : m_Files(files), m_PendingName(files.Name("Links-TRNMGR.trm")), m_PreparedName(files.Name("Links-TRNMGR.trd")),
      m_File(m_PendingName), m_Prepared(IsFile(m_PreparedName))
{
}

LinksTransactionManager::~LinksTransactionManager() = default;

// Writes at the start of the file without touching m_End, so the header can be rewritten at any
// time between entries.
void LinksTransactionManager::WriteHeader(std::uint32_t dataEnd, std::uint32_t indexEnd)
{
    const std::uint32_t header[4] = {m_Count, dataEnd, indexEnd, m_Files.linkCount};
    m_File.Seek(0, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    m_File.Write(header, 1, sizeof header);
}

void LinksTransactionManager::EnsureOpen()
{
    if (m_File.IsOpen())
        return;
    m_File.Open(CFileBase::MODE_CREATE);
    // These ends are provisional, taken from the current file sizes; PreCommit rewrites the header
    // with the final ones.
    WriteHeader(m_Files.data.Size(), m_Files.index.Size());
    m_End = HEADER_SIZE;
}

void LinksTransactionManager::Append(const void* bytes, std::uint32_t count)
{
    m_File.Seek(m_End, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    m_File.Write(bytes, 1, count);
    // Moved on after the write, so if the write throws, the next entry overwrites the incomplete
    // one.
    m_End += count;
}

// Builds the entry in the reused m_Entry and appends it in one write: 21 bytes plus 4 per id, so
// 33 bytes for 3 ids. The data file stays untouched until Commit.
void LinksTransactionManager::AddRecord(const IndexRecord& record, std::uint32_t id,
                                        const std::vector<std::uint32_t>& ids)
{
    EnsureOpen();
    m_Entry.assign(1, RECORD_ENTRY);
    m_Entry.resize(1 + INDEX_RECORD_SIZE);
    record.Encode(m_Entry.data() + 1);
    Put(m_Entry, id);
    Put(m_Entry, static_cast<std::uint32_t>(ids.size()));
    const auto at = m_Entry.size();
    m_Entry.resize(at + 4 * ids.size());
    // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
    if (!ids.empty())
        std::memcpy(m_Entry.data() + at, ids.data(), 4 * ids.size());
    Append(m_Entry.data(), static_cast<std::uint32_t>(m_Entry.size()));
    m_Cache[id] = record;
    ++m_Count;
}

void LinksTransactionManager::SetInitialValue(std::uint32_t offset, float value)
{
    // The cached record takes the value too: a record entry of the same id
    // journaled later in the transaction carries it instead of undoing it.
    const std::uint32_t id = offset / INDEX_RECORD_SIZE;
    IndexRecord record = GetRecord(id);
    record.InitialValue = value;
    EnsureOpen();
    m_Entry.assign(1, INITIAL_VALUE_ENTRY);
    Put(m_Entry, offset);
    Put(m_Entry, value);
    Append(m_Entry.data(), static_cast<std::uint32_t>(m_Entry.size()));
    m_Cache[id] = record;
    ++m_Count;
}

// Returns the number of entries journaled so far, this one included.
std::uint32_t LinksTransactionManager::ClearRecord(std::uint32_t offset)
{
    EnsureOpen();
    m_Entry.assign(1, CLEAR_ENTRY);
    Put(m_Entry, offset);
    Append(m_Entry.data(), static_cast<std::uint32_t>(m_Entry.size()));
    return ++m_Count;
}

IndexRecord LinksTransactionManager::GetRecord(std::uint32_t id)
{
    const auto found = m_Cache.find(id);
    if (found != m_Cache.end())
        return found->second;
    const IndexRecord record = m_Files.ReadIndexRecord(id);
    m_Cache[id] = record;
    return record;
}

void LinksTransactionManager::PreCommit(std::uint32_t dataEnd, std::uint32_t indexEnd)
{
    if (m_Prepared)
        return;
    // A transaction without entries still gets a journal, since the ends, the link count and the
    // free list travel in it too.
    EnsureOpen();
    // The entry count is final here; until now the header held the count from when the file was
    // opened.
    WriteHeader(dataEnd, indexEnd);
    ReachCrashPoint(CrashPoint::PRE_COMMIT_HEADER);
    VorskFile::MemoryBuffer tail(PIECE);
    Vorsk::BinaryStream stream(tail);
    // The cast picks the list's own stream operator, the counterpart of the one CheckJournal reads
    // with.
    stream << static_cast<const VorskFile::EmptyListT<std::uint32_t>&>(*m_Files.freeList);
    std::vector<std::uint8_t> bytes(tail.Size());
    tail.Read(bytes.data(), tail.Size());
    Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ReachCrashPoint(CrashPoint::PRE_COMMIT_FREE_LIST);
    // The content must be written out before the rename makes the file count as a complete
    // journal.
    m_File.Flush();
    m_File.Close();
    ReachCrashPoint(CrashPoint::PRE_COMMIT_CLOSED);
    m_Files.tree->PreCommit();
    ReachCrashPoint(CrashPoint::PRE_COMMIT_TREE);
    // Comes after the tree's PreCommit, so a ".trd" implies that the tree is prepared as well. A
    // crash before this line leaves a ".trm", which Commit does not replay.
    VorskFile::DurableRename(m_PendingName, m_PreparedName);
    m_Prepared = true;
    ReachCrashPoint(CrashPoint::PRE_COMMIT_RENAMED);
}

// Works from the file on disk and not from m_Count or m_Cache, so it can also finish a transaction
// prepared by an earlier process.
void LinksTransactionManager::Commit(std::uint32_t& dataEnd, std::uint32_t& indexEnd)
{
    if (!IsFile(m_PreparedName)) {
        m_Prepared = false;
        return;
    }
    // The check runs over the whole file before the first write, so the replay below can use the
    // entries without testing them again.
    const CheckedJournal checked = CheckJournal(m_PreparedName);
    ReachCrashPoint(CrashPoint::REPLAY_CHECKED);

    VorskFile::CFileT<std::uint64_t> journal(m_PreparedName);
    journal.Open(CFileBase::MODE_READ);
    // The header has been read by CheckJournal; the replay starts at the first entry.
    journal.Seek(HEADER_SIZE, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    try {
        m_Files.Reopen(true);
        VorskFile::ICFileBufferT<std::uint64_t> input(&journal, REPLAY_BUFFER);
        std::vector<std::uint8_t> piece(PIECE);
        std::uint8_t head[20];
        for (std::uint32_t i = 0; i < checked.count; ++i) {
            std::uint8_t kind;
            input.Read(&kind, 1);
            if (kind == RECORD_ENTRY) {
                input.Read(head, sizeof head);
                const IndexRecord record = IndexRecord::Decode(head);
                const auto id = Take<std::uint32_t>(head + 12);
                std::uint32_t left = Take<std::uint32_t>(head + 16);
                m_Files.data.Seek(record.Offset, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
                // Writes the id count that opens the block. The data file's position then stands
                // where the ids belong, and the index write in between does not move it.
                m_Files.data.Write(&left, 1, 4);
                m_Files.index.Seek(id * INDEX_RECORD_SIZE, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
                m_Files.index.Write(head, 1, INDEX_RECORD_SIZE);
                // Copies the ids in pieces of at most 32768 bytes, so a page with very many links
                // needs no buffer of its own size.
                for (std::uint64_t bytes = 4ull * left; bytes > 0;) {
                    const auto count = static_cast<std::uint32_t>(bytes < PIECE ? bytes : PIECE);
                    input.Read(piece.data(), count);
                    m_Files.data.Write(piece.data(), 1, count);
                    bytes -= count;
                }
            } else if (kind == INITIAL_VALUE_ENTRY) {
                input.Read(head, 8);
                m_Files.index.Seek(Take<std::uint32_t>(head), CFileBase::FROM_BEGIN, CFileBase::FORWARD);
                // Bytes 4 to 7 of the entry are the float as journaled, copied without conversion.
                m_Files.index.Write(head + 4, 1, 4);
            } else {
                // The check let just three kinds through, so this is a clear entry.
                input.Read(head, 4);
                const std::uint8_t zeros[INDEX_RECORD_SIZE] = {};
                m_Files.index.Seek(Take<std::uint32_t>(head), CFileBase::FROM_BEGIN, CFileBase::FORWARD);
                m_Files.index.Write(zeros, 1, sizeof zeros);
            }
            ReachCrashPoint(CrashPoint::REPLAY_ENTRY);
        }
        // Done after the entries, so the files end exactly where the journal says, whether they
        // were longer or shorter before.
        m_Files.data.Resize(checked.dataEnd, true);
        m_Files.index.Resize(checked.indexEnd, true);
        ReachCrashPoint(CrashPoint::REPLAY_SIZES);
        // Must come before the ".trd" is deleted: until the replayed data is flushed, the journal
        // is what a crash would be repaired from.
        m_Files.Reopen(false);
        ReachCrashPoint(CrashPoint::REPLAY_FLUSHED);
    } catch (...) {
        // A second failure is swallowed so that the caller gets the first one. The ".trd" is still
        // there, so a later Commit can replay it from the start.
        try {
            m_Files.Reopen(false);
        } catch (...) {
        }
        throw;
    }
    // The caller's ends and the link count change once the files hold the new state; an error
    // above leaves them as they were.
    dataEnd = checked.dataEnd;
    indexEnd = checked.indexEnd;
    m_Files.linkCount = checked.linkCount;

    // Assigns the list part alone, leaving the rest of the m_Files.freeList object as it is; Save
    // then stores the new content.
    static_cast<VorskFile::EmptyListT<std::uint32_t>&>(*m_Files.freeList) = checked.freeList;
    m_Files.freeList->Save();
    ReachCrashPoint(CrashPoint::REPLAY_FREE_LIST);
    m_Files.tree->Commit();
    ReachCrashPoint(CrashPoint::REPLAY_TREE);
    m_Count = 0;
    m_Cache.clear();
    // Closed before the deletion, as Windows can refuse to delete a file that is still open.
    journal.Close();
    // The last step on disk. After a crash anywhere earlier the ".trd" is found again and the
    // whole replay is repeated.
    VorskFile::PathT<char>(m_PreparedName).Delete(true);
    m_Prepared = false;
    ReachCrashPoint(CrashPoint::REPLAY_DELETED);
}

// Drops an open journal as well as a prepared one, then starts a new, empty journal.
void LinksTransactionManager::Rollback()
{
    m_Cache.clear();
    // Must be reset before EnsureOpen below, which writes the count into the new header; the same
    // holds for linkCount.
    m_Count = 0;
    m_File.Close();
    VorskFile::PathT<char>(m_PendingName).Delete(true);
    VorskFile::PathT<char>(m_PreparedName).Delete(true);
    m_Prepared = false;
    // The committed state: the files as the last replay left them.
    m_Files.dataEnd = m_Files.data.Size();
    m_Files.indexEnd = m_Files.index.Size();
    // Each link has one 12-byte record, so an index of 120 bytes means 10 links.
    m_Files.linkCount = m_Files.indexEnd / INDEX_RECORD_SIZE;
    EnsureOpen();
    m_File.Flush();
    // The free list and the tree changed in memory during the transaction, so both go back to
    // their stored state.
    m_Files.freeList->Load();
    m_Files.tree->Rollback();
}

std::uint64_t LinksTransactionManager::GetSizeInBytes() const
{
    return FileSize(m_PendingName) + FileSize(m_PreparedName);
}


} // namespace LinksRankingEngineNS
