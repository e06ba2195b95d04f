#pragma once
// The dispatch interfaces of the schedules and their tasks, in slot order
// after IDispatch's, with the ids of their classes. The root hands out the
// schedules collection (IAdmin::get_Schedules); none of these classes is
// registered, so their errors name the source "unknown class".
//
// A schedule is one section of type "Schedule" under the Global section's
// "Schedules"; its tasks stand twice in the configuration: a detailed task
// (the task's settings) in one of the groups "SourceTasks", "CrawlerTasks"
// and "IndexTasks" of the Global section's "DetailedTasks", and a task
// reference (naming the group in its "TaskGroup") under the schedule's
// "TaskReferences". Both carry the task's ID as their section name; the
// objects add and remove the two together.

#include <KytoAdmin/KytoAdminExport.h>

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>
#include <Platform/ComSafeArray.h>

#include <cstdint>

namespace KytoAdmin {

struct ITask;
struct ITasks;

// One schedule: its calendar values, its week days and its tasks.
struct KYTOADMIN_EXPORT ISchedule : Platform::IDispatch {
    // {4E0F6D31-8B2A-4C59-9E3D-7A1B5C2D6E01}
    static constexpr Platform::IID uuid = {0x4E0F6D31, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x01}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_IntervalType(Platform::BSTR* type) = 0;
    virtual Platform::HRESULT put_IntervalType(Platform::BSTR type) = 0;
    virtual Platform::HRESULT get_FixedIntervalLength(std::int32_t* length) = 0;
    virtual Platform::HRESULT put_FixedIntervalLength(std::int32_t length) = 0;
    virtual Platform::HRESULT get_IntervalMultiplier(std::int32_t* multiplier) = 0;
    virtual Platform::HRESULT put_IntervalMultiplier(std::int32_t multiplier) = 0;
    virtual Platform::HRESULT get_Minute(std::int32_t* minute) = 0;
    virtual Platform::HRESULT put_Minute(std::int32_t minute) = 0;
    virtual Platform::HRESULT get_Hour(std::int32_t* hour) = 0;
    virtual Platform::HRESULT put_Hour(std::int32_t hour) = 0;
    // The day keywords, Sunday first (an array of VT_BSTR from 0); no
    // array when the schedule has no week days.
    virtual Platform::HRESULT get_WeekDays(Platform::SAFEARRAY** days) = 0;
    // An array of texts (or a reference to one) replacing the week days.
    virtual Platform::HRESULT put_WeekDays(Platform::VARIANT days) = 0;
    virtual Platform::HRESULT get_MonthDay(std::int32_t* day) = 0;
    virtual Platform::HRESULT put_MonthDay(std::int32_t day) = 0;
    virtual Platform::HRESULT get_Enable(Platform::VARIANT_BOOL* enable) = 0;
    virtual Platform::HRESULT put_Enable(Platform::VARIANT_BOOL enable) = 0;
    virtual Platform::HRESULT get_Tasks(ITasks** tasks) = 0;
    virtual Platform::HRESULT ResetToDefaults() = 0;
    virtual Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~ISchedule() = default;
};

// The instance's schedules, by ID and by name (letter case ignored).
struct KYTOADMIN_EXPORT ISchedules : Platform::IDispatch {
    // {4E0F6D32-8B2A-4C59-9E3D-7A1B5C2D6E02}
    static constexpr Platform::IID uuid = {0x4E0F6D32, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x02}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR name, ISchedule** schedule) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    // New task objects for every detailed task of the group `groupType`
    // whose "GroupName" is `groupName` exactly (an array of VT_DISPATCH
    // from 0).
    virtual Platform::HRESULT GetTasksForGroup(Platform::BSTR groupType, Platform::BSTR groupName,
                                               Platform::SAFEARRAY** tasks) = 0;

protected:
    ~ISchedules() = default;
};

// One task: its detailed task's values.
struct KYTOADMIN_EXPORT ITask : Platform::IDispatch {
    // {4E0F6D33-8B2A-4C59-9E3D-7A1B5C2D6E03}
    static constexpr Platform::IID uuid = {0x4E0F6D33, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x03}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Type(Platform::BSTR* type) = 0;
    virtual Platform::HRESULT get_GroupName(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ScheduleID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Enable(Platform::VARIANT_BOOL* enable) = 0;
    virtual Platform::HRESULT put_Enable(Platform::VARIANT_BOOL enable) = 0;
    virtual Platform::HRESULT get_Parameters(Platform::BSTR* parameters) = 0;
    virtual Platform::HRESULT put_Parameters(Platform::BSTR parameters) = 0;
    virtual Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~ITask() = default;
};

// The tasks of one schedule, by ID and by name (letter case ignored).
struct KYTOADMIN_EXPORT ITasks : Platform::IDispatch {
    // {4E0F6D34-8B2A-4C59-9E3D-7A1B5C2D6E04}
    static constexpr Platform::IID uuid = {0x4E0F6D34, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x04}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // A task of kind `taskType` ("periodicrefresh"...) for the owner
    // `groupName` within the group `groupType` ("SourceTasks"...).
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR groupType, Platform::BSTR groupName,
                                  Platform::BSTR taskType, ITask** task) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~ITasks() = default;
};

// The classes (not registered).
struct KYTOADMIN_EXPORT Schedules {
    // {4E0F6D41-8B2A-4C59-9E3D-7A1B5C2D6E11}
    static constexpr Platform::CLSID uuid = {0x4E0F6D41, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x11}};
};
struct KYTOADMIN_EXPORT Schedule {
    // {4E0F6D42-8B2A-4C59-9E3D-7A1B5C2D6E12}
    static constexpr Platform::CLSID uuid = {0x4E0F6D42, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x12}};
};
struct KYTOADMIN_EXPORT Tasks {
    // {4E0F6D43-8B2A-4C59-9E3D-7A1B5C2D6E13}
    static constexpr Platform::CLSID uuid = {0x4E0F6D43, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x13}};
};
struct KYTOADMIN_EXPORT Task {
    // {4E0F6D44-8B2A-4C59-9E3D-7A1B5C2D6E14}
    static constexpr Platform::CLSID uuid = {0x4E0F6D44, 0x8B2A, 0x4C59, {0x9E, 0x3D, 0x7A, 0x1B, 0x5C, 0x2D, 0x6E, 0x14}};
};

} // namespace KytoAdmin
