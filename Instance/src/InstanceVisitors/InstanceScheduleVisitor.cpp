// The visitor of the schedules and detailed tasks of the Global section,
// which keeps the instance scheduler's jobs in line with them. It is
// reached through the global settings' visitor and checks its own path.
//
// Every schedule created in a change is added before anything else of that
// change reaches the scheduler, so that a task created with its schedule
// finds the schedule's job; each is added once.

#include <KytoInstance/Instance.h>

#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfigFile.h>

namespace Tolvan {

void Instance::ScheduleVisitor(ModificationPosition position, Modifications& modifications,
                               const PathComponents& components)
{
    if (components.size() < 3 || components[1] != ConfigHelpers::SECTION_NAME_GLOBAL)
        return;
    const XMLConfig::XMLConfigModification& modification = *position;
    const bool schedules = components[2] == ConfigHelpers::SECTION_TYPE_SCHEDULES;
    const bool tasks = components[2] == ConfigHelpers::SECTION_TYPE_DETAILED_TASKS;
    if (!schedules && !tasks)
        return;

    // Not while the removals are applied: a schedule removed and created
    // again in one change would be added, then removed.
    if (modification.Type != XMLConfig::SECTION_REMOVED) {
        std::vector<ConstSectionPtr> created;
        GetScheduleToAdd(position, modifications, created);
        for (const ConstSectionPtr& schedule : created)
            AddSchedule(schedule);
    }

    if (schedules && components.size() == 3 && modification.Type == XMLConfig::SECTION_REMOVED) {
        RemoveSchedule(modification.Name);
    } else if (schedules && components.size() == 4 && Visitors::IsValueChange(modification)) {
        UpdateSchedule(ConstSectionPtr(m_Config->GetSection(modification.Path).Get()));
    } else if (tasks && components.size() == 4 && modification.Type == XMLConfig::SECTION_CREATED) {
        AddTask(ConstSectionPtr(modification.Section.Get()));
    } else if (tasks && components.size() == 4 && modification.Type == XMLConfig::SECTION_REMOVED) {
        RemoveTask(modification.Section->GetConstValue(ConfigHelpers::SCHEDULE_ID_NAME)->AsWString(),
                   modification.Name);
    } else if (tasks && components.size() == 5 && Visitors::IsValueChange(modification)) {
        // The task leaves the job it runs in: for a change of its schedule,
        // the job of the schedule it had.
        const ConstSectionPtr task(m_Config->GetSection(modification.Path).Get());
        const std::u16string scheduleId =
            modification.Name == ConfigHelpers::SCHEDULE_ID_NAME && modification.Value
                ? modification.Value->WSValue()
                : task->GetConstValue(ConfigHelpers::SCHEDULE_ID_NAME)->AsWString();
        RemoveTask(scheduleId, task->UniqueID());
        AddTask(task);
    }
}

void Instance::GetScheduleToAdd(ModificationPosition position, Modifications& modifications,
                                std::vector<ConstSectionPtr>& schedules) const
{
    for (auto record = modifications.begin(); record != modifications.end();) {
        const PathComponents components = SplitModificationPath(record->Path);
        const bool createsSchedule = record->Type == XMLConfig::SECTION_CREATED && components.size() == 3 &&
                                     components[2] == ConfigHelpers::SECTION_TYPE_SCHEDULES;
        if (createsSchedule)
            schedules.push_back(ConstSectionPtr(record->Section.Get()));
        // Added now: its own turn adds nothing more.
        record = createsSchedule && record != position ? modifications.erase(record) : std::next(record);
    }
}

} // namespace Tolvan
