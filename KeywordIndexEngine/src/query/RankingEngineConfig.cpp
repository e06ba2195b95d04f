#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <KeywordIndexEngine/KIEException.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RankingEngineConfigSourceInfo& info)
{
    return stream << static_cast<std::int32_t>(info.GetSchemeType()) << static_cast<std::int32_t>(info.GetReputation());
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RankingEngineConfigSourceInfo& info)
{
    std::int32_t schemeType, reputation;
    stream >> schemeType >> reputation;
    info.SetSchemeType(static_cast<VorskNetwork::URI::SCHEME_TYPE>(schemeType));
    info.SetReputation(static_cast<Reputation>(reputation));
    return stream;
}

RankingEngineConfig::RankingEngineConfig()
{
    ValidateConfig();
}

void RankingEngineConfig::ValidateConfig() const
{
    // A multiplier out of range is reported before the refine count.
    for (std::uint16_t multiplier :
         {m_TitleMult, m_ConceptMult, m_SummaryMult, m_URIMult, m_UnderlinedMult, m_BiggerFontMult, m_BoldMult,
          m_CompanyServerMult, m_LastDirInURIMult, m_LinkRankMult, m_QualityMult, m_DocDateMult, m_TFIDFMult,
          m_AdjacencyMult, m_SourceReputationMult, m_LanguageMult})
        if (multiplier > MAX_MULTIPLIER)
            throw KIEInvalidConfiguration(
                KIE_MESSAGE(KIEMessages::INVALID_MULTIPLIER, static_cast<std::int32_t>(MAX_MULTIPLIER)));
    if (m_NumberOfResultsToRefine > MAX_RESULTS_TO_REFINE)
        throw KIEInvalidConfiguration(
            KIE_MESSAGE(KIEMessages::INVALID_RESULTS_TO_REFINE, static_cast<std::int32_t>(MAX_RESULTS_TO_REFINE)));
}

void RankingEngineConfig::AddRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                                           const RankingEngineConfigSourceInfo& info)
{
    m_SourceInfoMap.emplace(SourceKey(collectionID, sourceID), info);
}

void RankingEngineConfig::UpdateRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                                              const RankingEngineConfigSourceInfo& info)
{
    m_SourceInfoMap.insert_or_assign(SourceKey(collectionID, sourceID), info);
}

void RankingEngineConfig::RemoveRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID)
{
    m_SourceInfoMap.erase(SourceKey(collectionID, sourceID));
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RankingEngineConfig& config)
{
    stream << config.m_TitleMult << config.m_ConceptMult << config.m_SummaryMult << config.m_URIMult
           << config.m_UnderlinedMult << config.m_BiggerFontMult << config.m_BoldMult << config.m_CompanyServerMult
           << config.m_LastDirInURIMult << config.m_QualityMult << config.m_DocDateMult << config.m_LinkRankMult
           << config.m_LanguageMult << config.m_NumberOfResultsToRefine << config.m_TFIDFMult
           << config.m_AdjacencyMult << config.m_SourceReputationMult
           << static_cast<std::uint32_t>(config.m_SourceInfoMap.size());
    for (const auto& [key, info] : config.m_SourceInfoMap)
        stream << key.first << key.second << info;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RankingEngineConfig& config)
{
    // Read into a copy, so that data that ends early leaves the record as
    // it was.
    RankingEngineConfig read(config);
    std::uint32_t count;
    stream >> read.m_TitleMult >> read.m_ConceptMult >> read.m_SummaryMult >> read.m_URIMult >>
        read.m_UnderlinedMult >> read.m_BiggerFontMult >> read.m_BoldMult >> read.m_CompanyServerMult >>
        read.m_LastDirInURIMult >> read.m_QualityMult >> read.m_DocDateMult >> read.m_LinkRankMult >>
        read.m_LanguageMult >> read.m_NumberOfResultsToRefine >> read.m_TFIDFMult >> read.m_AdjacencyMult >>
        read.m_SourceReputationMult >> count;
    read.m_SourceInfoMap.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t collectionID, sourceID;
        RankingEngineConfigSourceInfo info;
        stream >> collectionID >> sourceID >> info;
        read.m_SourceInfoMap.emplace(RankingEngineConfig::SourceKey(collectionID, sourceID), info);
    }
    config = std::move(read);
    return stream;
}

} // namespace Tolvan
