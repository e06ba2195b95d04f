// The process-wide settings of documents: the memory limits of their
// buffers and the folder of the buffers' temporary files.

#include <Tolvan/Document.h>

#include <VorskFile/VorskPath.h>

#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace Tolvan {

namespace DocumentSettingsDetail {

constexpr std::uint32_t MAX_CACHE_KIB = 524288;

// Sizes are read by every thread that builds a document: atomics, so a
// change at any time is a clean one.
std::atomic<std::uint32_t> g_SmallLimit{32768};
std::atomic<std::uint32_t> g_BigLimit{65536};

// The folder and whether it was set or looked up, under one lock. Built on
// first use, so that a document built during another library's static
// initialisation finds it whole.
struct TemporaryFolder {
    VorskThread::CriticalSection lock{4000};
    std::string path;
    bool known = false;
};

TemporaryFolder& Folder()
{
    static TemporaryFolder folder;
    return folder;
}

std::string CurrentFolder()
{
    TemporaryFolder& folder = Folder();
    const VorskThread::CriticalSectionLock hold(folder.lock);
    return folder.path;
}

// Creates `path` when it is not a folder: its parents as usual, the folder
// itself private to this user.
void CreatePrivateFolder(const std::string& path)
{
    VorskFile::PathT<char> folder(path);
    if (folder.IsDirectory())
        return;
    const std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0)
        VorskFile::PathT<char>(path.substr(0, slash + 1)).CreateDir();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        // The library's own error, naming the folder and the reason.
        folder.CreateDir();
}

} // namespace DocumentSettingsDetail

namespace {

std::uint32_t CappedBytes(std::uint32_t kibibytes)
{
    return std::min(kibibytes, DocumentSettingsDetail::MAX_CACHE_KIB) * 1024;
}

} // namespace

void Document::SetSmallDiskBufferCacheSize(std::uint32_t kibibytes)
{
    DocumentSettingsDetail::g_SmallLimit = CappedBytes(kibibytes);
}

void Document::SetBigDiskBufferCacheSize(std::uint32_t kibibytes)
{
    DocumentSettingsDetail::g_BigLimit = CappedBytes(kibibytes);
}

std::uint32_t Document::GetSmallDiskBufferCacheSize()
{
    return DocumentSettingsDetail::g_SmallLimit >> 10;
}

std::uint32_t Document::GetBigDiskBufferCacheSize()
{
    return DocumentSettingsDetail::g_BigLimit >> 10;
}

void Document::SetTemporaryPath(const std::string& folder)
{
    if (folder.empty())
        return;
    DocumentSettingsDetail::TemporaryFolder& state = DocumentSettingsDetail::Folder();
    const VorskThread::CriticalSectionLock hold(state.lock);
    state.known = true;
    state.path = folder;
    DocumentSettingsDetail::CreatePrivateFolder(folder);
}

std::string Document::GetTemporaryPath()
{
    DocumentSettingsDetail::TemporaryFolder& state = DocumentSettingsDetail::Folder();
    const VorskThread::CriticalSectionLock hold(state.lock);
    if (!state.known) {
        const char* value = std::getenv("TEMP");
        if (value == nullptr)
            value = std::getenv("TMP");
        state.path = value != nullptr ? value : "";
        state.known = true;
    }
    return state.path;
}

Document::BufferSettings Document::NewBufferSettings(bool inMemory)
{
    const std::uint32_t small = DocumentSettingsDetail::g_SmallLimit;
    const std::uint32_t big = DocumentSettingsDetail::g_BigLimit;
    // Attachments, pre-processed data, document data, data to store.
    BufferSettings settings{DocumentSettingsDetail::CurrentFolder(), {small, big, small, small},
                            {big / 8, big / 8, small / 8, small / 8}};
    if (!inMemory)
        std::fill(std::begin(settings.limits), std::end(settings.limits), 0u);
    return settings;
}

Document::BufferSettings Document::CopyBufferSettings(const Document& source)
{
    BufferSettings settings{DocumentSettingsDetail::CurrentFolder(),
                            {source.m_AttachmentBuffer.MemoryBufferSize(), source.m_PreProcessedData.MemoryBufferSize(),
                             source.m_DocumentData.MemoryBufferSize(), source.m_DataToStore.MemoryBufferSize()},
                            {}};
    for (int i = 0; i < 4; ++i)
        settings.blocks[i] = settings.limits[i] / 8;
    return settings;
}

} // namespace Tolvan
