/*
 * Holds the engine's settings and streams them. The read-only flag is not part of the stream, so a
 * config that is read back keeps the flag it had before.
 */
#include <LinksRankingEngine/LinksRankingEngineConfig.h>

#include <VorskBase/VorskBinaryStream.h>

namespace LinksRankingEngineNS {

LinksRankingEngineConfig::LinksRankingEngineConfig(const std::string& filesPath, float dampingFactor, bool readOnly)
    : m_FilesPath(filesPath), m_DampingFactor(dampingFactor), m_ReadOnly(readOnly)
{
    // An empty path stays empty instead of turning into the root "/"; "links" becomes "links/".
    if (!m_FilesPath.empty() && m_FilesPath.back() != '\\' && m_FilesPath.back() != '/')
        m_FilesPath += '/';
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const LinksRankingEngineConfig& config)
{
    stream << config.GetFilesPath() << config.GetDampeningFactor();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, LinksRankingEngineConfig& config)
{
    stream >> config.m_FilesPath >> config.m_DampingFactor;
    return stream;
}

} // namespace LinksRankingEngineNS
