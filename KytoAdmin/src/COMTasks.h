#pragma once
// COMTasks: the tasks of one schedule, over the schedule's
// "TaskReferences" section. Its elements are bound to the detailed tasks
// that the references name (their "TaskGroup" and their own section
// name), in the schedules collection's one copy of "DetailedTasks", so
// that every tasks collection and task object under one schedules
// collection sees the others' changes. Made by the schedule at its first
// get_Tasks and kept for the schedule's life.
//
// A task is added and removed in both places at once, each with its change
// entries: the reference (type "TaskReference") under the schedule, the
// detailed task (type "DetailedTask") in its group.

#include "COMTask.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMTasks : public AdminIDCollection<COMTasks, Tasks, ITasks, COMTask, ITask> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Binds the collection to `references` and builds a task for each of
    // its "TaskReference" sections (keyed by the detailed task's "Name", or
    // its section name when it has none). Under the connection's lock for
    // the whole load: an existing list is fetched (code 3, with "/") and so
    // is each reference; a new one (`isNew`) takes its defaults (code 4).
    // A reference names its group by "TaskGroup" (a default one by
    // "GroupType" when it has no "TaskGroup"); a reference whose group or
    // detailed task is missing ends the load with an error.
    KYTOADMIN_EXPORT void Load(const SectionPtr& references, const SectionPtr& detailedTasks, const std::u16string& scheduleUniqueID,
              bool isNew, const std::u16string& sectionType, const InstanceConnectionPtr& connection,
              const ChangeRequestPtr& changes);

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return AdminIDCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_Item(id, item);
    }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    // A new task of `taskType` for `groupName` in the group `groupType`,
    // with the next ID over every group's detailed tasks: its reference
    // (with "TaskGroup") and its detailed task ("Type", "GroupName",
    // "ScheduleID", the rest from the defaults), each recorded, then its
    // name. The task kind is stored as given. A failure after the first
    // section was made takes out the task, its reference and its detailed
    // task again, their removals recorded (reference first).
    Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR groupType, Platform::BSTR groupName,
                          Platform::BSTR taskType, ITask** task) override;
    // The reference and the detailed task of `id`, the reference's removal
    // recorded first; an ID below 0 or unknown: E_INVALIDARG.
    Platform::HRESULT Remove(std::int32_t id) override;
    // Remove for every task, in ascending ID order. A task whose reference
    // or detailed task cannot be found ends the call with an error; the
    // tasks removed before it stay removed, and it stays whole.
    Platform::HRESULT RemoveAll() override;

    const SectionPtr& DetailedTasksSection() const { return m_DetailedTasks; }
    const std::u16string& ScheduleUniqueID() const { return m_ScheduleUniqueID; }

private:
    void RemoveTask(std::int32_t id);
    // One more than the largest ID of the detailed tasks of every group.
    std::int32_t NextTaskID() const;

    SectionPtr m_DetailedTasks;
    std::u16string m_ScheduleUniqueID;
};

} // namespace KytoAdmin
