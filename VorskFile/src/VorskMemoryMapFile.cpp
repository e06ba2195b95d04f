#include <VorskFile/VorskMemoryMapFile.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include "VorskFileIO.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <utility>

namespace VorskFile {

namespace {

// Whether `path` names something (a missing name means Open creates it).
bool NameExists(const std::string& path) noexcept
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Writes [address, address + length) of a shared mapping to the disk and
// waits for it.
int SyncRange(void* address, std::uint64_t length) noexcept
{
    return ::msync(address, length, MS_SYNC) == 0 ? 0 : errno;
}

// Address space reserved for a whole mapping of `size` bytes: room to
// double, and never less than a size that most files stay under.
constexpr std::uint64_t MIN_WHOLE_RESERVATION = std::uint64_t(256) << 20;

std::uint64_t WholeReservation(std::uint64_t size) noexcept
{
    if (size > std::numeric_limits<std::uint64_t>::max() / 4)
        return size;
    return std::max(2 * size, MIN_WHOLE_RESERVATION);
}

} // namespace

MemoryMapFile::MemoryMapFile(const std::string& fileName) : m_FileName(fileName) {}

MemoryMapFile::~MemoryMapFile()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; the file is closed anyway.
    }
}

void MemoryMapFile::Open(OpenMode mode)
{
    if (mode != MODE_READ && mode != MODE_READ_WRITE && mode != MODE_CREATE)
        Throw(mode == MODE_READ ? OPEN_READ : OPEN_WRITE, EINVAL);
    // The file held goes first, views and all: its lock would refuse this
    // very open, and its mapping must not outlive the descriptor it maps.
    if (IsOpen()) {
        UnmapAll();
        m_File.Close();
    }
    m_Mapped = false;
    m_Size = 0;
    m_Backed.clear();
    OpenByName(mode);
}

void MemoryMapFile::OpenByName(OpenMode mode)
{
    const Action failure = mode == MODE_READ ? OPEN_READ : OPEN_WRITE;
    FileIO::OpenRequest request;
    switch (mode) {
    case MODE_READ: request.sharing = FileIO::Sharing::READ; break;
    case MODE_READ_WRITE: request.disposition = FileIO::Disposition::OPEN_ALWAYS; break;
    case MODE_CREATE: request.disposition = FileIO::Disposition::CREATE_ALWAYS; break;
    default: Throw(failure, EINVAL);
    }
    if (mode != MODE_READ) {
        request.access = FileIO::Access::READ_WRITE;
        request.sharing = FileIO::Sharing::NONE;
    }

    const bool created = mode != MODE_READ && !NameExists(m_FileName);
    int descriptor = -1;
    if (const int error = FileIO::Open(m_FileName, request, descriptor))
        Throw(failure, error);
    Vorsk::Handle opened(descriptor);
    std::uint64_t size = 0;
    if (const int error = FileIO::FileSize(descriptor, size))
        Throw(failure, error);
    // A new name is durable only once its directory is.
    if (created) {
        if (const int error = FileIO::SyncParentDirectory(m_FileName))
            Throw(failure, error);
    }

    m_File = std::move(opened);
    m_Mode = mode;
    m_Size = std::max<std::uint64_t>(size, GRANULARITY);
    if (const int error = CreateFileMappingObject()) {
        m_File.Close();
        m_Size = 0;
        Throw(failure, error);
    }
}

