#pragma once
// The settings of the index container.
//
// This record holds, so far, what the container's URI store reads: the
// container's two folders and the URI store's three sizes (the record
// tree's page cache, the growth step of the extended-information file and
// the byte budget of its cache). The container's other settings join it
// with the container itself, in the same declaration order.
//
// Sizes are set in KiB and read in bytes; a setter multiplies in 64 bits
// and brings the result down to the size's bound, then validates:
// KIEInvalidConfiguration (message 12) when a folder is empty or a size is
// 0 (the clamped value stays stored either way).
//
// The record carries a recursive reader-writer lock for its holders. The
// accessors, the copy and the assignment never take it; the lock itself is
// never copied.

#include <VorskThread/VorskReadWriteSemaphore.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class KeywordIndexEngineContainerConfig {
public:
    static constexpr std::uint32_t DEFAULT_URI_CACHE_SIZE = 65536;        // 64 KiB
    static constexpr std::uint32_t DEFAULT_URI_INFO_GROW_SIZE = 262144;   // 256 KiB
    static constexpr std::uint32_t DEFAULT_URI_INFO_CACHE_SIZE = 1048576; // 1 MiB
    static constexpr std::uint32_t MAX_URI_CACHE_SIZE = 1073741824;       // 1 GiB
    static constexpr std::uint32_t MAX_URI_INFO_GROW_SIZE = 26214400;     // 25 MiB
    static constexpr std::uint32_t MAX_URI_INFO_CACHE_SIZE = 10485760;    // 10 MiB

    // Every value at its default, a fresh lock; no validation.
    KeywordIndexEngineContainerConfig() = default;
    // Every value; a fresh lock; no validation.
    KeywordIndexEngineContainerConfig(const KeywordIndexEngineContainerConfig& other);
    // Every value (nothing for itself); the lock stays; no validation.
    KeywordIndexEngineContainerConfig& operator=(const KeywordIndexEngineContainerConfig& other);

    void ReadLock() const { m_Lock.ReadLock(); }
    void ReadUnlock() const { m_Lock.ReadUnlock(); }
    void WriteLock() const { m_Lock.WriteLock(); }
    void WriteUnlock() const { m_Lock.WriteUnlock(); }

    // The folder of the container's own files, as UTF-8.
    std::string GetConfigPathAsString() const;
    void SetConfigPath(const std::u16string& path) { m_ConfigPath = path; }

    const std::u16string& GetIndexFilesPath() const { return m_IndexFilesPath; }
    // Stores the folder, then raises KIEInvalidIndexPath (message 15, the
    // folder as %1) when something that is not a folder has that name; the
    // value stays stored. A missing folder is accepted; nothing is created.
    void SetIndexFilesPath(const std::u16string& path);
    // The folder as UTF-8, the form the stores build their file names from.
    std::string GetIndexFilesPathAsString() const;

    std::uint32_t GetURICacheSize() const { return m_URICacheSize; }
    void SetURICacheSize(std::uint32_t kib);
    std::uint32_t GetURIInfoGrowSize() const { return m_URIInfoGrowSize; }
    void SetURIInfoGrowSize(std::uint32_t kib);
    std::uint32_t GetURIInfoCacheSize() const { return m_URIInfoCacheSize; }
    void SetURIInfoCacheSize(std::uint32_t kib);

    // Whether a running container may take `other`: its folders and the
    // URI store's sizes are equal.
    bool ValidRunningModifications(const KeywordIndexEngineContainerConfig& other) const;

private:
    // Clamps, then refuses unusable values (message 12).
    void ValidateConfig();

    std::u16string m_ConfigPath;
    std::u16string m_IndexFilesPath;
    std::uint32_t m_URICacheSize = DEFAULT_URI_CACHE_SIZE;
    std::uint32_t m_URIInfoGrowSize = DEFAULT_URI_INFO_GROW_SIZE;
    std::uint32_t m_URIInfoCacheSize = DEFAULT_URI_INFO_CACHE_SIZE;
    mutable VorskThread::ReadWriteSemaphore m_Lock;
};

} // namespace Tolvan
