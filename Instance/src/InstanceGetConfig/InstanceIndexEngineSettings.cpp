// The settings records of the index container, of one slice and of one
// physical index's ranking, read from the configuration.
//
// The builders only read. Sizes are passed as configured, in kilobytes: the
// records' setters multiply them (in 64 bits, brought down to each size's
// bound) and validate, so a value a record refuses raises at its own step.
// "MinimumDiskSpace" alone is multiplied here, in 64 bits.

#include <KytoInstance/Instance.h>

#include "SettingsWriteLock.h"

#include <KytoInstance/ConfigHelpers.h>

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <iterator>

namespace Tolvan {

namespace {

using SliceSizeSetter = void (KeywordIndexEngineConfig::*)(std::uint32_t);

struct SliceSize {
    const std::u16string* Name;
    SliceSizeSetter Set;
};

// The slice's kilobyte sizes up to the stemmer, in the order they are set.
const SliceSize SLICE_SIZES_BEFORE_STEMMING[] = {
    {&ConfigHelpers::LEXICON_FREQ_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetLexiconFreqCacheSize},
    {&ConfigHelpers::LEXICON_NON_FREQ_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetLexiconNonFreqCacheSize},
    {&ConfigHelpers::LEXICON_STRING_CF_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetLexiconStringCFCacheSize},
    {&ConfigHelpers::LEXICON_DOUBLE_CF_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetLexiconDoubleCFCacheSize},
    {&ConfigHelpers::LEXICON_LONG_CF_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetLexiconLongCFCacheSize},
    {&ConfigHelpers::LEXICON_DATE_CF_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetLexiconDateCFCacheSize},
    {&ConfigHelpers::WC_LEXICON_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetWCLexiconCacheSize},
    {&ConfigHelpers::WC_LEXICON_GROS_SIZE_NAME, &KeywordIndexEngineConfig::SetWCLexiconGrowSize},
    {&ConfigHelpers::DOCUMENT_INDEX_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetDocumentsIndexGrowSize},
    {&ConfigHelpers::DOCUMENT_INFO_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetDocumentsInfoGrowSize},
    {&ConfigHelpers::TERM_INDEX_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetTermsIndexGrowSize},
    {&ConfigHelpers::TERM_POSITION_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetTermsPositionsGrowSize},
    {&ConfigHelpers::TERM_INFO_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetTermsInfoGrowSize},
    {&ConfigHelpers::SMALL_TERMS_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetSmallTermsCacheSize},
    {&ConfigHelpers::SMALL_TERMS_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetSmallTermsIndexGrowSize},
    {&ConfigHelpers::DOC_ID_INDEX_ID_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetDocIdIndexIdCacheSize},
};

// The slice's kilobyte sizes after the stemmer.
const SliceSize SLICE_SIZES_AFTER_STEMMING[] = {
    {&ConfigHelpers::COLLECTIONS_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetCollectionsInfoGrowSize},
    {&ConfigHelpers::COLLECTIONS_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetCollectionsCacheSize},
    {&ConfigHelpers::SECURITY_INDEX_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetSecurityIndexCacheSize},
    {&ConfigHelpers::SECURITY_INFO_CACHE_SIZE_NAME, &KeywordIndexEngineConfig::SetSecurityInfoCacheSize},
    {&ConfigHelpers::SECURITY_INFO_GROW_SIZE_NAME, &KeywordIndexEngineConfig::SetSecurityInfoGrowSize},
};

using ConfigSection = VorskConfig::XMLConfig::Section;

template <std::size_t N>
void SetSliceSizes(KeywordIndexEngineConfig& config, const ConfigSection& slice, const SliceSize (&sizes)[N])
{
    for (const SliceSize& size : sizes)
        (config.*size.Set)(slice.GetConstValue(*size.Name)->AsUInt());
}

// One typed read of a value.
std::u16string SettingsText(const ConfigSection& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsWString();
}

std::string SettingsNarrowText(const ConfigSection& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsString();
}

std::uint32_t SettingsNumber(const ConfigSection& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsUInt();
}

bool SettingsFlag(const ConfigSection& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsBool();
}

VorskThread::ThreadPriority::Priority SettingsPriority(const ConfigSection& section, const std::u16string& name)
{
    return ConfigHelpers::StringToThreadPriority(SettingsText(section, name));
}

// The folder of the container's own files (its commit marker among them):
// the current configuration file's, without its final separator.
std::u16string ConfigurationFolder(const std::string& currentConfigFile)
{
    std::string folder = VorskFile::PathT<char>(currentConfigFile).Directory();
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return Platform::WidenUtf8(folder.empty() ? std::string(".") : folder);
}

} // namespace

KeywordIndexEngineContainerConfig Instance::GetKIECConfig(const ConstSectionPtr& global) const
{
    // Read in this order; the record's constructor takes them in another.
    const std::u16string mapiProfile = SettingsText(*global, ConfigHelpers::MAPI_PROFILE_NAME);
    const VorskThread::ThreadPriority::Priority indexingPriority =
        SettingsPriority(*global, ConfigHelpers::INDEXING_PRIORITY_NAME);
    const VorskThread::ThreadPriority::Priority queryPriority =
        SettingsPriority(*global, ConfigHelpers::QUERY_PRIORITY_NAME);
    const std::uint32_t duplicateFactor = SettingsNumber(*global, ConfigHelpers::DOCUMENT_DUPLICATE_FACTOR_NAME);
    const std::uint32_t queryThreads = SettingsNumber(*global, ConfigHelpers::NUMBER_OF_QUERY_THREADS_NAME);
    const std::u16string indexFiles = SettingsText(*global, ConfigHelpers::INDEX_FILES_PATH_NAME);

    KeywordIndexEngineContainerConfig config(ConfigurationFolder(m_CurrentConfigFile), indexFiles, queryThreads,
                                             duplicateFactor, queryPriority, indexingPriority, mapiProfile);
    {
        SettingsWriteLock<KeywordIndexEngineContainerConfig> hold(config);
        config.SetURICacheSize(SettingsNumber(*global, ConfigHelpers::URI_CACHE_SIZE_NAME));
        config.SetTransactionsUpdateFrequency(SettingsNumber(*global, ConfigHelpers::TRANS_UPDATE_FREQ_NAME));
        config.SetTransactionsMaxDocumentsSize(SettingsNumber(*global, ConfigHelpers::TRANS_MAX_DOC_SIZE_NAME));
        config.SetEnableLinksRankingEngine(SettingsFlag(*global, ConfigHelpers::ENABLE_LINKS_RANKING_ENGINE_NAME));
        config.SetMinimumDiskSpace(ConfigHelpers::MinimumDiskSpaceBytes(*global));
        config.SetMaximumResults(SettingsNumber(*global, ConfigHelpers::MAXIMUM_RESULTS_NAME));
    }
    return config;
}

KeywordIndexEngineConfig Instance::GetSliceConfig(const ConstSectionPtr& global, const ConstSectionPtr& physicalIndex,
                                                  const ConstSectionPtr& mirror, const ConstSectionPtr& slice) const
{
    const ConfigSection& index = *physicalIndex;
    KeywordIndexEngineConfig config(ConfigHelpers::ItemID(index.UniqueID()), ConfigHelpers::ItemID(mirror->UniqueID()),
                                    ConfigHelpers::ItemID(slice->UniqueID()));
    {
        SettingsWriteLock<KeywordIndexEngineConfig> hold(config);
        config.SetIDString(SettingsText(index, ConfigHelpers::NAME) + ConfigHelpers::DOT +
                           SettingsText(*mirror, ConfigHelpers::NAME) + ConfigHelpers::DOT +
                           SettingsText(*slice, ConfigHelpers::NAME));
        config.SetIndexFilesPath(SettingsText(*slice, ConfigHelpers::INDEX_FILES_PATH_NAME));
        config.SetIndexingPriority(SettingsPriority(*global, ConfigHelpers::INDEXING_PRIORITY_NAME));
        config.SetQueryPriority(SettingsPriority(*global, ConfigHelpers::QUERY_PRIORITY_NAME));
        config.SetDocumentDuplicateFactor(SettingsNumber(*global, ConfigHelpers::DOCUMENT_DUPLICATE_FACTOR_NAME));
        config.SetDocumentLevelSecurity(SettingsFlag(index, ConfigHelpers::DOCUMENT_LEVEL_SECURITY_NAME));
        SetSliceSizes(config, *slice, SLICE_SIZES_BEFORE_STEMMING);
        config.SetStemmingType(
            ConfigHelpers::StringToStemmingType(SettingsText(index, ConfigHelpers::STEMMING_TYPE_NAME)));
        SetSliceSizes(config, *slice, SLICE_SIZES_AFTER_STEMMING);
        config.SetEnableWordCorrectorLexicon(SettingsFlag(*global, ConfigHelpers::ENABLE_WORD_CORRECTOR_LEXICON_NAME));
        config.GetRankingIgnoredField().merge(
            ConfigHelpers::ReadFieldList(SettingsNarrowText(index, ConfigHelpers::RANKING_IGNORED_FIELDS_NAME)));
        config.GetStemmingIgnoredField().merge(
            ConfigHelpers::ReadFieldList(SettingsNarrowText(*global, ConfigHelpers::STEMMING_IGNORED_FIELDS_NAME)));
        // The two limits are stored unchecked: the validation of the next
        // size, the query cache's, refuses a zero in them.
        config.SetMaximumTermsPerQuery(SettingsNumber(*global, ConfigHelpers::MAXIMUM_TERMS_PER_QUERY_NAME));
        config.SetWildcardsNumberOfTerms(SettingsNumber(index, ConfigHelpers::WILDCARDS_NUMBER_OF_TERMS_NAME));
        config.SetEnableWildcards(SettingsFlag(index, ConfigHelpers::ENABLE_WILDCARDS_NAME));
        config.SetQueryCacheSize(SettingsNumber(*slice, ConfigHelpers::QUERY_CACHE_SIZE_NAME));
        VorskLanguage::StopWords stopWords;
        LoadStopWordsFile(SettingsNarrowText(index, ConfigHelpers::STOP_WORDS_PATH), stopWords);
        config.SetStopWords(stopWords);
        config.SetHighlightStopWords(SettingsFlag(*global, ConfigHelpers::HIGHLIGHT_STOP_WORDS_NAME));
    }
    return config;
}

RankingEngineConfig Instance::GetRankingConfig(const ConstSectionPtr& physicalIndex) const
{
    const std::uint16_t physicalIndexId = ConfigHelpers::ItemID(physicalIndex->UniqueID());
    const auto weight = [&physicalIndex](const std::u16string& name) {
        return physicalIndex->GetConstValue(name)->AsUShort();
    };
    RankingEngineConfig config;
    config.SetTitleMult(weight(ConfigHelpers::TITLE_MULT_NAME));
    config.SetConceptMult(weight(ConfigHelpers::CONCEPT_MULT_NAME));
    config.SetSummaryMult(weight(ConfigHelpers::SUMMARY_MULT_NAME));
    config.SetURIMult(weight(ConfigHelpers::URI_MULT_NAME));
    config.SetUnderlinedMult(weight(ConfigHelpers::UNDERLINED_MULT_NAME));
    config.SetBiggerFontMult(weight(ConfigHelpers::BIGGER_FONT_MULT_NAME));
    config.SetBoldMult(weight(ConfigHelpers::BOLD_MULT_NAME));
    config.SetCompanyServerMult(weight(ConfigHelpers::COMPANY_SERVER_MULT_NAME));
    config.SetLastDirInURIMult(weight(ConfigHelpers::LAST_DIR_IN_URI_MULT_NAME));
    config.SetQualityMult(weight(ConfigHelpers::QUALITY_MULT_NAME));
    config.SetDocDateMult(weight(ConfigHelpers::DOC_DATE_MULT_NAME));
    config.SetLinkRankMult(weight(ConfigHelpers::LINK_RANK_MULT_NAME));
    // A 16-bit read like the weights: 70000 gives 4464.
    config.SetNumberOfResultsToRefine(weight(ConfigHelpers::NUMBER_OF_RESULTS_TO_REFINE_NAME));
    config.SetTFIDFMult(weight(ConfigHelpers::TFIDF_MULT_NAME));
    config.SetLanguageMult(weight(ConfigHelpers::LANGUAGE_MULT_NAME));
    config.SetAdjacencyMult(weight(ConfigHelpers::ADJACENCY_MULT_NAME));
    config.SetSourceReputationMult(weight(ConfigHelpers::SOURCE_REPUTATION_MULT_NAME));

    // The per-source entries are the running index's, not the
    // configuration's. Sources are registered once the container runs, and
    // its slices answer only then: before, there is none to take (asking
    // would fail on the second slice of an index, already added, not yet
    // started).
    RankingEngineConfig::SourceInfoMap sources;
    {
        VorskThread::ReadLockScope state(m_StateLock);
        KeywordIndexEngineContainer& container = RunningContainer();
        if (container.IsStarted())
            container.ListRankingEngineConfigSourceInfo(physicalIndexId, sources);
    }
    config.SetSourceInfoMap(sources);
    return config;
}

} // namespace Tolvan
