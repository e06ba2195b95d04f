/*
 * Opens a file on its own descriptor and lends out its bytes through one growing mapping, where
 * Cover checks the file's length before it raises the readable bound.
 */
#include "FileReadMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace Tolvan::Detail {

FileReadMapping::FileReadMapping(const std::string& path)
    : m_Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
}

FileReadMapping::~FileReadMapping()
{
    Unmap();
    if (m_Descriptor >= 0)
        ::close(m_Descriptor);
}

void FileReadMapping::Unmap()
{
    if (m_Bytes != nullptr)
        ::munmap(const_cast<std::uint8_t*>(m_Bytes), m_Mapped);
    m_Bytes = nullptr;
    m_Mapped = 0;
    m_Covered = 0;
}

std::uint64_t FileReadMapping::Cover(std::uint64_t size)
{
    if (size <= m_Covered || m_Descriptor < 0)
        return m_Covered;
    struct stat status {};
    if (::fstat(m_Descriptor, &status) != 0 || status.st_size <= 0)
        return m_Covered;
    const std::uint64_t reach = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(status.st_size));
    if (reach > m_Mapped) {
        // Rounds up to whole steps: a reach of 20 MiB maps 32 MiB, so Cover can go on to 32 MiB
        // without another mremap.
        const std::uint64_t length = (reach + MAPPING_STEP - 1) / MAPPING_STEP * MAPPING_STEP;
        void* address = m_Bytes == nullptr
                            ? ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_Descriptor, 0)
                            : ::mremap(const_cast<std::uint8_t*>(m_Bytes), m_Mapped, length, MREMAP_MAYMOVE);
        if (address == MAP_FAILED) {
            // A failed mremap leaves the old mapping in place, so it is given up here and the
            // bound falls to 0.
            Unmap();
            return 0;
        }
        m_Bytes = static_cast<const std::uint8_t*>(address);
        m_Mapped = length;
    }
    m_Covered = reach;
    return m_Covered;
}

} // namespace Tolvan::Detail
