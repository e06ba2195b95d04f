/*
 * Collects block writes in a pending log file and carries them into the data file when the
 * transaction commits. Write appends entries and notes in m_Index where the latest one for an
 * offset lies, and Read answers from there while the data file is still unchanged. PreCommit has
 * to come before Apply: it completes the log and renames it, and Apply replays it into the data
 * file, the free list and the tree. Discard drops the pending work instead, and Recover chooses
 * between the two by the files on disk.
 */
#include "DocumentsManagerTransactionLog.h"

#include "DocumentsManagerCrashPoints.h"
#include "DocumentsManagerErrors.h"
#include "DocumentsManagerFiles.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskPath.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace DocumentsManagerNS {

namespace {

using Testing::CrashPoint;
using Testing::ReachCrashPoint;
using VorskFile::CFileBase;

// The read buffer of Apply's copy pass.
constexpr std::uint32_t APPLY_READ_BUFFER = 1048576;

// Goes through memcpy because fields can lie unaligned: the 64-bit data end starts at byte 4 of
// the header. Load is the mirror image.
template <class T>
void Store(std::uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

template <class T>
T Load(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool IsFile(const std::string& name)
{
    return VorskFile::PathT<char>(name).IsFile();
}

// A missing file counts as 0 bytes, so GetSizeInBytes can add both log names whichever of them
// exists.
std::uint64_t SizeOf(const std::string& name)
{
    const VorskFile::PathT<char> path(name);
    return path.IsFile() ? path.Size() : 0;
}

void RemoveFile(const std::string& name)
{
    VorskFile::PathT<char>(name).Delete(true);
}

// What the check pass of Apply learns of a ".trd".
struct PreparedTransaction {
    std::uint32_t count = 0;
    std::uint64_t dataEnd = 0;
    VorskFile::EmptyListT<std::uint64_t> freeList{std::numeric_limits<std::uint64_t>::max(), 0};
};

// Reads the whole ".trd" and checks it: a complete header with the marker,
// every entry complete and inside the data end, a free list that parses
// and lies inside the data end. Throws id 5 (or the free list's own error
// for overlapping blocks) at the first fault.
PreparedTransaction CheckPrepared(VorskFile::CFileT<std::uint64_t>& file)
{
    const std::string& name = file.GetFileName();
    PreparedTransaction prepared;
    const std::uint64_t size = file.Size();
    std::uint8_t header[TransactionLog::HEADER_SIZE];
    if (size < sizeof header)
        ThrowFileDamaged(name, u"the header is cut short");
    file.Read(header, 1, sizeof header, true);
    prepared.count = Load<std::uint32_t>(header);
    prepared.dataEnd = Load<std::uint64_t>(header + 4);
    if (Load<std::uint32_t>(header + 12) != TransactionLog::MARKER)
        ThrowFileDamaged(name, u"the header has no marker");

    // `position` stays at or below `size`: every advance is first compared with the bytes left, so
    // `size - position` cannot wrap around.
    std::uint64_t position = sizeof header;
    for (std::uint32_t i = 0; i < prepared.count; ++i) {
        std::uint8_t entry[TransactionLog::ENTRY_HEADER_SIZE];
        if (size - position < sizeof entry)
            ThrowFileDamaged(name, u"an entry is cut short");
        file.Seek(position, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
        file.Read(entry, 1, sizeof entry, true);
        const auto offset = Load<std::uint64_t>(entry);
        const auto count = Load<std::uint32_t>(entry + 8);
        position += sizeof entry;
        if (size - position < count)
            ThrowFileDamaged(name, u"an entry is cut short");
        // Subtracting instead of adding keeps a huge offset from overflowing. With a data end of
        // 1000, a block at 900 with 96 data bytes and the 4-byte marker just fits, while 97 data
        // bytes are refused.
        if (offset > prepared.dataEnd || prepared.dataEnd - offset < std::uint64_t(MARKER_SIZE) + count)
            ThrowFileDamaged(name, u"a block lies beyond the data end");
        position += count;
    }

    // Whatever follows the last entry is taken as the free list and gathered in memory, where the
    // stream can parse it.
    VorskFile::MemoryBuffer rest(COPY_PIECE);
    file.Seek(position, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[COPY_PIECE]);
    for (std::uint64_t left = size - position; left > 0;) {
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, COPY_PIECE));
        file.Read(piece.get(), 1, count, true);
        rest.Write(piece.get(), count);
        left -= count;
    }
    Vorsk::BinaryStream stream(rest);
    try {
        stream >> prepared.freeList;
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        ThrowFileDamaged(name, u"the free list is cut short");
    }
    if (!prepared.freeList.LiesWithin(prepared.dataEnd))
        ThrowFileDamaged(name, u"a free block lies beyond the data end");
    return prepared;
}

} // namespace

// The initialisers depend on the declaration order in the class: m_File and m_PreCommitted use the
// two names, so the names are declared first. Looking for the ".trd" here lets IsPreCommitted
// report a transaction left by an earlier process.
TransactionLog::TransactionLog(const DocumentsManagerConfig& config, DocumentStoreFiles& files)
    : m_PendingName(config.FileName(".trm")), m_PreparedName(config.FileName(".trd")), m_Files(files),
      m_File(m_PendingName), m_Piece(new std::uint8_t[COPY_PIECE]), m_PreCommitted(IsFile(m_PreparedName))
{
}

TransactionLog::~TransactionLog() = default;

// The data end stored here is provisional, the file's present size; PreCommit replaces it with the
// append position.
void TransactionLog::Open()
{
    m_File.Open(CFileBase::MODE_CREATE);
    std::uint64_t dataSize;
    {
        VorskThread::CriticalSectionLock lock(m_Files.Data().GetCriticalSection());
        dataSize = m_Files.Data().Size();
    }
    WriteHeader(dataSize);
    m_End = HEADER_SIZE;
}

// Runs when the log is opened and again at pre-commit, so the count in the file lags behind
// m_Count while entries are being added.
void TransactionLog::WriteHeader(std::uint64_t dataEnd)
{
    std::uint8_t header[HEADER_SIZE];
    Store(header, m_Count);
    Store(header + 4, dataEnd);
    Store(header + 12, MARKER);
    m_File.Seek(0, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    m_File.Write(header, 1, sizeof header);
}

void TransactionLog::Write(std::uint64_t offset, Vorsk::BinaryStreamBufT<unsigned int>& data, std::uint32_t count)
{
    if (!m_File.IsOpen())
        Open();
    const std::uint64_t position = m_End;
    std::uint8_t entry[ENTRY_HEADER_SIZE];
    Store(entry, offset);
    Store(entry + 8, count);
    m_File.Seek(position, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    m_File.Write(entry, 1, sizeof entry);
    for (std::uint32_t left = count; left > 0;) {
        const std::uint32_t got = data.Get(m_Piece.get(), std::min(left, COPY_PIECE));
        if (got == 0) {
            // The entry would claim bytes it lacks: cut it off again.
            m_File.Resize(position, true);
            throw Vorsk::BinaryStreamGetEOFException();
        }
        m_File.Write(m_Piece.get(), 1, got);
        left -= got;
    }

    // The bookkeeping starts once the whole entry is written, so a write that throws leaves the
    // index, count and end as they were. The offset's former position is saved before it is
    // overwritten, for UndoLastWrite.
    const auto found = m_Index.find(offset);
    m_LastPrevious = found != m_Index.end() ? found->second : NO_ENTRY;
    // Points past the 8-byte offset at the length field. A first entry with 100 data bytes starts
    // at 16, is indexed at 24 and moves m_End to 16 + 12 + 100 = 128.
    m_Index[offset] = position + 8;
    m_LastPosition = position;
    m_LastOffset = offset;
    m_CanUndo = true;
    ++m_Count;
    m_End = position + ENTRY_HEADER_SIZE + count;
}

// Goes back a single entry: a second call without a Write in between does nothing, and neither
// does a call after PreCommit, Apply or Discard, which clear m_CanUndo.
void TransactionLog::UndoLastWrite()
{
    if (!m_CanUndo)
        return;
    m_CanUndo = false;
    --m_Count;
    m_File.Resize(m_LastPosition, true);
    m_End = m_LastPosition;
    if (m_LastPrevious == NO_ENTRY)
        m_Index.erase(m_LastOffset);
    else
        m_Index[m_LastOffset] = m_LastPrevious;
}

bool TransactionLog::Read(std::uint64_t offset, bool compressed, Vorsk::BinaryStreamBufT<unsigned int>& out)
{
    const auto found = m_Index.find(offset);
    if (found == m_Index.end())
        return false;
    // Pre-committed, the entries lie in the ".trd" until it is applied.
    VorskFile::CFileT<std::uint64_t> prepared(m_PreparedName);
    VorskFile::CFileT<std::uint64_t>& file = m_File.IsOpen() ? m_File : prepared;
    if (!m_File.IsOpen())
        prepared.Open(CFileBase::MODE_READ);
    file.Seek(found->second, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    std::uint8_t length[4];
    file.Read(length, 1, sizeof length, true);
    m_Reader.Append(file, Load<std::uint32_t>(length), compressed, out);
    return true;
}

// The rename comes last because the ".trd" name alone decides recovery. A crash at an earlier step
// leaves no ".trd", so the transaction is discarded and the tree rolled back. Once renamed, the
// log is complete and flushed and the tree pre-committed, which is all Apply needs.
void TransactionLog::PreCommit(std::uint64_t appendPosition)
{
    // A transaction without block writes still needs a log, with a count of 0, to carry its free
    // list.
    if (!m_File.IsOpen())
        Open();
    WriteHeader(appendPosition);
    ReachCrashPoint(CrashPoint::PRE_COMMIT_HEADER);

    VorskFile::MemoryBuffer freeList(COPY_PIECE);
    Vorsk::BinaryStream stream(freeList);
    stream << static_cast<const VorskFile::EmptyListT<std::uint64_t>&>(m_Files.Free());
    m_File.Seek(m_End, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
    for (std::uint32_t got; (got = freeList.Get(m_Piece.get(), COPY_PIECE)) != 0;)
        m_File.Write(m_Piece.get(), 1, got);
    ReachCrashPoint(CrashPoint::PRE_COMMIT_FREE_LIST);

    m_File.Flush();
    m_File.Close();
    m_CanUndo = false;
    ReachCrashPoint(CrashPoint::PRE_COMMIT_FLUSHED);
    m_Files.Tree().PreCommit();
    ReachCrashPoint(CrashPoint::PRE_COMMIT_TREE);
    VorskFile::DurableRename(m_PendingName, m_PreparedName);
    m_PreCommitted = true;
    ReachCrashPoint(CrashPoint::PRE_COMMIT_RENAMED);
}

// The steps can be repeated from the start because they write absolute offsets, an absolute size
// and a whole free list, not changes relative to what is there. The ".trd" is deleted last, so a
// stop before that brings Recover back here.
void TransactionLog::Apply()
{
    if (!IsFile(m_PreparedName)) {
        m_PreCommitted = false;
        return;
    }
    VorskFile::CFileT<std::uint64_t> prepared(m_PreparedName);
    prepared.Open(CFileBase::MODE_READ);
    const PreparedTransaction checked = CheckPrepared(prepared);
    ReachCrashPoint(CrashPoint::APPLY_CHECKED);

    DocumentStoreFiles::DataFile& data = m_Files.Data();
    {
        // Held until the data file is read-only again, so code taking the same lock does not meet
        // it closed or with only some entries copied.
        VorskThread::CriticalSectionLock lock(data.GetCriticalSection());
        try {
            m_Files.ReopenData(true);
            prepared.Seek(HEADER_SIZE, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
            VorskFile::ICFileBufferT<std::uint64_t> input(&prepared, APPLY_READ_BUFFER);
            std::uint8_t entry[ENTRY_HEADER_SIZE];
            std::uint8_t marker[MARKER_SIZE];
            Store(marker, BLOCK_MARKER);
            // Replaying in write order makes the later of two entries for one offset win, in
            // agreement with m_Index.
            for (std::uint32_t i = 0; i < checked.count; ++i) {
                input.Read(entry, sizeof entry);
                data.Seek(Load<std::uint64_t>(entry), CFileBase::FROM_BEGIN, CFileBase::FORWARD);
                data.Write(marker, 1, sizeof marker);
                for (std::uint32_t left = Load<std::uint32_t>(entry + 8); left > 0;) {
                    const std::uint32_t piece = std::min(left, COPY_PIECE);
                    input.Read(m_Piece.get(), piece);
                    data.Write(m_Piece.get(), 1, piece);
                    left -= piece;
                }
                ReachCrashPoint(CrashPoint::APPLY_ENTRY);
            }
            data.Resize(checked.dataEnd, true);
            m_Files.SetAppendPosition(checked.dataEnd);
            ReachCrashPoint(CrashPoint::APPLY_RESIZED);
            // The blocks reach the disk before anything refers to them.
            m_Files.ReopenData(false);
            ReachCrashPoint(CrashPoint::APPLY_DATA_FLUSHED);
        } catch (...) {
            // Keep the store readable; the ".trd" stays for the next try.
            try {
                // Reopens only if the failure left the file closed or writable. An error from this
                // attempt is dropped so that the caller gets the original one.
                if (!data.IsOpen() || data.IsWritable())
                    m_Files.ReopenData(false);
            } catch (...) {
            }
            throw;
        }
    }

    // The cast limits the assignment to the list itself and leaves the rest of the FreeList object
    // alone.
    static_cast<VorskFile::EmptyListT<std::uint64_t>&>(m_Files.Free()) = checked.freeList;
    m_Files.Free().Save();
    ReachCrashPoint(CrashPoint::APPLY_FREE_LIST_SAVED);
    m_Files.Tree().Commit();
    ReachCrashPoint(CrashPoint::APPLY_TREE_COMMITTED);

    m_Count = 0;
    m_Index.clear();
    m_CanUndo = false;
    prepared.Close();
    RemoveFile(m_PreparedName);
    m_PreCommitted = false;
    ReachCrashPoint(CrashPoint::APPLY_DELETED);
}

// Deleting the ".trd" settles the outcome: after a crash from there on, Recover finds none and
// runs Discard again from the top. The later steps bring the free list, append position and tree
// back in line with the files.
void TransactionLog::Discard()
{
    m_Count = 0;
    m_Index.clear();
    m_CanUndo = false;
    m_File.Close();
    RemoveFile(m_PendingName);
    RemoveFile(m_PreparedName);
    m_PreCommitted = false;
    ReachCrashPoint(CrashPoint::DISCARD_DELETED);
    Open();
    m_File.Flush();
    ReachCrashPoint(CrashPoint::DISCARD_CREATED);
    m_Files.ReloadFreeList();
    {
        // Blocks appended in the dropped transaction are not in the file.
        VorskThread::CriticalSectionLock lock(m_Files.Data().GetCriticalSection());
        m_Files.SetAppendPosition(m_Files.Data().Size());
    }
    ReachCrashPoint(CrashPoint::DISCARD_FREE_LIST);
    m_Files.Tree().Rollback();
    ReachCrashPoint(CrashPoint::DISCARD_TREE);
}

void TransactionLog::Recover()
{
    if (IsFile(m_PreparedName))
        Apply();
    else
        Discard();
}

std::uint64_t TransactionLog::GetSizeInBytes() const
{
    return SizeOf(m_PendingName) + SizeOf(m_PreparedName);
}

} // namespace DocumentsManagerNS
