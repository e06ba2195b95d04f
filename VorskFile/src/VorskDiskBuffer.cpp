/*
 * Keeps a byte stream that can grow beyond memory: one window of it sits in m_Memory, the rest in
 * a temporary file made when bytes are first written to it. Reads and writes inside the window
 * touch memory alone; those outside go straight to the file, and the window then moves to the new
 * position. Where both cover the same bytes the window's copy counts, and m_Dirty says that it
 * must be written back before the window moves. The read and write positions are separate, and
 * both stay at or below m_Size.
 */
#include <VorskFile/VorskDiskBuffer.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include <Platform/RuntimeDirectory.h>

#include "VorskFileIO.h"
#include "VorskSeekTarget.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace VorskFile {

namespace {

// The largest piece moved between the window and the file at once.
constexpr std::uint32_t DISK_PIECE = 32768;

} // namespace

const std::string DiskBuffer::DEFAULT_NAME_TEMPLATE = "VorskDiskBuffer-";
const std::string DiskBuffer::DEFAULT_NAME_EXT = "tmp";

DiskBuffer::DiskBuffer(const std::string& directory, std::uint32_t chunkSize, std::uint32_t memoryLimit)
    : Vorsk::BinaryStreamBuf(3), m_Memory(chunkSize), m_WindowSize(memoryLimit), m_Directory(directory)
{
}

DiskBuffer::~DiskBuffer() = default;

// An empty `directory` stands for the system's temporary one. With "/tmp" and the two defaults the
// result is "/tmp/VorskDiskBuffer-XXXXXX.tmp": a pattern, not yet a file, whose X's stand for the
// part to be made unique.
std::string DiskBuffer::GetTempFileNameW(const std::string& directory, const std::string& nameTemplate,
                                         const std::string& extension)
{
    std::string folder = directory;
    if (folder.empty()) {
        if (const int error = Platform::TempDirectory(folder)) {
            const char* base = std::getenv("TMPDIR");
            FileIO::ThrowOpenError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_OPEN_WRITE, error,
                                                      std::string(base != nullptr && *base != '\0' ? base : "/tmp")),
                                   error);
        }
    }
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    std::string name = folder + nameTemplate + "XXXXXX";
    if (!extension.empty())
        name += "." + extension;
    return name;
}

// m_FilePosition mirrors the file's own position, so transfers that follow on from each other,
// like the pieces of a write-back, need no seek. It is set only after Seek has returned, so a seek
// that throws leaves the old value.
void DiskBuffer::OpenAndSeek(std::uint32_t offset)
{
    if (m_File == nullptr) {
        auto file = std::make_unique<CFileT<unsigned int>>(
            GetTempFileNameW(m_Directory, DEFAULT_NAME_TEMPLATE, DEFAULT_NAME_EXT), CFileBase::DELETE_ON_CLOSE, true);
        // Kept only once open: a later attempt makes a new file.
        file->Open(CFileBase::MODE_CREATE_TEMPORARY);
        m_File = std::move(file);
        m_FilePosition = 0;
    }
    if (m_FilePosition != offset) {
        m_File->Seek(offset, CFileBase::FROM_BEGIN, CFileBase::FORWARD);
        m_FilePosition = offset;
    }
}

std::uint32_t DiskBuffer::WriteToFile(const void* source, std::uint32_t count, std::uint32_t offset)
{
    OpenAndSeek(offset);
    const std::uint32_t written = m_File->Write(source, 1, count);
    // Advances by what was really written, which may be less than `count`; the callers see the
    // short count too.
    m_FilePosition = offset + written;
    return written;
}

std::uint32_t DiskBuffer::ReadFromFile(void* destination, std::uint32_t count, std::uint32_t offset)
{
    // Without a file nothing has been written out, so there is nothing to read, and none is
    // created just for that.
    if (m_File == nullptr)
        return 0;
    OpenAndSeek(offset);
    const std::uint32_t read = m_File->Read(destination, 1, count, false);
    m_FilePosition = offset + read;
    return read;
}

// Makes the window start at `offset`. The old window is written back first, because the fill below
// may read those same bytes from the file.
void DiskBuffer::EnsureOffsetInCache(std::uint32_t offset)
{
    std::uint8_t piece[DISK_PIECE];
    if (m_Dirty) {
        m_Memory.DropLookAhead();
        m_Memory.SeekG(0);
        // The window can reach past the end of the data, and only the part below m_Size is real:
        // with m_Size 5000 and a window of 4096 at 4096, 904 bytes are written back.
        const std::uint32_t length =
            m_Size > m_WindowStart ? std::min(m_Size - m_WindowStart, m_WindowSize) : 0;
        for (std::uint32_t done = 0; done < length;) {
            const std::uint32_t taken = m_Memory.Get(piece, std::min(length - done, DISK_PIECE));
            if (taken == 0)
                break;
            WriteToFile(piece, taken, m_WindowStart + done);
            done += taken;
        }
        m_Dirty = false;
    }

    m_WindowStart = offset;
    m_Memory.Clear();
    // At the very end of the data, as when appending, the length is 0 and the new window starts
    // empty.
    const std::uint32_t length = m_Size > offset ? std::min(m_Size - offset, m_WindowSize) : 0;
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t read = ReadFromFile(piece, std::min(length - done, DISK_PIECE), offset + done);
        if (read == 0)
            break;
        m_Memory.Write(piece, read);
        done += read;
    }
}

