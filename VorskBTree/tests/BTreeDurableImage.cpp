// The wrappers and shadows of the power-loss test double (see the header).

#include "BTreeDurableImage.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

namespace VorskBTree::Testing {

namespace {

// The unit to which msync ranges are rounded and in which Image decides what survived.
constexpr std::uint64_t PAGE = 4096;

using MmapFunction = void* (*)(void*, size_t, int, int, int, off_t);
using MunmapFunction = int (*)(void*, size_t);
using MsyncFunction = int (*)(void*, size_t, int);
using SyncFunction = int (*)(int);

// RTLD_NEXT looks past this object in the search order, so a wrapper reaches the real function
// instead of calling itself.
template <class Function>
Function Next(const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr)
        ::abort();
    return reinterpret_cast<Function>(found);
}

// Device and inode identify the file itself, so a descriptor or mapping made through any path
// finds the same shadow. The ordering lets it serve as a map key.
struct FileId {
    dev_t device;
    ino_t inode;
    friend bool operator<(const FileId& a, const FileId& b)
    {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    }
};

bool IdOf(int descriptor, FileId& id)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    id = {status.st_dev, status.st_ino};
    return true;
}

struct Mapping {
    FileId id;
    std::uint64_t offset;
    std::uint64_t length;
};

// What one tracked file would hold after a power loss: bytes changes only when a flush succeeds,
// while the live content is read through reader.
struct Shadow {
    std::string path;
    int reader = -1; // a descriptor of our own for reading the live bytes
    std::string bytes;
    unsigned long flushes = 0;
};

std::string ReadAll(int descriptor)
{
    std::string content;
    char buffer[1 << 16];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof buffer)) {
        // The explicit offset keeps the read independent of the descriptor's file position. End of
        // file or an error ends the loop with what was read so far.
        const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, at);
        if (got <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

class Registry {
public:
    // Never destroyed: other libraries' finalizers (a preloaded one's too)
    // still map and unmap after this program's statics are gone.
    static Registry& Get()
    {
        static Registry* const registry = new Registry;
        return *registry;
    }

    // Regular files are recorded whether tracked or not, so a file can be tracked after it was
    // mapped. A new mapping at the same address replaces the old record.
    void Mapped(void* address, std::uint64_t length, int descriptor, std::uint64_t offset)
    {
        FileId id;
        if (IdOf(descriptor, id))
            m_Mappings[reinterpret_cast<std::uintptr_t>(address)] = Mapping{id, offset, length};
    }
    void Unmapped(void* address, std::uint64_t length)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(address);
        // Drops the records whose start lies in the range: unmapping 0x2000 bytes at 0x1000
        // removes those starting at 0x1000 and 0x2000, but not at 0x3000.
        m_Mappings.erase(m_Mappings.lower_bound(start), m_Mappings.lower_bound(start + length));
    }
    // msync: whole pages of the range reach the device.
    void Synchronised(void* address, std::uint64_t length)
    {
        if (m_Shadows.empty())
            return;
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        // The first mapping beyond the address; the one before it is the only candidate to contain
        // it, and its length is checked below.
        auto found = m_Mappings.upper_bound(at);
        if (found == m_Mappings.begin())
            return;
        --found;
        const Mapping& mapping = found->second;
        if (at >= found->first + mapping.length)
            return;
        const auto shadow = m_Shadows.find(mapping.id);
        if (shadow == m_Shadows.end())
            return;
        // Rounds the file range outwards: 100 bytes at file offset 5000 become 4096 to 8192, one
        // whole page.
        const std::uint64_t start = (mapping.offset + (at - found->first)) / PAGE * PAGE;
        const std::uint64_t end = (mapping.offset + (at - found->first) + length + PAGE - 1) / PAGE * PAGE;
        std::string live(end - start, '\0');
        const ssize_t got = ::pread(shadow->second.reader, live.data(), live.size(), static_cast<off_t>(start));
        // A read that crosses the end of the file comes back short, so the rounding never makes
        // the shadow longer than the file.
        live.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        std::string& bytes = shadow->second.bytes;
        if (bytes.size() < start + live.size())
            bytes.resize(start + live.size(), '\0');
        bytes.replace(start, live.size(), live);
        ++shadow->second.flushes;
        Observe(shadow->second.path);
    }
    // fsync, fdatasync: the whole file, and its length.
    void SynchronisedFile(int descriptor)
    {
        FileId id;
        if (m_Shadows.empty() || !IdOf(descriptor, id))
            return;
        const auto shadow = m_Shadows.find(id);
        if (shadow == m_Shadows.end())
            return;
        // Replacing everything also takes over a shorter length after a truncation, whereas the
        // msync path can only grow the shadow.
        shadow->second.bytes = ReadAll(shadow->second.reader);
        ++shadow->second.flushes;
        Observe(shadow->second.path);
    }

    void Track(const std::string& path)
    {
        const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        FileId id;
        if (reader < 0 || !IdOf(reader, id))
            throw std::runtime_error("cannot track " + path);
        // The path may now name a new file with another id. Its old shadow has to go first, or
        // Find could still return it. The content at this moment then counts as durable, with no
        // flushes seen.
        Untrack(path);
        Shadow& shadow = m_Shadows[id];
        shadow.path = path;
        shadow.reader = reader;
        shadow.bytes = ReadAll(reader);
    }
    void Untrack(const std::string& path)
    {
        for (auto at = m_Shadows.begin(); at != m_Shadows.end(); ++at) {
            if (at->second.path == path) {
                ::close(at->second.reader);
                // Erasing invalidates the iterator, so the loop must end here. A path that is not
                // tracked is simply ignored.
                m_Shadows.erase(at);
                return;
            }
        }
    }
    Shadow& Find(const std::string& path)
    {
        for (auto& [id, shadow] : m_Shadows) {
            if (shadow.path == path)
                return shadow;
        }
        throw std::runtime_error(path + " is not tracked");
    }

    DurableImage::FlushObserver observer = nullptr;

private:
    // Takes a copy of the path, so it stays valid even if the observer untracks the file and
    // destroys the shadow that held it. Callers update the shadow first, so an image taken by the
    // observer includes this flush.
    void Observe(std::string path) const
    {
        if (observer != nullptr)
            observer(path);
    }

    // Keyed by the start address of each mapping.
    std::map<std::uintptr_t, Mapping> m_Mappings;
    std::map<FileId, Shadow> m_Shadows;
};

} // namespace

