#pragma once
// COMSchedule: one schedule, an administration element over its
// "Schedule" section under the Global section's "Schedules": the calendar
// values, the week days (a "WeekDays" subsection whose values' names and
// texts are the day keywords) and the tasks (the "TaskReferences"
// subsection, COMTasks). The values are checked by their rules alone.
//
// Nothing invalidates a schedule: it keeps working after its collection
// was discarded, and after its removal over the detached section.

#include "COMTasks.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMSchedule : public AdminElement<COMSchedule, Schedule, ISchedule, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Binds the schedule to its section and the collection's copy of
    // "DetailedTasks", and completes the section under the connection's
    // lock: a new one from the defaults of a schedule (code 4), an existing
    // one from the instance (code 3), then its "WeekDays" when it has them.
    KYTOADMIN_EXPORT void Initialize(const SectionPtr& section, const SectionPtr& detailedTasks, bool isNew,
                    const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes);

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_IntervalType(Platform::BSTR* type) override;
    Platform::HRESULT put_IntervalType(Platform::BSTR type) override;
    Platform::HRESULT get_FixedIntervalLength(std::int32_t* length) override;
    Platform::HRESULT put_FixedIntervalLength(std::int32_t length) override;
    Platform::HRESULT get_IntervalMultiplier(std::int32_t* multiplier) override;
    Platform::HRESULT put_IntervalMultiplier(std::int32_t multiplier) override;
    Platform::HRESULT get_Minute(std::int32_t* minute) override;
    Platform::HRESULT put_Minute(std::int32_t minute) override;
    Platform::HRESULT get_Hour(std::int32_t* hour) override;
    Platform::HRESULT put_Hour(std::int32_t hour) override;
    // Sunday to Saturday; texts that are no day keyword come after them in
    // the order they are stored.
    Platform::HRESULT get_WeekDays(Platform::SAFEARRAY** days) override;
    // Replaces "WeekDays" (removed and made again, with their entries) by
    // one value per distinct text; an empty array changes nothing. A
    // refused element ends the call with E_INVALIDARG, the texts before it
    // kept.
    Platform::HRESULT put_WeekDays(Platform::VARIANT days) override;
    Platform::HRESULT get_MonthDay(std::int32_t* day) override;
    Platform::HRESULT put_MonthDay(std::int32_t day) override;
    Platform::HRESULT get_Enable(Platform::VARIANT_BOOL* enable) override;
    Platform::HRESULT put_Enable(Platform::VARIANT_BOOL enable) override;
    // Made and loaded at the first call (with "TaskReferences" created and
    // recorded when the schedule has none), then kept.
    Platform::HRESULT get_Tasks(ITasks** tasks) override;
    // Every value but "Name" takes its default, each recorded as updated.
    Platform::HRESULT ResetToDefaults() override;
    Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;

    // The name, outside the interface: only the collection's Add sets it.
    virtual Platform::HRESULT put_Name(Platform::BSTR name);

    const SectionPtr& DetailedTasksSection() const { return m_DetailedTasks; }

private:
    // What every calendar property does first: the name registered as
    // dedicated, then no connection (0x80040203), then message 8.
    void PropertyFrame(const std::u16string& name);
    Platform::HRESULT GetText(const std::u16string& name, Platform::BSTR* text);
    Platform::HRESULT PutText(const std::u16string& name, Platform::BSTR text);
    Platform::HRESULT GetInt(const std::u16string& name, std::int32_t* number);
    Platform::HRESULT PutInt(const std::u16string& name, std::int32_t number);

    SectionPtr m_DetailedTasks;
    Vorsk::SmartPtr<COMTasks> m_Tasks;
};

} // namespace KytoAdmin
