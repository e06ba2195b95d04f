// The change counter of a hive, in the first bytes of its lock file.

#include "RegistryFiles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::RegistryDetail {

namespace {

constexpr std::size_t COUNTER_BYTES = sizeof(std::uint64_t);

// Maps the counter of an open lock file; null when the file is too short
// to hold one (mapping past its end would fault on access).
void* MapCounter(int descriptor, int protection)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < static_cast<off_t>(COUNTER_BYTES))
        return nullptr;
    void* mapped = mmap(nullptr, COUNTER_BYTES, protection, MAP_SHARED, descriptor, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

} // namespace

ChangeCounter::~ChangeCounter()
{
    if (m_Counter != nullptr)
        munmap(const_cast<std::uint64_t*>(m_Counter), COUNTER_BYTES);
}

bool ChangeCounter::Attach(const std::string& lockPath)
{
    if (m_Counter != nullptr)
        return true;
    const int descriptor = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // The mapping outlives the descriptor.
    void* mapped = MapCounter(descriptor, PROT_READ);
    close(descriptor);
    m_Counter = static_cast<const std::uint64_t*>(mapped);
    return m_Counter != nullptr;
}

std::uint64_t ChangeCounter::Load() const
{
    // The word is shared with other processes' writers, which store it
    // whole (an aligned eight-byte word of a mapped page).
    return std::atomic_ref<std::uint64_t>(*const_cast<std::uint64_t*>(m_Counter)).load(std::memory_order_acquire);
}

std::uint64_t ChangeCounter::Bump(int lockDescriptor)
{
    struct stat status;
    if (fstat(lockDescriptor, &status) != 0)
        return 0;
    // A lock file of an older writer is empty: it gets its counter, the
    // only change ever made to its length.
    if (status.st_size < static_cast<off_t>(COUNTER_BYTES) &&
        ftruncate(lockDescriptor, static_cast<off_t>(COUNTER_BYTES)) != 0)
        return 0;
    void* mapped = MapCounter(lockDescriptor, PROT_READ | PROT_WRITE);
    if (mapped == nullptr)
        return 0;
    const std::uint64_t count =
        std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t*>(mapped)).fetch_add(1, std::memory_order_release) +
        1;
    munmap(mapped, COUNTER_BYTES);
    return count;
}

} // namespace Platform::RegistryDetail
