#pragma once
// COMTask: one scheduled task, an administration element over the section
// of its detailed task (in a group of the Global section's
// "DetailedTasks"), not over its task reference. Made by its schedule's
// tasks collection, or by the schedules collection's GetTasksForGroup,
// which makes new objects on every call: two objects may stand for one
// detailed task, and both work on the schedules collection's one copy.
//
// Its type, group, owner and schedule are fixed when it is added; "Enable",
// "Parameters" and (through the collection's Add) "Name" can be written.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMTask : public AdminElement<COMTask, Task, ITask, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Binds the task to its detailed task's section and completes it under
    // the connection's lock: a new task from the defaults of its kind
    // (code 4, the section's definitions path), an existing one from the
    // instance's section (code 3, its path and unique ID). An error answer
    // raises its text with E_FAIL.
    KYTOADMIN_EXPORT void Initialize(const SectionPtr& section, bool isNew, const InstanceConnectionPtr& connection,
                    const ChangeRequestPtr& changes);

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Type(Platform::BSTR* type) override;
    Platform::HRESULT get_GroupName(Platform::BSTR* name) override;
    // "ScheduleID" as a number: the ID of the schedule whose reference
    // names the task.
    Platform::HRESULT get_ScheduleID(std::int32_t* id) override;
    Platform::HRESULT get_Enable(Platform::VARIANT_BOOL* enable) override;
    Platform::HRESULT put_Enable(Platform::VARIANT_BOOL enable) override;
    Platform::HRESULT get_Parameters(Platform::BSTR* parameters) override;
    Platform::HRESULT put_Parameters(Platform::BSTR parameters) override;
    Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;

    // The name, outside the interface: only the collection's Add sets it.
    virtual Platform::HRESULT put_Name(Platform::BSTR name);

private:
    // What every value property does first: the name registered as
    // dedicated, then no connection (0x80040203), then message 8.
    void PropertyFrame(const std::u16string& name);
};

} // namespace KytoAdmin