void MemoryMapFile::Reopen(OpenMode mode)
{
    const Action failure = mode == MODE_READ ? OPEN_READ : OPEN_WRITE;
    if (mode != MODE_READ && mode != MODE_READ_WRITE && mode != MODE_CREATE)
        Throw(failure, EINVAL);
    if (!IsOpen()) {
        Open(mode);
        return;
    }
    m_Backed.clear();
    const bool writable = mode != MODE_READ;
    if (writable == IsWritable() && mode != MODE_CREATE) {
        m_Mode = mode;
        Reload();
        return;
    }
    UnmapAll();
    m_Mapped = false;
    if (writable == IsWritable()) {
        // Emptied in place, as the open of a new file would leave it.
        const int emptied = FileIO::Truncate(m_File.Ref(), 0);
        if (emptied != 0) {
            m_File.Close();
            m_Size = 0;
            Throw(failure, emptied);
        }
        m_Mode = mode;
        MapHeld(failure);
        return;
    }
    if (!writable) {
        // The descriptor opened for writing serves reading as well: what
        // was written goes to the disk, and its lock becomes shared in
        // place (the same lock as every copy of the descriptor holds).
        const int synced = FileIO::Sync(m_File.Ref());
        const int locked = synced != 0 ? 0 : FileIO::Lock(m_File.Ref(), FileIO::Sharing::READ);
        if (synced != 0 || locked != 0) {
            m_File.Close();
            m_Size = 0;
            Throw(synced != 0 ? FLUSH : failure, synced != 0 ? synced : locked);
        }
        m_Mode = mode;
        MapHeld(failure);
        return;
    }
    // Writing takes a descriptor of its own. The lock of the one held goes
    // explicitly first, for every copy of it: closing alone would leave it
    // with a copy that a child started meanwhile still holds, and that
    // lock would refuse the new one.
    Vorsk::Handle reading(std::move(m_File));
    FileIO::Unlock(reading.Ref());
    try {
        OpenByName(mode);
    } catch (...) {
        // The file stays held for reading when its lock can be had again.
        if (FileIO::Lock(reading.Ref(), FileIO::Sharing::READ) != 0)
            throw;
        m_File = std::move(reading);
        m_Mode = MODE_READ;
        try {
            MapHeld(OPEN_READ);
        } catch (...) {
        }
        throw;
    }
}

void MemoryMapFile::MapHeld(Action failure)
{
    std::uint64_t size = 0;
    if (const int error = FileIO::FileSize(m_File.Ref(), size)) {
        m_File.Close();
        m_Size = 0;
        Throw(failure, error);
    }
    m_Size = std::max<std::uint64_t>(size, GRANULARITY);
    if (const int error = CreateFileMappingObject()) {
        m_File.Close();
        m_Size = 0;
        Throw(failure, error);
    }
}

int MemoryMapFile::Lengthen(std::uint64_t size) noexcept
{
    std::uint64_t fileSize = 0;
    if (const int error = FileIO::FileSize(m_File.Ref(), fileSize))
        return error;
    if (size <= fileSize)
        return 0;
    // A small file stays sparse: only the blocks written through its views
    // take room. Past the limit the new bytes get their blocks, and so do
    // the holes left while the file was small. A file backed on demand
    // stays sparse at any size: its user backs each range before it
    // writes there.
    if (size <= SPARSE_LIMIT || m_BackedOnDemand)
        return FileIO::Lengthen(m_File.Ref(), size);
    const std::uint64_t from = fileSize <= SPARSE_LIMIT ? 0 : fileSize;
    return FileIO::Allocate(m_File.Ref(), from, size - from);
}

void MemoryMapFile::Back(std::uint64_t offset, std::uint64_t length)
{
    if (!IsOpen() || !IsWritable())
        Throw(RESIZE, EBADF);
    // A small file's holes are backed here too when its user backs every
    // range it writes: another writer may have filled the volume since the
    // file grew, and a write through a view into an unbacked page of a
    // full volume faults the process instead of raising the exception.
    if (m_Size <= SPARSE_LIMIT && !m_BackedOnDemand)
        return;
    if (length == 0)
        return;
    if (offset > std::numeric_limits<std::uint64_t>::max() - length)
        Throw(RESIZE, EFBIG);
    // A range backed since the open and not released since has its blocks:
    // a user that takes the same free regions again and again (a B-tree's
    // pages after each commit) makes no call for them.
    const std::uint64_t end = offset + length;
    if (IsBacked(offset, end))
        return;
    if (const int error = FileIO::Allocate(m_File.Ref(), offset, length)) {
        if (FileIO::IsDiskFull(error))
            FileIO::ThrowAs<FileNotEnoughFreeSpace>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_SEEK, error, m_FileName));
        Throw(RESIZE, error);
    }
    NoteBacked(offset, end);
}

