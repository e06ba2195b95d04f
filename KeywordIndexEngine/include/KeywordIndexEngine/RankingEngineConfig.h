#pragma once
// The weights of a slice's ranking.
//
// RankingEngineConfig holds one small multiplier (0 to 9) per kind of
// evidence the ranking engine scores (a query word in the title, a key
// concept, the summary, the address, underlined, in a bigger font, in bold;
// the document on a company server, a query word in the address's last
// folder; quality, date, link rank, language; term frequency and inverse
// document frequency; closeness of the query words; the source's
// reputation), the number of top results the ranking refines (at most
// 10000), and per source (collection id, source id) the scheme of its
// addresses and its reputation. Each slice keeps a copy; the container
// forwards changes of the whole record and of single source entries.
//
// Only the default constructor validates. Setters, copies and the stream
// reader take values as they come, so a caller that takes values from
// outside calls ValidateConfig itself. The record has no lock: its holders
// guard their copies.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <cstdint>
#include <map>
#include <utility>

namespace Tolvan {

// How much a source is trusted, from the lowest to the highest; NONE when
// no reputation was given.
enum Reputation : std::int32_t {
    REPUTATION_NONE = -1,
    REPUTATION_LOWEST = 0,
    REPUTATION_LOW = 1,
    REPUTATION_BELOW_MEDIUM = 2,
    REPUTATION_MEDIUM = 3,
    REPUTATION_ABOVE_MEDIUM = 4,
    REPUTATION_HIGH = 5,
    REPUTATION_HIGHER = 6,
    REPUTATION_HIGHEST = 7,
};

// What ranking knows of one source. Stream form: scheme type, reputation
// (4 bytes each).
class KEYWORDINDEXENGINE_EXPORT RankingEngineConfigSourceInfo {
public:
    // Any other scheme (-2), no reputation (-1).
    RankingEngineConfigSourceInfo() = default;
    RankingEngineConfigSourceInfo(VorskNetwork::URI::SCHEME_TYPE schemeType, Reputation reputation)
        : m_SchemeType(schemeType), m_Reputation(reputation)
    {
    }

    VorskNetwork::URI::SCHEME_TYPE GetSchemeType() const { return m_SchemeType; }
    void SetSchemeType(VorskNetwork::URI::SCHEME_TYPE schemeType) { m_SchemeType = schemeType; }
    Reputation GetReputation() const { return m_Reputation; }
    void SetReputation(Reputation reputation) { m_Reputation = reputation; }

    bool operator==(const RankingEngineConfigSourceInfo&) const = default;

private:
    VorskNetwork::URI::SCHEME_TYPE m_SchemeType = VorskNetwork::URI::SCHEME_UNKNOWN;
    Reputation m_Reputation = REPUTATION_NONE;
};

KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                          const RankingEngineConfigSourceInfo& info);
KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                          RankingEngineConfigSourceInfo& info);

class KEYWORDINDEXENGINE_EXPORT RankingEngineConfig {
public:
    // (collection id, source id): the second and third ids of the source's
    // key; the physical index takes no part.
    using SourceKey = std::pair<std::uint16_t, std::uint16_t>;
    using SourceInfoMap = std::map<SourceKey, RankingEngineConfigSourceInfo>;

    static constexpr std::uint16_t MAX_MULTIPLIER = 9;
    static constexpr std::uint32_t MAX_RESULTS_TO_REFINE = 10000;

    // Every multiplier 5, 5000 results to refine, no source; validated.
    RankingEngineConfig();

    // The multipliers in the order ValidateConfig checks them: the first
    // above 9 raises KIEInvalidConfiguration with message 18 ("9"); then a
    // refine count above 10000 raises it with message 21 ("10000"). Nothing
    // is clamped.
    void ValidateConfig() const;

    bool operator==(const RankingEngineConfig&) const = default;

