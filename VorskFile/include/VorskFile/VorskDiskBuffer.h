#pragma once
// A buffer for data that is usually small but may be very large: it keeps
// a window of at most `memoryLimit` bytes in memory and the rest in a
// temporary file, which it creates only when the data first outgrows the
// window. Data that never grows past the window never touches the disk.
//
// The temporary file has no name that anyone could reach or foresee: it is
// made without a name in the directory (O_TMPFILE) or, on a file system
// that has no such files, as "<directory>/VorskDiskBuffer-XXXXXX.tmp" with
// the six X unpredictable, created new (never over an existing name or
// link, another name tried while they are taken) and removed at once. No
// name planted in the directory beforehand can catch it or make it fail. It
// is written without write-through and goes away when the buffer is cleared
// or destroyed, and also when the process ends. Without a directory the
// file goes to the private temporary directory of the user ("<TMPDIR or
// /tmp>/kyto-tmp-<uid>", mode 0700). A process that runs as root over files
// of other accounts gives its buffers a directory of its own that nobody
// else may write to: a directory another account owns could be swapped for
// something else under it.
//
// While spilled, the window follows the last read or write that fell
// outside it. Seeks stay within the data (SeekOutOfRangeException): the
// write side does not extend it. Failures of the temporary file throw the
// file exceptions out of the operation that needed it.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskFile {

template <class T>
class CFileT;

class VORSKFILE_EXPORT DiskBuffer : public Vorsk::BinaryStreamBuf {
public:
    static const std::string DEFAULT_NAME_TEMPLATE; // "VorskDiskBuffer-"
    static const std::string DEFAULT_NAME_EXT;      // "tmp"

    // `directory`: where the temporary file goes (UTF-8; empty: the user's
    // private temporary directory). `chunkSize`: of the memory window.
    // `memoryLimit`: the window's size; 0 sends every byte to the file.
    DiskBuffer(const std::string& directory, std::uint32_t chunkSize, std::uint32_t memoryLimit);
    ~DiskBuffer() override;

    DiskBuffer(const DiskBuffer&) = delete;
    DiskBuffer& operator=(const DiskBuffer&) = delete;

    std::uint32_t MemoryBufferSize() const { return m_WindowSize; }
    // The directory given at construction.
    const std::string& Path() const { return m_Directory; }
    // Whether the data has a temporary file now.
    bool IsSpilled() const { return m_File != nullptr; }

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override { return m_WritePosition; }
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override { return m_ReadPosition; }
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    // Nothing to do: every byte is in the window or already written to the
    // temporary file, where the next read finds it. The file has no name
    // and goes with the buffer or the process, so nothing can ever read it
    // back from the disk: forcing it there (an fsync per flush, which the
    // conversion step asks for on every buffer it rewinds) would only wait
    // for the disk.
    void vFlush() override;
    // Empties the data and removes the temporary file; a later spill takes
    // a new one.
    void vClear() override;
    void vClearMemory() override;
    // Cuts the data at the write position.
    void vClearEnd() override;
    std::uint32_t vSize() const override { return m_Size; }
    bool vEndOfFile() const override { return m_ReadPosition == m_Size; }

private:
    // The template of the temporary file (CFileBase::MODE_CREATE_TEMPORARY):
    // directory (or the default one) + "/" + template + "XXXXXX" (+ "." +
    // extension).
    static std::string GetTempFileNameW(const std::string& directory, const std::string& nameTemplate,
                                        const std::string& extension);

    bool InWindow(std::uint32_t offset) const
    {
        return offset >= m_WindowStart && offset - m_WindowStart < m_WindowSize;
    }
    // Creates the file when there is none, then moves its position to
    // `offset`.
    void OpenAndSeek(std::uint32_t offset);
    std::uint32_t WriteToFile(const void* source, std::uint32_t count, std::uint32_t offset);
    std::uint32_t ReadFromFile(void* destination, std::uint32_t count, std::uint32_t offset);
    // Moves the window to start at `offset`, writing a dirty window back
    // first and loading what the file holds there.
    void EnsureOffsetInCache(std::uint32_t offset);
    void MoveWindowIfOutside(std::uint32_t offset);

    MemoryBuffer m_Memory;
    std::uint32_t m_WindowStart = 0;
    std::uint32_t m_WindowSize;
    bool m_Dirty = false;
    std::string m_Directory;
    std::unique_ptr<CFileT<unsigned int>> m_File;
    std::uint32_t m_FilePosition = 0;
    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_WritePosition = 0;
    std::uint32_t m_Size = 0;
};

} // namespace VorskFile