bool MemoryMapFile::IsBacked(std::uint64_t from, std::uint64_t to) const noexcept
{
    auto after = m_Backed.upper_bound(from);
    if (after == m_Backed.begin())
        return false;
    return std::prev(after)->second >= to;
}

void MemoryMapFile::NoteBacked(std::uint64_t from, std::uint64_t to) noexcept
{
    try {
        // Joined with every range it touches or meets.
        auto first = m_Backed.upper_bound(from);
        if (first != m_Backed.begin() && std::prev(first)->second >= from)
            --first;
        auto last = first;
        for (; last != m_Backed.end() && last->first <= to; ++last) {
            from = std::min(from, last->first);
            to = std::max(to, last->second);
        }
        m_Backed.erase(first, last);
        m_Backed.emplace(from, to);
    } catch (...) {
        // Unnoted, the range is only backed again by its next Back.
    }
}

void MemoryMapFile::ForgetBacked(std::uint64_t from, std::uint64_t to) noexcept
{
    try {
        auto first = m_Backed.upper_bound(from);
        if (first != m_Backed.begin() && std::prev(first)->second > from)
            --first;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
        auto last = first;
        for (; last != m_Backed.end() && last->first < to; ++last) {
            if (last->first < from)
                kept.emplace_back(last->first, from);
            if (last->second > to)
                kept.emplace_back(to, last->second);
        }
        m_Backed.erase(first, last);
        m_Backed.insert(kept.begin(), kept.end());
    } catch (...) {
        // Nothing can be known backed any more.
        m_Backed.clear();
    }
}

void MemoryMapFile::Release(std::uint64_t offset, std::uint64_t length) noexcept
{
    if (!IsOpen() || !IsWritable())
        return;
    ForgetBacked(offset, length > std::numeric_limits<std::uint64_t>::max() - offset
                             ? std::numeric_limits<std::uint64_t>::max()
                             : offset + length);
    // A file system that cannot punch holes keeps the blocks: only room
    // is lost, and the range is rewritten before it is read again.
    static_cast<void>(FileIO::PunchHole(m_File.Ref(), offset, length));
}

int MemoryMapFile::CreateFileMappingObject()
{
    if (m_Mapped || m_Size == 0 || !IsOpen())
        return 0;
    if (IsWritable()) {
        if (const int error = Lengthen(m_Size))
            return error;
    } else {
        // A read-only mapping cannot lengthen the file, and a view past
        // the file's end would fault.
        std::uint64_t size = 0;
        if (const int error = FileIO::FileSize(m_File.Ref(), size))
            return error;
        if (size < m_Size)
            return EINVAL;
    }
    m_Mapped = true;
    return 0;
}

void MemoryMapFile::UnmapAll() noexcept
{
    for (const auto& [offset, view] : m_Views)
        ::munmap(view.address, view.length);
    m_Views.clear();
    ReleaseWhole();
}