void DiskBuffer::MoveWindowIfOutside(std::uint32_t offset)
{
    // A window size of 0 means that there is no window to move.
    if (m_WindowSize != 0 && !InWindow(offset))
        EnsureOffsetInCache(offset);
}

// Splits the data at the window's edges. With a window of 4096 at 0, putting 5000 bytes at
// position 0 stores 4096 in memory and writes 904 to the file at 4096; afterwards the window is
// written back and starts again at 5000.
std::uint32_t DiskBuffer::vPut(const void* source, std::uint32_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // The data ends below 4 GiB.
    count = std::min(count, std::numeric_limits<std::uint32_t>::max() - m_WritePosition);
    std::uint32_t done = 0;
    while (done < count) {
        if (InWindow(m_WritePosition)) {
            const std::uint32_t piece =
                std::min(count - done, m_WindowStart + m_WindowSize - m_WritePosition);
            m_Memory.SeekP(m_WritePosition - m_WindowStart);
            m_Memory.Write(bytes + done, piece);
            m_Dirty = true;
            m_WritePosition += piece;
            done += piece;
        } else {
            // Before the window a piece stops at the window's start, as the bytes from there on
            // belong to memory. Past the window nothing is in the way.
            const std::uint32_t piece = m_WritePosition < m_WindowStart
                                            ? std::min(count - done, m_WindowStart - m_WritePosition)
                                            : count - done;
            const std::uint32_t written = WriteToFile(bytes + done, piece, m_WritePosition);
            m_WritePosition += written;
            done += written;
            if (written < piece)
                break;
        }
    }
    // Must be raised before the window moves: the write-back takes its length from m_Size and
    // would leave out the bytes just put.
    m_Size = std::max(m_Size, m_WritePosition);
    MoveWindowIfOutside(m_WritePosition);
    return done;
}

std::uint32_t DiskBuffer::vGet(void* destination, std::uint32_t count)
{
    auto* bytes = static_cast<std::uint8_t*>(destination);
    // The difference cannot wrap, because vSeekG and vClearEnd keep the read position at or below
    // m_Size.
    count = std::min(count, m_Size - m_ReadPosition);
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t got;
        if (InWindow(m_ReadPosition)) {
            const std::uint32_t piece = std::min(count - done, m_WindowStart + m_WindowSize - m_ReadPosition);
            m_Memory.SeekG(m_ReadPosition - m_WindowStart);
            got = m_Memory.Get(bytes + done, piece);
        } else {
            // The window's bytes may be newer than the file's, so a read from the file stops where
            // the window starts.
            const std::uint32_t piece = m_ReadPosition < m_WindowStart
                                            ? std::min(count - done, m_WindowStart - m_ReadPosition)
                                            : count - done;
            got = ReadFromFile(bytes + done, piece, m_ReadPosition);
        }
        if (got == 0)
            break;
        m_ReadPosition += got;
        done += got;
    }
    MoveWindowIfOutside(m_ReadPosition);
    return done;
}

std::uint32_t DiskBuffer::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t target =
        Detail::SeekTarget(offset, origin, direction, m_WritePosition, m_Size, Detail::ForwardLimit::SIZE);
    // The end itself is a valid target, for appending; a position beyond it would leave a gap that
    // nobody wrote.
    if (target > m_Size)
        throw SeekOutOfRangeException();
    m_WritePosition = target;
    return m_WritePosition;
}

std::uint32_t DiskBuffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t target =
        Detail::SeekTarget(offset, origin, direction, m_ReadPosition, m_Size, Detail::ForwardLimit::SIZE);
    if (target > m_Size)
        throw SeekOutOfRangeException();
    m_ReadPosition = target;
    return m_ReadPosition;
}

void DiskBuffer::vFlush()
{
}

// Cuts the data at the write position, in the window as well as in the file, and pulls a read
// position beyond the cut back to the new end.
void DiskBuffer::vClearEnd()
{
    if (m_WindowSize != 0) {
        if (m_WritePosition >= m_WindowStart) {
            // The write position may lie beyond what the window holds, hence the smaller of the
            // two.
            m_Memory.SeekP(std::min(m_WritePosition - m_WindowStart, m_Memory.Size()));
            m_Memory.ClearEnd();
        } else {
            // The window lies wholly past the new end: it holds nothing now.
            m_Memory.Clear();
            m_Dirty = false;
            m_WindowStart = m_WritePosition;
        }
    }
    m_Size = m_WritePosition;
    m_ReadPosition = std::min(m_ReadPosition, m_Size);
    if (m_File != nullptr) {
        m_File->Resize(m_Size);
        // The position is asked of the file again, so that the mirror is right whatever the resize
        // did to it.
        m_FilePosition = m_File->Tell();
    }
}

void DiskBuffer::vClear()
{
    DropLookAhead();
    m_ReadPosition = 0;
    m_WritePosition = 0;
    m_Size = 0;
    m_WindowStart = 0;
    // Changes not yet written back are discarded along with everything else.
    m_Dirty = false;
    m_Memory.Clear();
    // Closing removes the file: its name went when it was created.
    m_File.reset();
    m_FilePosition = 0;
}

void DiskBuffer::vClearMemory()
{
    m_Memory.ClearMemory();
}

} // namespace VorskFile
