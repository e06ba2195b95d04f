#pragma once
// File steps shared by the index files of a slice (postings, position
// files, document lists, indexed documents). Private to the library.

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskVector.h>
#include <VorskFile/VorskCFileGrow.h>
#include <VorskFile/VorskFileExceptions.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace Tolvan::Detail {

inline constexpr std::uint32_t INDEX_FILE_COPY_PIECE = 32768;

// Opens a store's file: read-write (created when missing, never emptied),
// or for reading, in which case a missing file is first created empty.
template <class T>
void OpenIndexFile(VorskFile::CFileGrowT<T>& file, bool readOnly)
{
    if (!readOnly) {
        file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
        return;
    }
    std::error_code error;
    if (!std::filesystem::exists(file.GetFileName(), error)) {
        file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
        file.Close();
    }
    file.Open(VorskFile::CFileBase::MODE_READ);
}

// Moves the file to `offset` for a read of `bytes` bytes that a stored
// record asks for. A read that would pass the file's end is refused with
// SeekOutOfRangeException before the move: a seek past the end would
// lengthen a writable file.
template <class T>
void SeekToRead(VorskFile::CFileGrowT<T>& file, std::uint64_t offset, std::uint64_t bytes)
{
    const std::uint64_t size = file.Size();
    if (offset > size || bytes > size - offset)
        throw VorskFile::SeekOutOfRangeException();
    file.Seek(static_cast<T>(offset), VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
}

// Copies the next `length` bytes of `source` into `file` at `offset`, in
// pieces of at most 32 KiB. The source ending early is its end-of-data
// error.
template <class T>
void CopyIntoFile(Vorsk::BinaryStream& source, VorskFile::CFileGrowT<T>& file, T offset, std::uint32_t length)
{
    char piece[INDEX_FILE_COPY_PIECE];
    file.Seek(offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t count = std::min(INDEX_FILE_COPY_PIECE, length - done);
        source.Read(piece, count);
        file.Write(piece, 1, count);
        done += count;
    }
}

// Puts the elements of `front` before those of `list`.
template <class T>
void PrependList(Vorsk::FastVector<T>& list, const Vorsk::FastVector<T>& front)
{
    const std::size_t old = list.size();
    const std::size_t added = front.size();
    if (added == 0)
        return;
    list.resize(old + added);
    std::memmove(static_cast<void*>(list.data() + added), list.data(), old * sizeof(T));
    std::memcpy(static_cast<void*>(list.data()), front.data(), added * sizeof(T));
}

// The size of a file, 0 when it does not exist.
inline std::uint64_t FileSizeIfAny(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

} // namespace Tolvan::Detail
