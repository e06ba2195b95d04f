/*
 * Holds the highlighter's settings per physical index: a stop word list and a stemming type. The
 * constructor enters a default record under DEFAULT_PHYSICAL_ID, and a lookup for an index without
 * its own record falls back on it. Copying and assigning take no lock of their own, so the caller
 * has to see to it that the source does not change meanwhile.
 */
#include <KeywordIndexEngine/QueryHighlighterConfig.h>

namespace Tolvan {

QueryHighlighterConfig::QueryHighlighterConfig()
{
    PhysicalIndexSettings defaults;
    defaults.StopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(false));
    WriteLock();
    m_PhysicalSettings.emplace(DEFAULT_PHYSICAL_ID, std::move(defaults));
    WriteUnlock();
}

QueryHighlighterConfig::QueryHighlighterConfig(const QueryHighlighterConfig& other)
    : m_ThreadCount(other.m_ThreadCount),
      m_ResultHeaderPath(other.m_ResultHeaderPath),
      m_PhysicalSettings(other.m_PhysicalSettings),
      m_DefaultUserPrefs(other.m_DefaultUserPrefs)
{
}

QueryHighlighterConfig& QueryHighlighterConfig::operator=(const QueryHighlighterConfig& other)
{
    if (this != &other) {
        m_ThreadCount = other.m_ThreadCount;
        m_ResultHeaderPath = other.m_ResultHeaderPath;
        m_PhysicalSettings = other.m_PhysicalSettings;
        m_DefaultUserPrefs = other.m_DefaultUserPrefs;
    }
    return *this;
}

QueryHighlighterConfig::~QueryHighlighterConfig() = default;

const QueryHighlighterConfig::PhysicalIndexSettings& QueryHighlighterConfig::SettingsForPhysical(
    std::uint16_t physicalID) const
{
    auto found = m_PhysicalSettings.find(physicalID);
    if (found == m_PhysicalSettings.end())
        found = m_PhysicalSettings.find(DEFAULT_PHYSICAL_ID);
    return found->second;
}

// Creates the record or overwrites it. A null stop word list is replaced by a new one, so that the
// stored record has a list.
void QueryHighlighterConfig::SettingsForPhysical(std::uint16_t physicalID, const PhysicalIndexSettings& settings)
{
    PhysicalIndexSettings& entry = m_PhysicalSettings[physicalID];
    entry.StopWords = settings.StopWords.IsNull()
                          ? Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(false))
                          : settings.StopWords;
    entry.Stemming = settings.Stemming;
}

} // namespace Tolvan
