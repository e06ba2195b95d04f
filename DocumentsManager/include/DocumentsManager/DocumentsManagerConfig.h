#pragma once
// The settings of one document store: where its files lie, how much memory
// its record tree caches, how its data file grows, whether loads stamp an
// access date, and whether the store may change at all.

#include <DocumentsManager/DocumentsManagerExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace DocumentsManagerNS {

class DOCUMENTSMANAGER_EXPORT DocumentsManagerConfig {
public:
    // Every field given. A files path that ends in neither '\' nor '/'
    // gets '/' appended; the text is otherwise kept as given (UTF-8). An
    // empty path (the current folder) stays empty.
    DocumentsManagerConfig(const std::string& filesPath, const std::string& prefixFileName,
                           std::uint32_t cacheSizeInBytes, std::uint32_t growChunkInBytes, bool updateAccessTime,
                           bool readOnly);
    DocumentsManagerConfig(const DocumentsManagerConfig&) = default;
    DocumentsManagerConfig& operator=(const DocumentsManagerConfig&) = default;
    ~DocumentsManagerConfig();

    // The folder of the store's files, ending in a separator.
    const std::string& GetFilesPath() const { return m_FilesPath; }
    // The text put in front of every file name of the store.
    const std::string& GetPrefixFileName() const { return m_PrefixFileName; }
    // The record tree's page cache; the tree raises values below 65536.
    std::uint32_t GetCacheSizeInBytes() const { return m_CacheSizeInBytes; }
    // The step by which the data file grows.
    std::uint32_t GetGrowChunkInBytes() const { return m_GrowChunkInBytes; }
    // Whether Load stamps the record's access date.
    bool GetUpdateAccessTime() const { return m_UpdateAccessTime; }
    // Whether the store refuses every change.
    bool GetReadOnly() const { return m_ReadOnly; }

    // Files path + prefix + suffix: the name of one of the store's files.
    std::string FileName(const std::string& suffix) const { return m_FilesPath + m_PrefixFileName + suffix; }

private:
    friend DOCUMENTSMANAGER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                   DocumentsManagerConfig& config);

    std::string m_FilesPath;
    std::string m_PrefixFileName;
    std::uint32_t m_CacheSizeInBytes;
    std::uint32_t m_GrowChunkInBytes;
    bool m_UpdateAccessTime;
    bool m_ReadOnly;
};

// Stream form: files path and prefix (the stream's narrow-string form),
// cache size and grow chunk (4 bytes each), update access time and read
// only (1 byte each). The reader keeps the files path as stored.
DOCUMENTSMANAGER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                        const DocumentsManagerConfig& config);
DOCUMENTSMANAGER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, DocumentsManagerConfig& config);

} // namespace DocumentsManagerNS
