#pragma once
// What the start-up adds to a configuration's Global section before the
// instance starts on it: a few values made the values document's own, and
// the sections that the start and the scheduler read. The replay applies
// the same to the current file it compares with, so that the comparison
// finds the changes saved there, not these additions.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <string>

namespace Tolvan::StartupFixUps {

// Recorded as modifications of `config`; the caller commits or compares.
inline void CompleteGlobalSection(const VorskConfig::XMLConfig& config)
{
    using CH = ConfigHelpers;
    const VorskConfig::XMLConfig::SectionPtr global = config.GetSection(CH::SECTION_GLOBAL);
    // Given their own text through the modifying accessor: a value the
    // document inherits from its definition becomes the document's own.
    for (const std::u16string* name :
         {&CH::READONLY_NAME, &CH::CRAWLING_PAUSED_NAME, &CH::WEB_DB_CACHE_SIZE_NAME, &CH::URI_CACHE_SIZE_NAME}) {
        const VorskConfig::XMLConfig::ValuePtr value = global->GetValue(*name);
        *value = std::u16string(value->WSValue());
    }
    if (!global->SectionExists(CH::SECTION_TYPE_CUSTOMCONVERTERS))
        global->CreateSection(CH::SECTION_TYPE_CUSTOMCONVERTERS, u"");
    // "DetailedTasks" is made only with a "Schedules" made here: a
    // configuration that has its schedules keeps its tasks as they are.
    if (global->SectionExists(CH::SECTION_TYPE_SCHEDULES))
        return;
    global->CreateSection(CH::SECTION_TYPE_SCHEDULES, u"");
    if (global->SectionExists(CH::SECTION_TYPE_DETAILED_TASKS))
        return;
    const VorskConfig::XMLConfig::SectionPtr tasks = global->CreateSection(CH::SECTION_TYPE_DETAILED_TASKS, u"");
    for (const std::u16string* group :
         {&CH::SECTION_TYPE_INDEX_TASKS, &CH::SECTION_TYPE_SOURCE_TASKS, &CH::SECTION_TYPE_CRAWLER_TASKS})
        tasks->CreateSection(*group, u"");
}

} // namespace Tolvan::StartupFixUps
