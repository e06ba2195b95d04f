#pragma once
// A file that sets disk space aside in whole increments ahead of its
// logical end, so that appending records does not go to the file system
// for space on every write (the index engine's transaction files, the
// documents manager's data file).
//
// Two sizes: the logical size (Size(): the bytes written or sought to)
// and the allocated size (Allocated(): the space set aside while the file
// is open, at least the logical size). Growth rounds the allocated size up
// to the next multiple of the step past the end that an operation needs:
// the step is the increment, or while less than the increment is set
// aside about the allocated size (the largest power of two not above it,
// at least MIN_GROWTH_STEP), so that a small open file sets aside about
// as much as it holds rather than a whole increment. The space is reserved beyond the file's end without lengthening
// the file where the file system can do so, so the file's length stays its
// logical size even when the process dies; elsewhere the file is
// lengthened to the allocated size while open. Flush and Close cut the
// file back to its logical size (releasing the reserve), then write it to
// the disk: a closed file is never longer than its logical size.
//
// Reads never reach past the logical size, and a seek forward from the
// current position may not pass it; a seek forward from the start or the
// end may, and lengthens the logical file.

#include <VorskFile/VorskFileExport.h>
#include <VorskFile/VorskCFile.h>

namespace VorskFile {

template <class T>
class CFileGrowT : public CFileT<T> {
public:
    using typename CFileBase::CacheHint;
    using typename CFileBase::OpenMode;

    // The smallest growth step of a file smaller than its increment.
    static constexpr std::uint64_t MIN_GROWTH_STEP = 65536;

    // As CFileT's constructor; nothing is opened yet. An increment of 0 is
    // a programming error (std::invalid_argument).
    CFileGrowT(const std::string& fileName, T increment, CacheHint hint = CFileBase::NORMAL, bool buffered = true,
               bool sparse = false);
    // Closes the file as Close does; a failure cannot be reported here.
    ~CFileGrowT() override;

    // Grows the allocated size first when the write ends past it; the
    // logical size follows the bytes written only.
    std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override;
    // Reads at most up to the logical size. With `all`, a read cut short
    // there (or anywhere) throws the READ error.
    std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count, bool all) override;
    // CFileT's Open; the allocated size is the file's size.
    void Open(OpenMode mode) override;
    // Flush, then close (also when the flush fails; its error is thrown).
    void Close() override;
    // Close, then remove the file.
    void Delete() override;
    // Refused with SeekOutOfRangeException before anything changes: any
    // move backward from the start, backward past 0 or past the size from
    // the end, forward from the current position past the logical size,
    // forward from the end past the position range. Another move method
    // aims at 0. A target past the allocated size grows the file first; a
    // target past the logical size becomes the logical size.
    void Seek(T offset, std::int32_t moveMethod, std::int32_t direction) override;
    // CFileT's; the allocated size follows (the same size without `force`
    // changes nothing).
    void Resize(T newSize, bool force = false) override;
    // When writable: cuts the file back to its logical size and writes it
    // to the disk. The allocated size is the logical size afterwards.
    void Flush() override;
    void Extend(T count) override;

    T GetIncrement() const { return m_Increment; }
    T Allocated() const { return m_Allocated; }

private:
    // Makes the allocated size reach `end`. Refused with the SEEK error on
    // a file not open for writing, or past the position range; a full disk
    // is FileNotEnoughFreeSpace (message 13).
    void GrowTo(T end);

    T m_Increment;
    T m_Allocated = 0;
    // Whether the file system reserves space without lengthening the file;
    // cleared at the first refusal.
    bool m_CanReserve = true;
};

extern template class VORSKFILE_EXPORT CFileGrowT<unsigned int>;
extern template class VORSKFILE_EXPORT CFileGrowT<std::uint64_t>;

} // namespace VorskFile
