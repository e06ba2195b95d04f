/*
 * Keeps the settings a converter works with: a converter record per source key, a stop-word list
 * per physical index, and a set of single values. The lookups give a usable answer for an unknown
 * key, a null pointer or an empty list. The two stream operators carry the whole configuration
 * from one process to another and must agree on every item and its order.
 */
#include <Converter/ConvertersConfig.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

ConvertersConfig::ConvertersConfig() = default;
ConvertersConfig::ConvertersConfig(const ConvertersConfig& other) = default;
ConvertersConfig& ConvertersConfig::operator=(const ConvertersConfig& other) = default;
ConvertersConfig::~ConvertersConfig() = default;

bool ConvertersConfig::AddConverterConfig(const SourceKey& key, const ConverterConfigPtr& config)
{
    // An existing entry wins: emplace leaves it untouched and the result is false, so replacing a
    // record takes a removal first.
    return m_ConverterConfigs.emplace(key, config).second;
}

void ConvertersConfig::RemoveConverterConfig(const SourceKey& key)
{
    m_ConverterConfigs.erase(key);
}

ConverterConfigPtr ConvertersConfig::GetConverterConfig(const SourceKey& key) const
{
    const auto found = m_ConverterConfigs.find(key);
    return found != m_ConverterConfigs.end() ? found->second : ConverterConfigPtr();
}

const VorskLanguage::StopWords& ConvertersConfig::GetStopWordsForPhysical(std::uint16_t physicalIndexId) const
{
    // One empty list serves every index without its own, so the returned reference outlives the
    // call in both cases.
    static const VorskLanguage::StopWords empty(false);
    const auto found = m_StopWords.find(physicalIndexId);
    return found != m_StopWords.end() ? found->second : empty;
}

void ConvertersConfig::SetStopWordsForPhysical(std::uint16_t physicalIndexId, const VorskLanguage::StopWords& stopWords)
{
    // Assigns over an existing list, so a reference obtained earlier for this index sees the new
    // words.
    m_StopWords.insert_or_assign(physicalIndexId, stopWords);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConvertersConfig& config)
{
    // With two records and one stop-word list the stream holds 2, key, record, key, record, the
    // fifteen single settings, 1, id, list.
    stream << static_cast<std::uint32_t>(config.m_ConverterConfigs.size());
    for (const auto& [key, record] : config.m_ConverterConfigs) {
        // A null record travels as a default one, so the reader's count holds.
        stream << key;
        if (record)
            stream << *record;
        else
            stream << ConverterConfig();
    }
    // Nothing in the stream names these values; a setting added here needs the same place in the
    // reader, or all that follows is misread.
    stream << config.m_PostConversionScript << config.m_TemporaryPath << config.m_LangToleranceSize
           << config.m_MaximumNumberOfPositions << config.m_SummarySize << config.m_MaximumWordLength
           << config.m_GenerateNextWords << config.m_StemmingIgnoredField << config.m_GenerateWordCorrectorLexicon
           << config.m_RejectWordWithTooManyDigits << config.m_RejectWordWithConsonantsStretch
           << config.m_RejectWordWithVoyelsStretch << config.m_UseLanguageSpecificRules << config.m_MaximumIdleTime
           << config.m_ConversionDeadline;
    stream << static_cast<std::uint32_t>(config.m_StopWords.size());
    for (const auto& [id, stopWords] : config.m_StopWords)
        stream << id << stopWords;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConvertersConfig& config)
{
    // Entries are only added or replaced below, so old ones missing from the stream would
    // otherwise survive.
    config.m_ConverterConfigs.clear();
    config.m_StemmingIgnoredField.clear();
    config.m_StopWords.clear();

    // The counts come from another process: entries are made as their
    // bytes arrive, never reserved.
    std::uint32_t count = 0;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        SourceKey key;
        stream >> key;
        const ConverterConfigPtr record(new ConverterConfig());
        // The map shares the record before it is filled; a repeated key ends with the last record.
        config.m_ConverterConfigs.insert_or_assign(key, record);
        stream >> *record;
    }
    stream >> config.m_PostConversionScript >> config.m_TemporaryPath >> config.m_LangToleranceSize
        >> config.m_MaximumNumberOfPositions >> config.m_SummarySize >> config.m_MaximumWordLength
        >> config.m_GenerateNextWords >> config.m_StemmingIgnoredField >> config.m_GenerateWordCorrectorLexicon
        >> config.m_RejectWordWithTooManyDigits >> config.m_RejectWordWithConsonantsStretch
        >> config.m_RejectWordWithVoyelsStretch >> config.m_UseLanguageSpecificRules >> config.m_MaximumIdleTime
        >> config.m_ConversionDeadline;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t id = 0;
        stream >> id;
        // Read in place in the map, into a fresh list even when the id repeats.
        VorskLanguage::StopWords& stopWords =
            config.m_StopWords.insert_or_assign(id, VorskLanguage::StopWords(true)).first->second;
        stream >> stopWords;
    }
    return stream;
}

} // namespace Tolvan
