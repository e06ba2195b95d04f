#include <VorskFile/VorskCFileGrow.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include "VorskFileIO.h"
#include "VorskSeekTarget.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <stdexcept>

namespace VorskFile {

namespace {

// The largest position of T that the system accepts.
template <class T>
constexpr std::uint64_t POSITION_LIMIT =
    std::min<std::uint64_t>(std::numeric_limits<T>::max(), std::numeric_limits<std::int64_t>::max());

} // namespace

template <class T>
CFileGrowT<T>::CFileGrowT(const std::string& fileName, T increment, CacheHint hint, bool buffered, bool sparse)
    : CFileT<T>(fileName, hint, buffered, sparse), m_Increment(increment)
{
    if (increment == 0)
        throw std::invalid_argument("CFileGrowT: the growth increment must be at least 1");
}

template <class T>
CFileGrowT<T>::~CFileGrowT()
{
    if (!this->IsOpen())
        return;
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from a destructor; the file is closed.
    }
}

template <class T>
void CFileGrowT<T>::GrowTo(T end)
{
    if (end <= m_Allocated)
        return;
    if (!this->IsOpen() || !this->IsWritable())
        this->Fail(CFileBase::SEEK, EBADF);
    if (end > POSITION_LIMIT<T>)
        this->Fail(CFileBase::SEEK, EFBIG);

    // Past `end` by at least one step, then to a multiple of it. The step
    // is the increment once the file has that much set aside; before, it
    // is about what the file has (the largest power of two not above it,
    // at least MIN_GROWTH_STEP): the space set aside doubles, so that a
    // file of a few bytes does not hold a whole increment of disk while it
    // is open, and a growing one still asks for space a few times only.
    using Wide = unsigned __int128;
    const Wide increment =
        std::min<Wide>(m_Increment, std::max<Wide>(MIN_GROWTH_STEP, std::bit_floor(std::uint64_t(m_Allocated))));
    Wide grown = Wide(m_Allocated) + (Wide(end - m_Allocated) / increment + 1) * increment;
    grown = (grown + increment - 1) / increment * increment;
    grown = std::max<Wide>(grown, end);
    grown = std::min<Wide>(grown, POSITION_LIMIT<T>);
    const auto target = static_cast<T>(grown);

    const int descriptor = this->m_Handle.Ref();
    int error = EOPNOTSUPP;
    if (m_CanReserve) {
        error = FileIO::Reserve(descriptor, m_Allocated, target - m_Allocated);
        if (error == EOPNOTSUPP)
            m_CanReserve = false;
    }
    if (!m_CanReserve) {
        // The file system cannot set space aside past the end: the file is
        // lengthened to the allocated size instead, as long as it is open.
        error = FileIO::Allocate(descriptor, m_Allocated, target - m_Allocated);
        if (error != 0)
            FileIO::Truncate(descriptor, m_Allocated);
    }
    if (error != 0) {
        if (FileIO::IsDiskFull(error))
            FileIO::ThrowAs<FileNotEnoughFreeSpace>(
                VORSK_FILE_MESSAGE(FileMessages::CANNOT_SEEK, error, this->FullPath()));
        this->Fail(CFileBase::SEEK, error);
    }
    m_Allocated = target;
}

template <class T>
std::uint32_t CFileGrowT<T>::Write(const void* buffer, std::uint32_t size, std::uint32_t count)
{
    const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
    if (total > std::numeric_limits<std::uint32_t>::max())
        this->Fail(CFileBase::WRITE, EOVERFLOW);
    if (total == 0)
        return 0;
    if (total > POSITION_LIMIT<T> - std::min<std::uint64_t>(this->m_Position, POSITION_LIMIT<T>))
        this->Fail(CFileBase::WRITE, EFBIG);
    GrowTo(static_cast<T>(this->m_Position + total));
    return CFileT<T>::Write(buffer, size, count);
}

template <class T>
std::uint32_t CFileGrowT<T>::Read(void* buffer, std::uint32_t size, std::uint32_t count, bool all)
{
    const std::uint64_t total = static_cast<std::uint64_t>(size) * count;
    if (total > std::numeric_limits<std::uint32_t>::max())
        this->Fail(CFileBase::READ, EOVERFLOW);
    // The reserved tail past the logical end is never read.
    const std::uint64_t available = this->m_Position < this->m_Size ? this->m_Size - this->m_Position : 0;
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, available));
    if (all && wanted < total)
        this->Fail(CFileBase::READ, 0);
    if (wanted == 0)
        return 0;
    return CFileT<T>::Read(buffer, wanted, 1, all);
}

template <class T>
void CFileGrowT<T>::Open(OpenMode mode)
{
    CFileT<T>::Open(mode);
    m_Allocated = this->m_Size;
}

template <class T>
void CFileGrowT<T>::Flush()
{
    if (this->IsWritable() && this->IsOpen()) {
        // Cut back first, then synchronise: what reaches the disk is the
        // logical file, never a reserved tail that a later open would take
        // for data.
        this->SetEndOfFile(this->m_Size);
        CFileT<T>::Flush();
    }
    m_Allocated = this->m_Size;
}

template <class T>
void CFileGrowT<T>::Close()
{
    if (this->IsOpen()) {
        try {
            Flush();
        } catch (...) {
            CFileT<T>::Close();
            throw;
        }
    }
    CFileT<T>::Close();
}

template <class T>
void CFileGrowT<T>::Delete()
{
    // The content is going: nothing to cut back or write out.
    CFileT<T>::Close();
    CFileT<T>::Delete();
}

template <class T>
void CFileGrowT<T>::Seek(T offset, std::int32_t moveMethod, std::int32_t direction)
{
    using Buffer = Vorsk::BinaryStreamBufT<T>;
    std::int32_t origin;
    switch (moveMethod) {
    case CFileBase::FROM_BEGIN: origin = Buffer::BEGIN; break;
    case CFileBase::FROM_CURRENT: origin = Buffer::CURRENT; break;
    case CFileBase::FROM_END: origin = Buffer::END; break;
    default: origin = -1; break; // aims at 0
    }
    const T target = Detail::SeekTarget<T>(offset, origin, direction, this->m_Position, this->m_Size,
                                           Detail::ForwardLimit::SIZE);
    if (!this->IsOpen())
        this->Fail(CFileBase::SEEK, EBADF);
    GrowTo(target);
    if (target == this->m_Position)
        return;
    this->m_Position = target;
    this->m_Size = std::max(this->m_Size, this->m_Position);
}

template <class T>
void CFileGrowT<T>::Resize(T newSize, bool force)
{
    if (newSize == this->m_Size && !force)
        return;
    CFileT<T>::Resize(newSize, force);
    m_Allocated = this->m_Size;
}

template <class T>
void CFileGrowT<T>::Extend(T count)
{
    CFileT<T>::Extend(count);
    m_Allocated = this->m_Size;
}

template class CFileGrowT<unsigned int>;
template class CFileGrowT<std::uint64_t>;

} // namespace VorskFile
