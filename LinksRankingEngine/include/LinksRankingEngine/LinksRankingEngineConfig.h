#pragma once
// The settings of one link graph: its folder, the damping factor of the
// link rank, and whether it may change.

#include <LinksRankingEngine/LinksRankingEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <string>

namespace LinksRankingEngineNS {

class LINKSRANKINGENGINE_EXPORT LinksRankingEngineConfig {
public:
    // A folder that ends in neither '\' nor '/' gets '/' appended (UTF-8);
    // an empty folder (the current one) stays empty.
    LinksRankingEngineConfig(const std::string& filesPath, float dampingFactor, bool readOnly);
    LinksRankingEngineConfig(const LinksRankingEngineConfig&) = default;
    LinksRankingEngineConfig& operator=(const LinksRankingEngineConfig&) = default;

    const std::string& GetFilesPath() const { return m_FilesPath; }
    float GetDampeningFactor() const { return m_DampingFactor; }
    bool GetReadOnly() const { return m_ReadOnly; }

private:
    friend LINKSRANKINGENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                     LinksRankingEngineConfig& config);

    std::string m_FilesPath;
    float m_DampingFactor;
    bool m_ReadOnly;
};

// Stream form: the folder (the stream's narrow-string form), then the
// damping factor as a 32-bit float. The read-only flag is not streamed:
// reading keeps it.
LINKSRANKINGENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                          const LinksRankingEngineConfig& config);
LINKSRANKINGENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                          LinksRankingEngineConfig& config);

} // namespace LinksRankingEngineNS