    std::uint16_t GetTitleMult() const { return m_TitleMult; }
    void SetTitleMult(std::uint16_t value) { m_TitleMult = value; }
    std::uint16_t GetConceptMult() const { return m_ConceptMult; }
    void SetConceptMult(std::uint16_t value) { m_ConceptMult = value; }
    std::uint16_t GetSummaryMult() const { return m_SummaryMult; }
    void SetSummaryMult(std::uint16_t value) { m_SummaryMult = value; }
    std::uint16_t GetURIMult() const { return m_URIMult; }
    void SetURIMult(std::uint16_t value) { m_URIMult = value; }
    std::uint16_t GetUnderlinedMult() const { return m_UnderlinedMult; }
    void SetUnderlinedMult(std::uint16_t value) { m_UnderlinedMult = value; }
    std::uint16_t GetBiggerFontMult() const { return m_BiggerFontMult; }
    void SetBiggerFontMult(std::uint16_t value) { m_BiggerFontMult = value; }
    std::uint16_t GetBoldMult() const { return m_BoldMult; }
    void SetBoldMult(std::uint16_t value) { m_BoldMult = value; }
    std::uint16_t GetCompanyServerMult() const { return m_CompanyServerMult; }
    void SetCompanyServerMult(std::uint16_t value) { m_CompanyServerMult = value; }
    std::uint16_t GetLastDirInURIMult() const { return m_LastDirInURIMult; }
    void SetLastDirInURIMult(std::uint16_t value) { m_LastDirInURIMult = value; }
    std::uint16_t GetQualityMult() const { return m_QualityMult; }
    void SetQualityMult(std::uint16_t value) { m_QualityMult = value; }
    std::uint16_t GetDocDateMult() const { return m_DocDateMult; }
    void SetDocDateMult(std::uint16_t value) { m_DocDateMult = value; }
    std::uint16_t GetLinkRankMult() const { return m_LinkRankMult; }
    void SetLinkRankMult(std::uint16_t value) { m_LinkRankMult = value; }
    std::uint16_t GetLanguageMult() const { return m_LanguageMult; }
    void SetLanguageMult(std::uint16_t value) { m_LanguageMult = value; }
    std::uint32_t GetNumberOfResultsToRefine() const { return m_NumberOfResultsToRefine; }
    void SetNumberOfResultsToRefine(std::uint32_t value) { m_NumberOfResultsToRefine = value; }
    std::uint16_t GetTFIDFMult() const { return m_TFIDFMult; }
    void SetTFIDFMult(std::uint16_t value) { m_TFIDFMult = value; }
    std::uint16_t GetAdjacencyMult() const { return m_AdjacencyMult; }
    void SetAdjacencyMult(std::uint16_t value) { m_AdjacencyMult = value; }
    std::uint16_t GetSourceReputationMult() const { return m_SourceReputationMult; }
    void SetSourceReputationMult(std::uint16_t value) { m_SourceReputationMult = value; }

    const SourceInfoMap& GetSourceInfoMap() const { return m_SourceInfoMap; }
    void SetSourceInfoMap(const SourceInfoMap& map) { m_SourceInfoMap = map; }
    // Inserts the entry; an entry already there for the key stays as it is.
    void AddRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                          const RankingEngineConfigSourceInfo& info);
    // Overwrites the key's entry, or inserts it.
    void UpdateRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID,
                                             const RankingEngineConfigSourceInfo& info);
    // Removes the key's entry; a missing key changes nothing.
    void RemoveRankingEngineConfigSourceInfo(std::uint16_t collectionID, std::uint16_t sourceID);

    // Stream form, without version, marker or length: the thirteen
    // multipliers from title to language (2 bytes each), the refine count
    // (4), the term-frequency, adjacency and source-reputation multipliers
    // (2 each), the number of sources (4), then per source in key order
    // collection id (2), source id (2), scheme type (4) and reputation (4).
    // The reader replaces the map (a key read twice keeps its first entry),
    // does not validate, and never allocates ahead of the data.
    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                     const RankingEngineConfig& config);
    friend KEYWORDINDEXENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                                     RankingEngineConfig& config);

private:
    std::uint16_t m_TitleMult = 5;
    std::uint16_t m_ConceptMult = 5;
    std::uint16_t m_SummaryMult = 5;
    std::uint16_t m_URIMult = 5;
    std::uint16_t m_UnderlinedMult = 5;
    std::uint16_t m_BiggerFontMult = 5;
    std::uint16_t m_BoldMult = 5;
    std::uint16_t m_CompanyServerMult = 5;
    std::uint16_t m_LastDirInURIMult = 5;
    std::uint16_t m_QualityMult = 5;
    std::uint16_t m_DocDateMult = 5;
    std::uint16_t m_LinkRankMult = 5;
    std::uint16_t m_LanguageMult = 5;
    std::uint32_t m_NumberOfResultsToRefine = 5000;
    std::uint16_t m_TFIDFMult = 5;
    std::uint16_t m_AdjacencyMult = 5;
    std::uint16_t m_SourceReputationMult = 5;
    SourceInfoMap m_SourceInfoMap;
};

} // namespace Tolvan