int MemoryMapFile::MapInto(const Reservation& reservation, std::uint64_t from, std::uint64_t to) const noexcept
{
    if (from > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return EINVAL;
    const int protection = IsWritable() ? PROT_READ | PROT_WRITE : PROT_READ;
    // Over the reserved range, which nothing else can have taken.
    void* address = ::mmap(reservation.address + from, to - from, protection, MAP_SHARED | MAP_FIXED, m_File.Ref(),
                           static_cast<off_t>(from));
    return address == MAP_FAILED ? errno : 0;
}

std::uint8_t* MemoryMapFile::MapWhole()
{
    if (m_Whole.address != nullptr && m_Whole.mapped == m_Size)
        return m_Whole.address;
    if (!m_Mapped)
        Throw(GET_VIEW, EBADF);
    if (m_Whole.address != nullptr && m_Size <= m_Whole.reserved) {
        // Grown in place: the bytes already mapped keep their addresses.
        if (const int error = MapInto(m_Whole, m_Whole.mapped, m_Size))
            Throw(GET_VIEW, error);
        m_Whole.mapped = m_Size;
        return m_Whole.address;
    }

    // A new reservation: inaccessible address space without memory behind
    // it, into which the file is mapped from its start.
    if (m_Whole.address != nullptr)
        m_Retired.reserve(m_Retired.size() + 1);
    Reservation whole;
    whole.reserved = WholeReservation(m_Size);
    void* area = ::mmap(nullptr, whole.reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        Throw(GET_VIEW, errno);
    whole.address = static_cast<std::uint8_t*>(area);
    if (const int error = MapInto(whole, 0, m_Size)) {
        ::munmap(area, whole.reserved);
        Throw(GET_VIEW, error);
    }
    whole.mapped = m_Size;
    // The old mapping still shows the same file: addresses taken from it
    // stay valid until the owner says it holds none.
    if (m_Whole.address != nullptr)
        m_Retired.push_back(m_Whole);
    m_Whole = whole;
    return m_Whole.address;
}

void MemoryMapFile::ReleaseWhole() noexcept
{
    ReleaseRetired();
    if (m_Whole.address != nullptr)
        ::munmap(m_Whole.address, m_Whole.reserved);
    m_Whole = Reservation();
}

void MemoryMapFile::ReleaseRetired() noexcept
{
    for (const Reservation& retired : m_Retired)
        ::munmap(retired.address, retired.reserved);
    m_Retired.clear();
}

void MemoryMapFile::Close()
{
    // Unmapping keeps the written pages in the system's cache; one
    // synchronisation of the file then writes every one of them.
    UnmapAll();
    m_Mapped = false;
    m_Backed.clear();
    if (!IsOpen())
        return;
    const int error = IsWritable() ? FileIO::Sync(m_File.Ref()) : 0;
    m_File.Close();
    if (error != 0)
        Throw(FLUSH, error);
}

void MemoryMapFile::Reload()
{
    const Action failure = m_Mode == MODE_READ ? OPEN_READ : OPEN_WRITE;
    if (!IsOpen())
        Throw(failure, EBADF);
    UnmapAll();
    m_Mapped = false;
    m_Backed.clear();
    if (const int synced = IsWritable() ? FileIO::Sync(m_File.Ref()) : 0) {
        m_File.Close();
        m_Size = 0;
        Throw(FLUSH, synced);
    }
    MapHeld(failure);
}

void MemoryMapFile::Delete()
{
    // The content is going: no need to write it out first.
    UnmapAll();
    m_File.Close();
    m_Mapped = false;
    m_Backed.clear();
    if (FileIO::IsFile(m_FileName)) {
        if (const int error = FileIO::Remove(m_FileName))
            Throw(DELETE, error);
    }
}

void* MemoryMapFile::GetView(std::uint64_t offset, std::uint32_t length)
{
    if (offset > m_Size || length > m_Size - offset)
        Throw(GET_VIEW, EINVAL);
    const auto found = m_Views.find(offset);
    if (found != m_Views.end())
        return found->second.address;

    if (!m_Mapped)
        Throw(GET_VIEW, EBADF);
    const std::uint64_t viewLength = length == 0 ? GRANULARITY : length;
    // The granularity is the system's rule for view offsets; past the
    // mapped size a view would reach pages without disk blocks.
    if (offset % GRANULARITY != 0 || viewLength > m_Size - offset ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        Throw(GET_VIEW, EINVAL);
    const int protection = IsWritable() ? PROT_READ | PROT_WRITE : PROT_READ;
    void* address = ::mmap(nullptr, viewLength, protection, MAP_SHARED, m_File.Ref(), static_cast<off_t>(offset));
    if (address == MAP_FAILED)
        Throw(GET_VIEW, errno);
    try {
        m_Views.emplace(offset, View{address, viewLength});
    } catch (...) {
        ::munmap(address, viewLength);
        throw;
    }
    return address;
}

void MemoryMapFile::ReleaseView(std::uint64_t offset, bool flush)
{
    const auto found = m_Views.find(offset);
    if (found == m_Views.end())
        return;
    if (flush && IsWritable()) {
        if (const int error = SyncRange(found->second.address, found->second.length))
            Throw(FLUSH, error);
    }
    ::munmap(found->second.address, found->second.length);
    m_Views.erase(found);
}

void MemoryMapFile::FlushView(std::uint64_t offset, std::uint32_t length)
{
    const auto found = m_Views.find(offset);
    if (found == m_Views.end() || !IsWritable())
        return;
    const std::uint64_t bytes = length == 0 ? found->second.length : std::min<std::uint64_t>(length, found->second.length);
    if (const int error = SyncRange(found->second.address, bytes))
        Throw(FLUSH, error);
}

void MemoryMapFile::Flush()
{
    UnmapAll();
    if (IsOpen() && IsWritable()) {
        if (const int error = FileIO::Sync(m_File.Ref()))
            Throw(FLUSH, error);
    }
}

void MemoryMapFile::Sync()
{
    if (IsOpen() && IsWritable()) {
        if (const int error = FileIO::SyncData(m_File.Ref()))
            Throw(FLUSH, error);
    }
}

void MemoryMapFile::Write(std::uint64_t offset, const void* data, std::uint32_t length)
{
    if (!IsOpen() || !IsWritable())
        Throw(GET_VIEW, EBADF);
    if (offset > m_Size || length > m_Size - offset)
        Throw(GET_VIEW, EINVAL);
    const FileIO::Transfer transfer = FileIO::WriteAt(m_File.Ref(), data, length, offset);
    if (transfer.bytes != length)
        Throw(FLUSH, transfer.error);
}

void MemoryMapFile::Resize(std::uint64_t size)
{
    UnmapAll();
    // A cut takes blocks, a lengthening back on failure too.
    m_Backed.clear();
    if (!IsOpen())
        Throw(RESIZE, EBADF);
    std::uint64_t fileSize = 0;
    if (const int error = FileIO::FileSize(m_File.Ref(), fileSize))
        Throw(RESIZE, error);
    if (size < m_Size) {
        if (!IsWritable())
            Throw(RESIZE, EBADF);
        if (const int error = FileIO::Truncate(m_File.Ref(), size))
            Throw(RESIZE, error);
    }
    const std::uint64_t oldSize = m_Size;
    m_Mapped = false;
    m_Size = size;
    if (const int error = CreateFileMappingObject()) {
        // Back to the size held before: a partly lengthened file would
        // leave blocks that nothing maps.
        if (IsWritable() && size > fileSize)
            FileIO::Truncate(m_File.Ref(), fileSize);
        m_Size = oldSize;
        CreateFileMappingObject();
        if (FileIO::IsDiskFull(error))
            FileIO::ThrowAs<FileNotEnoughFreeSpace>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_SEEK, error, m_FileName));
        Throw(RESIZE, error);
    }
}

void MemoryMapFile::Extend(std::uint64_t size)
{
    if (!IsOpen() || !IsWritable())
        Throw(RESIZE, EBADF);
    if (size <= m_Size)
        return;
    std::uint64_t fileSize = 0;
    if (const int error = FileIO::FileSize(m_File.Ref(), fileSize))
        Throw(RESIZE, error);
    // Views stay valid: they map file ranges that keep existing.
    if (const int error = Lengthen(size)) {
        if (size > fileSize)
            FileIO::Truncate(m_File.Ref(), fileSize);
        if (FileIO::IsDiskFull(error))
            FileIO::ThrowAs<FileNotEnoughFreeSpace>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_SEEK, error, m_FileName));
        Throw(RESIZE, error);
    }
    m_Size = size;
    m_Mapped = true;
}

void MemoryMapFile::Throw(Action action, int error) const
{
    switch (action) {
    case OPEN_READ:
        FileIO::ThrowAs<FileCannotOpenException>(
            VORSK_FILE_MESSAGE(FileMessages::CANNOT_OPEN_READ, error, m_FileName));
    case OPEN_WRITE:
        FileIO::ThrowAs<FileCannotOpenException>(
            VORSK_FILE_MESSAGE(FileMessages::CANNOT_OPEN_WRITE, error, m_FileName));
    case DELETE:
        FileIO::ThrowAs<FileException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_DELETE, error, m_FileName));
    case GET_VIEW:
        FileIO::ThrowAs<FileException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_GET_VIEW, error, m_FileName));
    case FLUSH:
        FileIO::ThrowWriteError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_WRITE, error, m_FileName), error);
    case RESIZE:
        FileIO::ThrowAs<FileException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_SEEK, error, m_FileName));
    }
    throw FileException();
}

} // namespace VorskFile
