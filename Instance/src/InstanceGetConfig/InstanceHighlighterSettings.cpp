// The settings of the process-wide query highlighter, read from the
// "QueryHighlighter" section below the configuration's root, and the check
// of the header file that highlighted results begin with.

#include <KytoInstance/Instance.h>

#include "SettingsWriteLock.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <KeywordIndexEngine/QueryHighlighterConfig.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <map>
#include <memory>

namespace Tolvan {

namespace {

// The source file that the highlighter's messages record.
constexpr const char* HIGHLIGHTER_MESSAGE_CONTEXT = "Instance\\src\\InstanceGetConfig";

// The pair used when the configuration names no tag.
const QueryHighlighterConfig::TagPair DEFAULT_HIGHLIGHT_TAG{u"<b style='color:black;background-color:#ffff66'>",
                                                            u"</b>"};

// Whether the file opens for reading, as the highlighter will open it.
bool HeaderFileOpens(const std::string& path)
{
    try {
        VorskFile::CFileT<std::uint32_t> file(path);
        file.Open(VorskFile::CFileBase::MODE_READ);
        file.Close();
        return true;
    } catch (const VorskFile::FileException&) {
        return false;
    }
}

} // namespace

void Instance::RefreshKIEQueryHighlighterConfig()
{
    // The sections this adds are changes of the configuration in memory,
    // saved with the next commit.
    VorskThread::WriteLockScope configuration(m_ConfigLock);
    const SectionPtr root = m_Config->GetSection(ConfigHelpers::SECTION_SEPARATOR);
    if (!root->SectionExists(ConfigHelpers::SECTION_QUERY_HIGHLIGHTER))
        root->CreateSection(ConfigHelpers::SECTION_QUERY_HIGHLIGHTER, std::u16string());
    const SectionPtr highlighter = root->GetSection(ConfigHelpers::SECTION_QUERY_HIGHLIGHTER);

    // Highlighting threads read the settings under the read lock: they see
    // either the former set or the new one whole.
    QueryHighlighterConfig& settings = QueryHighlighterScheduler::GetInstance()->Config();
    SettingsWriteLock<QueryHighlighterConfig> hold(settings);
    QueryHighlighterConfig::UserPrefs& preferences = settings.DefaultUserPrefs();
    settings.ThreadCount(highlighter->GetConstValue(ConfigHelpers::QH_THREAD_COUNT)->AsUInt());
    preferences.UseStemming = highlighter->GetConstValue(ConfigHelpers::QH_USE_STEMMING)->AsBool();
    preferences.UseStopWords = highlighter->GetConstValue(ConfigHelpers::QH_USE_STOPWORDS)->AsBool();
    preferences.IgnoreAccents = highlighter->GetConstValue(ConfigHelpers::QH_IGNORE_ACCENTS)->AsBool();

    std::string header = highlighter->GetConstValue(ConfigHelpers::QH_RESULT_HEADER_FILE_PATH)->AsString();
    ValidateHighlightResultHeaderFile(header);
    settings.ResultHeaderPath(header);

    if (!highlighter->SectionExists(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS))
        highlighter->CreateSection(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS, std::u16string());
    const SectionPtr tags = highlighter->GetSection(ConfigHelpers::QH_TYPE_HIGHLIGHT_TAGS);
    // The listing comes in text order ("10" before "9"); the tags take the
    // order of their numbers, and of two identifiers of one number the one
    // listed first.
    std::vector<std::u16string> identifiers;
    tags->EnumSections(identifiers, ConfigHelpers::QH_TYPE_HIGHLIGHT_TAG);
    std::map<std::int32_t, ConstSectionPtr> tagsByNumber;
    for (const std::u16string& identifier : identifiers)
        tagsByNumber.emplace(Vorsk::StringToInt(identifier.data(), identifier.size(), 10),
                             tags->GetConstSection(identifier));
    auto pairs = std::make_unique<QueryHighlighterConfig::TagPairs>();
    for (const auto& [number, tag] : tagsByNumber)
        pairs->emplace_back(tag->GetConstValue(ConfigHelpers::QH_HIGHLIGHT_TAG_START)->AsWString(),
                            tag->GetConstValue(ConfigHelpers::QH_HIGHLIGHT_TAG_END)->AsWString());
    if (pairs->empty())
        pairs->push_back(DEFAULT_HIGHLIGHT_TAG);
    preferences.HighlightTags = Vorsk::RefCount<QueryHighlighterConfig::TagPairs>(pairs.release());
}

void Instance::ValidateHighlightResultHeaderFile(std::string& path) const
{
    if (!path.empty()) {
        if (HeaderFileOpens(path))
            return;
        AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::CANNOT_OPEN_HIGHLIGHT_HEADER,
                                          HIGHLIGHTER_MESSAGE_CONTEXT, __LINE__, Platform::WidenUtf8(path)),
                       Severity::WARNING);
    }
    // The instance's own header stands in, silently; without one, results
    // have no header.
    path.clear();
    if (!m_HighlightHeaderFile.empty() && VorskFile::PathT<char>(m_HighlightHeaderFile).Exists() &&
        HeaderFileOpens(m_HighlightHeaderFile))
        path = m_HighlightHeaderFile;
}

} // namespace Tolvan