void DurableImage::Track(const std::string& path)
{
    Registry::Get().Track(path);
}

void DurableImage::Untrack(const std::string& path)
{
    Registry::Get().Untrack(path);
}

void DurableImage::SetFlushObserver(FlushObserver observer)
{
    Registry::Get().observer = observer;
}

unsigned long DurableImage::FlushesSeen(const std::string& path)
{
    return Registry::Get().Find(path).flushes;
}

// Without an engine this is exactly the flushed content. With one, unflushed pages may survive at
// random, as the device may write them back in any order before the power fails.
std::string DurableImage::Image(const std::string& path, std::mt19937* torn)
{
    const Shadow& shadow = Registry::Get().Find(path);
    std::string image = shadow.bytes;
    if (torn == nullptr)
        return image;
    const std::string live = ReadAll(shadow.reader);
    std::bernoulli_distribution coin(0.5);
    // A longer file: its new length may have reached the device (the new
    // part then reads as written back, or as zeros).
    if (live.size() > image.size() && coin(*torn))
        image.resize(live.size(), '\0');
    // With 8192 durable and 10000 live bytes, a won length coin adds a third, 1808-byte part to
    // compare; a lost one ends the loop at 8192. If the live file is shorter, the durable tail
    // stays.
    for (std::uint64_t page = 0; page < image.size() && page < live.size(); page += PAGE) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>({PAGE, image.size() - page, live.size() - page}));
        // Equal pages draw no coin, so the engine advances only for pages that differ.
        if (std::memcmp(image.data() + page, live.data() + page, count) != 0 && coin(*torn))
            image.replace(page, count, live, page, count);
    }
    return image;
}

} // namespace VorskBTree::Testing

// ---- The wrappers ----------------------------------------------------------------

using namespace VorskBTree::Testing;

extern "C" {

void* mmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset)
{
    static const auto next = Next<MmapFunction>("mmap");
    void* mapped = next(address, length, protection, flags, descriptor, offset);
    // Private mappings are left out because their writes never reach the file.
    if (mapped != MAP_FAILED && descriptor >= 0 && (flags & MAP_SHARED) != 0)
        Registry::Get().Mapped(mapped, length, descriptor, static_cast<std::uint64_t>(offset));
    return mapped;
}

int munmap(void* address, size_t length)
{
    static const auto next = Next<MunmapFunction>("munmap");
    const int result = next(address, length);
    if (result == 0)
        Registry::Get().Unmapped(address, length);
    return result;
}

int msync(void* address, size_t length, int flags)
{
    static const auto next = Next<MsyncFunction>("msync");
    const int result = next(address, length, flags);
    // MS_ASYNC does not wait for the device, so it proves nothing durable and leaves the shadow as
    // it was, as does a failed call.
    if (result == 0 && (flags & MS_SYNC) != 0)
        Registry::Get().Synchronised(address, length);
    return result;
}

int fsync(int descriptor)
{
    static const auto next = Next<SyncFunction>("fsync");
    const int result = next(descriptor);
    if (result == 0)
        Registry::Get().SynchronisedFile(descriptor);
    return result;
}

// Handled like fsync, since fdatasync also writes the file size when later reads depend on it.
int fdatasync(int descriptor)
{
    static const auto next = Next<SyncFunction>("fdatasync");
    const int result = next(descriptor);
    if (result == 0)
        Registry::Get().SynchronisedFile(descriptor);
    return result;
}

} // extern "C"
