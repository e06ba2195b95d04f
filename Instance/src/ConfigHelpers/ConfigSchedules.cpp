// Schedules and detailed tasks of the global section: their values, the
// text forms of task parameters, and the links between schedules, tasks and
// sources.

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskCore/VorskNumberText.h>
#include <VorskScheduler/VorskSchedule.h>

#include <algorithm>

namespace Tolvan {

const std::u16string ConfigHelpers::INTERVAL_TYPE_NAME = u"IntervalType";
const std::u16string ConfigHelpers::INTERVAL_MULTIPLIER_NAME = u"IntervalMultiplier";
const std::u16string ConfigHelpers::FIXED_INTERVAL_LENGTH_NAME = u"FixedIntervalLength";
const std::u16string ConfigHelpers::ENABLE_NAME = u"Enable";
const std::u16string ConfigHelpers::MINUTE_NAME = u"Minute";
const std::u16string ConfigHelpers::HOUR_NAME = u"Hour";
const std::u16string ConfigHelpers::WEEK_DAYS_NAME = u"WeekDays";
const std::u16string ConfigHelpers::MONTH_DAY_NAME = u"MonthDay";
const std::u16string ConfigHelpers::TASK_GROUP_NAME = u"TaskGroup";
const std::u16string ConfigHelpers::GROUP_TYPE_NAME = u"GroupType";
const std::u16string ConfigHelpers::GROUP_NAME_NAME = u"GroupName";
const std::u16string ConfigHelpers::SCHEDULE_ID_NAME = u"ScheduleID";
const std::u16string ConfigHelpers::PARAMETERS_NAME = u"Parameters";

std::uint64_t ConfigHelpers::ScheduleSettings::PeriodSeconds() const
{
    switch (Type) {
    case SCHEDULE_HOURLY:
        return std::uint64_t{IntervalMultiplier} * 3600;
    case SCHEDULE_FIXED_INTERVAL:
        return FixedIntervalLength;
    default:
        return 0;
    }
}

ConfigHelpers::ScheduleSettings ConfigHelpers::ReadSchedule(const XMLConfig::Section& schedule)
{
    ScheduleSettings settings;
    settings.Type = StringToScheduleType(schedule.GetConstValue(INTERVAL_TYPE_NAME)->AsWString());
    settings.Enable = schedule.GetConstValue(ENABLE_NAME)->AsBool();
    if (settings.Type == SCHEDULE_NONE)
        return settings;
    if (settings.Type == SCHEDULE_FIXED_INTERVAL) {
        settings.FixedIntervalLength = schedule.GetConstValue(FIXED_INTERVAL_LENGTH_NAME)->AsUInt();
        return settings;
    }
    settings.IntervalMultiplier = schedule.GetConstValue(INTERVAL_MULTIPLIER_NAME)->AsUInt();
    settings.Minute = schedule.GetConstValue(MINUTE_NAME)->AsInt();
    if (settings.Type == SCHEDULE_HOURLY)
        return settings;
    settings.Hour = schedule.GetConstValue(HOUR_NAME)->AsInt();
    if (settings.Type == SCHEDULE_WEEKLY) {
        const ConstSectionPtr days = schedule.GetConstSection(WEEK_DAYS_NAME);
        std::vector<std::u16string> names;
        days->EnumValues(names);
        for (const std::u16string& name : names)
            settings.WeekDays.insert(StringToWeekDay(days->GetConstValue(name)->AsWString()));
    } else if (settings.Type == SCHEDULE_MONTHLY) {
        settings.MonthDay = schedule.GetConstValue(MONTH_DAY_NAME)->AsInt();
    }
    return settings;
}

bool ConfigHelpers::ReadBoolParameter(const std::u16string& parameters)
{
    std::u16string word = parameters;
    if (!word.empty() && word.back() == SEPARATOR[0])
        word.pop_back();
    try {
        return StringToBool(word);
    } catch (const InvalidConversionException&) {
        // Name the whole text, as stored.
        ThrowConversion(InstanceMsg::INVALID_BOOLEAN, parameters, __LINE__);
    }
}

ConfigHelpers::RefreshURIParameters ConfigHelpers::ReadRefreshURIParameters(const std::u16string& parameters)
{
    const char16_t separator = SEPARATOR[0];
    std::size_t at = 0;
    // The next field, empty fields skipped; `at` moves past it.
    auto nextField = [&]() {
        while (at < parameters.size() && parameters[at] == separator)
            ++at;
        const std::size_t end = std::min(parameters.find(separator, at), parameters.size());
        std::u16string field = parameters.substr(at, end - at);
        at = end;
        return field;
    };
    RefreshURIParameters result;
    result.Recursive = StringToBool(nextField());
    result.Forced = StringToBool(nextField());
    while (at < parameters.size() && parameters[at] == separator)
        ++at;
    result.Address = parameters.substr(at);
    return result;
}

std::u16string ConfigHelpers::MakeTaskGroupName(const std::u16string& physicalIndexId,
                                                const std::u16string& collectionId, const std::u16string& sourceId)
{
    return physicalIndexId + DOT + collectionId + DOT + sourceId;
}

std::u16string ConfigHelpers::MakeTaskGroupName(const SourceKey& key)
{
    using Vorsk::NumberText::Decimal;
    return MakeTaskGroupName(Decimal(key.GetPhysicalIndexID()), Decimal(key.GetCollectionID()),
                             Decimal(key.GetSourceID()));
}

bool ConfigHelpers::ReadTaskGroupName(const std::u16string& groupName, SourceKey& key)
{
    std::u16string parts[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? groupName.find(DOT[0], start) : groupName.size();
        if (end == std::u16string::npos)
            return false;
        parts[i] = groupName.substr(start, end - start);
        if (parts[i].empty())
            return false;
        start = end + 1;
    }
    if (parts[2].find(DOT[0]) != std::u16string::npos)
        return false;
    key = SourceKey(ItemID(parts[0]), ItemID(parts[1]), ItemID(parts[2]));
    return true;
}

std::vector<ConfigHelpers::TaskLocation> ConfigHelpers::GetScheduleTasks(const XMLConfig::Section& global,
                                                                         const XMLConfig::Section& schedule)
{
    std::vector<TaskLocation> tasks;
    if (!schedule.SectionExists(SECTION_TYPE_TASK_REFERENCES))
        return tasks;
    const ConstSectionPtr references = schedule.GetConstSection(SECTION_TYPE_TASK_REFERENCES);
    const ConstSectionPtr detailed = global.GetConstSection(SECTION_TYPE_DETAILED_TASKS);
    std::vector<std::u16string> ids;
    references->EnumSections(ids, SECTION_TYPE_TASK_REFERENCE);
    for (const std::u16string& id : ids) {
        TaskLocation task;
        task.Group = references->GetConstSection(id)->GetConstValue(TASK_GROUP_NAME)->AsWString();
        task.TaskID = id;
        task.Task = detailed->GetConstSection(task.Group)->GetConstSection(id);
        tasks.push_back(std::move(task));
    }
    return tasks;
}

ConfigHelpers::ConstSectionPtr ConfigHelpers::GetTaskSchedule(const XMLConfig::Section& global,
                                                              const XMLConfig::Section& task)
{
    return FindSchedule(global, task.GetConstValue(SCHEDULE_ID_NAME)->AsWString());
}

ConfigHelpers::ConstSectionPtr ConfigHelpers::FindSchedule(const XMLConfig::Section& global,
                                                           const std::u16string& scheduleId)
{
    if (!global.SectionExists(SECTION_TYPE_SCHEDULES))
        return ConstSectionPtr();
    const ConstSectionPtr schedules = global.GetConstSection(SECTION_TYPE_SCHEDULES);
    if (scheduleId.empty() || !schedules->SectionExists(scheduleId))
        return ConstSectionPtr();
    ConstSectionPtr schedule = schedules->GetConstSection(scheduleId);
    if (schedule->Type() != SECTION_TYPE_SCHEDULE)
        return ConstSectionPtr();
    return schedule;
}

std::vector<std::u16string> ConfigHelpers::GetSourceTasks(const XMLConfig::Section& global,
                                                          const std::u16string& groupName)
{
    std::vector<std::u16string> matching;
    const ConstSectionPtr group =
        global.GetConstSection(SECTION_TYPE_DETAILED_TASKS)->GetConstSection(SECTION_TYPE_SOURCE_TASKS);
    std::vector<std::u16string> ids;
    group->EnumSections(ids, SECTION_TYPE_DETAILED_TASK);
    for (const std::u16string& id : ids) {
        const ConstSectionPtr task = group->GetConstSection(id);
        if (task->ValueExists(GROUP_NAME_NAME, true) && task->GetConstValue(GROUP_NAME_NAME)->AsWString() == groupName)
            matching.push_back(id);
    }
    return matching;
}

std::vector<ConfigHelpers::RemovedTask> ConfigHelpers::RemoveSourceTasks(XMLConfig::Section& global,
                                                                         const std::u16string& groupName)
{
    std::vector<RemovedTask> removed;
    const SectionPtr group = global.GetSection(SECTION_TYPE_DETAILED_TASKS)->GetSection(SECTION_TYPE_SOURCE_TASKS);
    for (const std::u16string& id : GetSourceTasks(global, groupName)) {
        RemovedTask task{id, group->GetConstSection(id)->GetConstValue(SCHEDULE_ID_NAME)->AsWString()};
        group->RemoveSection(id);
        const ConstSectionPtr schedule = FindSchedule(global, task.ScheduleID);
        if (schedule && schedule->SectionExists(SECTION_TYPE_TASK_REFERENCES)) {
            const SectionPtr references = global.GetSection(SECTION_TYPE_SCHEDULES)
                                              ->GetSection(task.ScheduleID)
                                              ->GetSection(SECTION_TYPE_TASK_REFERENCES);
            // A reference with this ID into another group names another task.
            if (references->SectionExists(id) &&
                references->GetConstSection(id)->GetConstValue(TASK_GROUP_NAME)->AsWString() ==
                    SECTION_TYPE_SOURCE_TASKS)
                references->RemoveSection(id);
        }
        removed.push_back(std::move(task));
    }
    return removed;
}

} // namespace Tolvan
