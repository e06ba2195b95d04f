#include <DocumentsManager/DocumentsManagerConfig.h>

#include <VorskBase/VorskBinaryStream.h>

namespace DocumentsManagerNS {

DocumentsManagerConfig::DocumentsManagerConfig(const std::string& filesPath, const std::string& prefixFileName,
                                               std::uint32_t cacheSizeInBytes, std::uint32_t growChunkInBytes,
                                               bool updateAccessTime, bool readOnly)
    : m_FilesPath(filesPath), m_PrefixFileName(prefixFileName), m_CacheSizeInBytes(cacheSizeInBytes),
      m_GrowChunkInBytes(growChunkInBytes), m_UpdateAccessTime(updateAccessTime), m_ReadOnly(readOnly)
{
    // An empty path stays empty (the current folder): a separator alone
    // would put the store at the file system's root.
    if (!m_FilesPath.empty() && m_FilesPath.back() != '\\' && m_FilesPath.back() != '/')
        m_FilesPath += '/';
}

DocumentsManagerConfig::~DocumentsManagerConfig() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const DocumentsManagerConfig& config)
{
    stream << config.GetFilesPath() << config.GetPrefixFileName() << config.GetCacheSizeInBytes()
           << config.GetGrowChunkInBytes() << config.GetUpdateAccessTime() << config.GetReadOnly();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, DocumentsManagerConfig& config)
{
    stream >> config.m_FilesPath >> config.m_PrefixFileName >> config.m_CacheSizeInBytes >>
        config.m_GrowChunkInBytes >> config.m_UpdateAccessTime >> config.m_ReadOnly;
    return stream;
}

} // namespace DocumentsManagerNS
