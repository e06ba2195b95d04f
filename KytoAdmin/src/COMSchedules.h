#pragma once
// COMSchedules: the instance's schedules, the "Schedule" sections of the
// Global section's "Schedules", kept by name (letter case ignored) and ID.
// The root makes and loads it at its first get_Schedules and keeps it
// until a discard.
//
// It keeps the one copy of "DetailedTasks" (with its three groups) that
// every schedule, tasks collection and task object under it works on:
// removing a schedule removes its detailed tasks there too, each recorded,
// while its task references leave with its section.
//
// A discard only marks the collection invalid: its schedules stay, valid.

#include "COMSchedule.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMSchedules : public AdminIDCollection<COMSchedules, Schedules, ISchedules, COMSchedule, ISchedule> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Binds the collection to the schedules section and loads, in this
    // order: "/Kyto/Global" (for its "DetailedTasks"), then under the
    // connection's lock "DetailedTasks", each group (with "/") and each of
    // its detailed tasks (with "/"), the schedules section, and each
    // schedule (with its "WeekDays").
    KYTOADMIN_EXPORT void Load(const SectionPtr& section, const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes);
    // The collection invalid for good; its schedules keep working.
    KYTOADMIN_EXPORT void Invalidate();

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
    // A new schedule with the next ID (the largest plus 1), from the
    // defaults of a schedule, named `name`.
    Platform::HRESULT Add(Platform::BSTR name, ISchedule** schedule) override;
    // The schedule and its detailed tasks; an unknown ID gives message 14.
    Platform::HRESULT Remove(std::int32_t id) override;
    Platform::HRESULT GetTasksForGroup(Platform::BSTR groupType, Platform::BSTR groupName,
                                       Platform::SAFEARRAY** tasks) override;

    const SectionPtr& DetailedTasksSection() const { return m_DetailedTasks; }

private:
    SectionPtr m_DetailedTasks;
};

} // namespace KytoAdmin
