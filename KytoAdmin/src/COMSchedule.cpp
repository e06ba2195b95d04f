/*
 * Exposes one schedule's configuration section as a COM object: properties read and write the
 * values of the section, and writes also go to a list of pending changes. Initialize must run
 * first, because it binds the section, connection and change list that the other methods work on,
 * and it fills in whatever the section lacks. Text and number properties pass through four small
 * helpers that share the checks in PropertyFrame. Week days live in a subsection that is replaced
 * as a whole, and the task collection is built at first request from the detailed tasks kept by
 * Initialize.
 */
#include "COMSchedule.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <Platform/ComSafeArray.h>

#include <algorithm>
#include <map>
#include <memory>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMScheduleDetail {

// The place of each day keyword in a week that starts on Sunday, as the
// instance spells them (exactly, letter case included).
const std::map<std::u16string, int>& WeekDayNumbers()
{
    // Built once, at the first call, so it does not rely on the order in which statics of
    // different source files are initialised.
    static const std::map<std::u16string, int> numbers{
        {ConfigHelpers::DAY_SUNDAY, 0},   {ConfigHelpers::DAY_MONDAY, 1}, {ConfigHelpers::DAY_TUESDAY, 2},
        {ConfigHelpers::DAY_WEDNESDAY, 3}, {ConfigHelpers::DAY_THURSDAY, 4}, {ConfigHelpers::DAY_FRIDAY, 5},
        {ConfigHelpers::DAY_SATURDAY, 6}};
    return numbers;
}

// Texts that are no day keyword sort after Saturday.
int DayRank(const std::u16string& text)
{
    const auto found = WeekDayNumbers().find(text);
    // A text spelled with other letter case is not found either and so gets 7, one past Saturday's
    // 6.
    return found != WeekDayNumbers().end() ? found->second : 7;
}

// Adds one change entry for a whole section. Name and path are read from the section itself, so
// for a removal this has to be called while the section is still in its parent. The flag marks a
// section that holds a plain list of values, as put_WeekDays creates it.
void RecordSection(const ChangeRequestPtr& changes, Tolvan::RequestChangeConfig::ChangeConfigAction action,
                   const VorskConfig::XMLConfig::Section& section, bool valueSequence = false)
{
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(action);
    change.Name(section.UniqueID());
    change.Path(section.Path());
    change.IsValueSequence(valueSequence);
    changes->AddChange(change);
}

// Gives up the access to an array's data on every way out.
class ArrayAccess {
public:
    ArrayAccess(Platform::SAFEARRAY* array, void** data) : m_Array(array)
    {
        const Platform::HRESULT accessed = Platform::SafeArrayAccessData(array, data);
        // Throwing from the constructor means the destructor does not run, so an access that
        // failed is not given up.
        if (Platform::FAILED(accessed))
            ThrowError(accessed);
    }
    ~ArrayAccess()
    {
        if (m_Array != nullptr)
            Platform::SafeArrayUnaccessData(m_Array);
    }
    ArrayAccess(const ArrayAccess&) = delete;
    ArrayAccess& operator=(const ArrayAccess&) = delete;
    // Gives the access up now; its result is the caller's.
    Platform::HRESULT Release()
    {
        // The member is cleared before the call so that the destructor does not give up the same
        // access a second time. Call this at most once per object.
        Platform::SAFEARRAY* array = m_Array;
        m_Array = nullptr;
        return Platform::SafeArrayUnaccessData(array);
    }

private:
    Platform::SAFEARRAY* m_Array;
};

// The array of a week-days argument: an array of VARIANTs, or a reference
// to a VARIANT holding one (or a reference to one); anything else, none.
Platform::SAFEARRAY* WeekDaysArray(const Platform::VARIANT& days)
{
    using namespace Platform;
    // The returned array still belongs to the caller's VARIANT in every branch; nothing here
    // copies it, so it must not be destroyed.
    if (days.vt == (VT_ARRAY | VT_VARIANT))
        return days.parray;
    if (days.vt != (VT_BYREF | VT_VARIANT) || days.pvarVal == nullptr)
        return nullptr;
    const VARIANT& inner = *days.pvarVal;
    if (inner.vt == (VT_ARRAY | VT_VARIANT))
        return inner.parray;
    // This is the form in which some script hosts pass an array variable: a VARIANT reference to a
    // VARIANT that itself refers to the array.
    if (inner.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && inner.pparray != nullptr)
        return *inner.pparray;
    return nullptr;
}

} // namespace COMScheduleDetail

const VorskCOM::DispatchTable& COMSchedule::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // A getter and its setter share one ID, since a dispatch call says separately whether it reads
    // or writes; IntervalType, for example, is 3 for both. Enable states VT_BOOL explicitly
    // because COM's VARIANT_BOOL is a 16-bit integer, which by its type alone looks like a VT_I2
    // number. Name has only a getter here, so clients cannot rename a schedule through this table.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISchedule::get_Name>(u"Name", 1),
        DispatchGet<&ISchedule::get_ID>(u"ID", 2),
        DispatchGet<&ISchedule::get_IntervalType>(u"IntervalType", 3),
        DispatchPut<&ISchedule::put_IntervalType>(u"IntervalType", 3),
        DispatchGet<&ISchedule::get_FixedIntervalLength>(u"FixedIntervalLength", 4),
        DispatchPut<&ISchedule::put_FixedIntervalLength>(u"FixedIntervalLength", 4),
        DispatchGet<&ISchedule::get_IntervalMultiplier>(u"IntervalMultiplier", 5),
        DispatchPut<&ISchedule::put_IntervalMultiplier>(u"IntervalMultiplier", 5),
        DispatchGet<&ISchedule::get_Minute>(u"Minute", 6),
        DispatchPut<&ISchedule::put_Minute>(u"Minute", 6),
        DispatchGet<&ISchedule::get_Hour>(u"Hour", 7),
        DispatchPut<&ISchedule::put_Hour>(u"Hour", 7),
        DispatchGet<&ISchedule::get_WeekDays>(u"WeekDays", 8),
        DispatchPut<&ISchedule::put_WeekDays>(u"WeekDays", 8),
        DispatchGet<&ISchedule::get_MonthDay>(u"MonthDay", 9),
        DispatchPut<&ISchedule::put_MonthDay>(u"MonthDay", 9),
        DispatchGet<&ISchedule::get_Enable>(u"Enable", 10).Returns(Platform::VT_BOOL),
        DispatchPut<&ISchedule::put_Enable>(u"Enable", 10).Param(0, Platform::VT_BOOL),
        DispatchGet<&ISchedule::get_Tasks>(u"Tasks", 11),
        DispatchMethod<&ISchedule::ResetToDefaults>(u"ResetToDefaults", 12),
        DispatchMethod<&ISchedule::GetAdvancedPropertyDefault>(u"GetAdvancedPropertyDefault", 13),
    };
    return table;
}

// Both branches work by filling gaps: what the section already holds stays, and only missing
// subsections and values are copied in. The object lock is held throughout, so no other thread
// that takes it sees a half-completed schedule.
void COMSchedule::Initialize(const SectionPtr& section, const SectionPtr& detailedTasks, bool isNew,
                             const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    Bind(section, nullptr, connection, changes);
    m_DetailedTasks = detailedTasks;
    // Held through a pointer because the lock is taken only when there is a connection, yet has to
    // last until the method returns and cover all the fetches below. COMSchedules::Load already
    // holds a lock on the same connection when it calls this, so the lock must allow nesting on
    // one thread.
    std::unique_ptr<InstanceConnectionLock> exchanges;
    if (!connection.IsNull())
        exchanges = std::make_unique<InstanceConnectionLock>(*connection);
    if (isNew) {
        // A new section has no counterpart in the instance yet, so its content comes from the
        // default path instead of its own address.
        const SectionPtr defaults = FetchSectionForLoad(section->DefaultPath(), true, this, connection);
        CopyMissingSections(defaults, section);
        CopyMissingValues(defaults, section);
        return;
    }
    const SectionPtr fetched = FetchSectionForLoad(section->Path() + section->UniqueID(), false, this, connection);
    CopyMissingSections(fetched, section);
    CopyMissingValues(fetched, section);
    // The check comes after the copy above, so it also finds a week-days subsection that only the
    // instance's copy had. Its own content then takes a separate fetch at its own address.
    if (section->SectionExists(ConfigHelpers::WEEK_DAYS_NAME)) {
        const SectionPtr weekDays = section->GetSection(ConfigHelpers::WEEK_DAYS_NAME);
        const SectionPtr days = FetchSectionForLoad(weekDays->Path() + weekDays->UniqueID(), false, this, connection);
        CopyMissingSections(days, weekDays);
        CopyMissingValues(days, weekDays);
    }
}

// ---- Calendar values ----

void COMSchedule::PropertyFrame(const std::u16string& name)
{
    // Registration comes before both checks, so the name is registered even when the call then
    // fails. Of the checks, the connection comes first: a schedule that is both unconnected and
    // invalid reports the missing connection.
    RegisterDedicated(name);
    if (Connection().IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    CheckValid();
}

// Backs the text getters. The work runs as a lambda inside MethodBoundary, so an error thrown by
// PropertyFrame or by the read ends the call with its error code instead of crossing the COM
// interface as an exception.
Platform::HRESULT COMSchedule::GetText(const std::u16string& name, Platform::BSTR* text)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(name);
        GetConfigValue(Section(), name, this, text);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedule::PutText(const std::u16string& name, Platform::BSTR text)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(name);
        // The write gets the change list as well as the section: the section serves later reads of
        // this object, and the list holds what is to be sent to the instance.
        PutConfigValue(Section(), PendingChanges(), name, this, text);
        return Platform::S_OK;
    });
}

// Number counterpart of GetText, with the same checks in the same order; it backs the interval,
// time and month-day getters.
Platform::HRESULT COMSchedule::GetInt(const std::u16string& name, std::int32_t* number)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(name);
        GetConfigInt(Section(), name, this, number);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedule::PutInt(const std::u16string& name, std::int32_t number)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(name);
        // No range is tested in this file for hours, minutes or days of the month; the value goes
        // to PutConfigInt as given.
        PutConfigInt(Section(), PendingChanges(), name, this, number);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedule::get_Name(Platform::BSTR* name)
{
    return GetText(ConfigHelpers::NAME, name);
}

// Absent from the dispatch table. COMSchedules::Add calls it directly, after Initialize, so that
// the chosen name replaces one that came with the defaults.
Platform::HRESULT COMSchedule::put_Name(Platform::BSTR name)
{
    return PutText(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMSchedule::get_IntervalType(Platform::BSTR* type)
{
    return GetText(ConfigHelpers::INTERVAL_TYPE_NAME, type);
}

Platform::HRESULT COMSchedule::put_IntervalType(Platform::BSTR type)
{
    return PutText(ConfigHelpers::INTERVAL_TYPE_NAME, type);
}

Platform::HRESULT COMSchedule::get_FixedIntervalLength(std::int32_t* length)
{
    return GetInt(ConfigHelpers::FIXED_INTERVAL_LENGTH_NAME, length);
}

Platform::HRESULT COMSchedule::put_FixedIntervalLength(std::int32_t length)
{
    return PutInt(ConfigHelpers::FIXED_INTERVAL_LENGTH_NAME, length);
}

Platform::HRESULT COMSchedule::get_IntervalMultiplier(std::int32_t* multiplier)
{
    return GetInt(ConfigHelpers::INTERVAL_MULTIPLIER_NAME, multiplier);
}

Platform::HRESULT COMSchedule::put_IntervalMultiplier(std::int32_t multiplier)
{
    return PutInt(ConfigHelpers::INTERVAL_MULTIPLIER_NAME, multiplier);
}

Platform::HRESULT COMSchedule::get_Minute(std::int32_t* minute)
{
    return GetInt(ConfigHelpers::MINUTE_NAME, minute);
}

Platform::HRESULT COMSchedule::put_Minute(std::int32_t minute)
{
    return PutInt(ConfigHelpers::MINUTE_NAME, minute);
}

Platform::HRESULT COMSchedule::get_Hour(std::int32_t* hour)
{
    return GetInt(ConfigHelpers::HOUR_NAME, hour);
}

Platform::HRESULT COMSchedule::put_Hour(std::int32_t hour)
{
    return PutInt(ConfigHelpers::HOUR_NAME, hour);
}

Platform::HRESULT COMSchedule::get_MonthDay(std::int32_t* day)
{
    return GetInt(ConfigHelpers::MONTH_DAY_NAME, day);
}

Platform::HRESULT COMSchedule::put_MonthDay(std::int32_t day)
{
    return PutInt(ConfigHelpers::MONTH_DAY_NAME, day);
}

Platform::HRESULT COMSchedule::get_Enable(Platform::VARIANT_BOOL* enable)
{
    return MethodBoundary(*this, [&] {
        // Enable is the only yes/no property, so its getter and setter do the steps of the text
        // and number helpers inline.
        PropertyFrame(ConfigHelpers::ENABLE_NAME);
        GetConfigBool(Section(), ConfigHelpers::ENABLE_NAME, this, enable);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedule::put_Enable(Platform::VARIANT_BOOL enable)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::ENABLE_NAME);
        PutConfigBool(Section(), PendingChanges(), ConfigHelpers::ENABLE_NAME, this, enable);
        return Platform::S_OK;
    });
}

// ---- Week days ----

Platform::HRESULT COMSchedule::get_WeekDays(Platform::SAFEARRAY** days)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(days);
        *days = nullptr;
        // A schedule without the subsection succeeds with a null array, while one whose subsection
        // exists but is empty yields an array of zero elements. Callers have to handle both.
        if (!Section()->SectionExists(ConfigHelpers::WEEK_DAYS_NAME))
            return Platform::S_OK;
        const VorskConfig::XMLConfig::ConstSectionPtr weekDays =
            Section()->GetConstSection(ConfigHelpers::WEEK_DAYS_NAME);
        std::vector<std::u16string> names;
        weekDays->EnumValues(names);
        std::vector<std::u16string> texts;
        for (const std::u16string& name : names)
            texts.push_back(weekDays->GetConstValue(name)->WSValue());
        // Sorts by weekday, not alphabetically. Stored texts Friday, an unknown word and Monday
        // rank 5, 7 and 1 and come out as Monday, Friday, unknown word. The sort must be stable
        // because all unknown texts share rank 7 and should keep their stored order.
        std::stable_sort(texts.begin(), texts.end(), [](const std::u16string& left, const std::u16string& right) {
            return COMScheduleDetail::DayRank(left) < COMScheduleDetail::DayRank(right);
        });
        Platform::SAFEARRAY* array =
            Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, static_cast<std::uint32_t>(texts.size()));
        if (array == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        auto* elements = static_cast<Platform::VARIANT*>(array->pvData);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            elements[i].vt = Platform::VT_BSTR;
            elements[i].bstrVal =
                Platform::SysAllocStringLen(texts[i].data(), static_cast<std::uint32_t>(texts[i].size()));
            if (elements[i].bstrVal == nullptr) {
                // The type was set to VT_BSTR before the allocation, so it is put back to empty
                // before the array is destroyed. Destroying the array also frees the strings of
                // the earlier elements.
                elements[i].vt = Platform::VT_EMPTY;
                Platform::SafeArrayDestroy(array);
                ThrowError(Platform::E_OUTOFMEMORY);
            }
        }
        *days = array;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedule::put_WeekDays(Platform::VARIANT days)
{
    return MethodBoundary(*this, [&] {
        Platform::SAFEARRAY* array = COMScheduleDetail::WeekDaysArray(days);
        // Everything up to the empty-array test runs before the section is touched, so a wrong
        // argument type, a multidimensional array or a failed bound leaves the stored days as they
        // were.
        if (array == nullptr || Platform::SafeArrayGetDim(array) != 1)
            ThrowError(Platform::E_INVALIDARG);
        std::int32_t lower = 0;
        std::int32_t upper = 0;
        if (const Platform::HRESULT bound = Platform::SafeArrayGetLBound(array, 1, &lower); Platform::FAILED(bound))
            ThrowError(bound);
        if (const Platform::HRESULT bound = Platform::SafeArrayGetUBound(array, 1, &upper); Platform::FAILED(bound))
            ThrowError(bound);
        void* data = nullptr;
        // Keeps the array data accessible until the lambda ends, also when an element below is
        // refused by an exception.
        COMScheduleDetail::ArrayAccess access(array, &data);
        // An empty array has an upper bound one below its lower one, for example 0 and -1.
        if (upper < lower)
            return access.Release();
        const SectionPtr& section = Section();
        if (section->SectionExists(ConfigHelpers::WEEK_DAYS_NAME)) {
            // Recorded before the removal, since the entry takes its name and path from the
            // section that is about to go. The removal entry must also precede the creation entry
            // below, as both concern the same subsection.
            COMScheduleDetail::RecordSection(PendingChanges(), Tolvan::RequestChangeConfig::RemoveSection,
                                             *section->GetConstSection(ConfigHelpers::WEEK_DAYS_NAME));
            section->RemoveSection(ConfigHelpers::WEEK_DAYS_NAME);
        }
        // A list of values: the instance reads the days it holds, never the
        // definitions' "WeekDays" value that an ordinary section inherits.
        const SectionPtr weekDays = section->CreateSection(ConfigHelpers::WEEK_DAYS_NAME, std::u16string());
        weekDays->IsValueSequence(true);
        COMScheduleDetail::RecordSection(PendingChanges(), Tolvan::RequestChangeConfig::CreateSection, *weekDays,
                                         true);
        const auto* elements = static_cast<const Platform::VARIANT*>(data);
        // Computed in 64 bits because the span of two 32-bit bounds may not fit in 32. Bounds 1
        // and 3 give a count of 3, and the loop still starts at 0, since the data pointer
        // addresses the first element whatever the lower bound is.
        const std::int64_t count = std::int64_t{upper} - lower + 1;
        for (std::int64_t i = 0; i < count; ++i) {
            if (elements[i].vt != Platform::VT_BSTR)
                ThrowError(Platform::E_INVALIDARG);
            // A null BSTR counts as an empty text: its length is 0, and the literal gives the
            // constructor a valid pointer.
            const std::u16string text(elements[i].bstrVal != nullptr ? elements[i].bstrVal : u"",
                                      Platform::SysStringLen(elements[i].bstrVal));
            // The text serves as the value's name too, so a repeated day is already there and is
            // skipped without a second change entry.
            if (weekDays->ValueExists(text, true))
                continue;
            const ValuePtr value = weekDays->CreateValue(text, text);
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::CreateValue);
            change.Name(value->Name());
            change.Path(value->Path());
            change.Value(value->WSValue());
            PendingChanges()->AddChange(change);
        }
        return access.Release();
    });
}

// ---- Tasks and defaults ----

Platform::HRESULT COMSchedule::get_Tasks(ITasks** tasks)
{
    return MethodBoundary(*this, [&] {
        if (m_Tasks.IsNull()) {
            COMTasks* created = nullptr;
            VorskCOM::Check(COMTasks::CreateInstance(&created));
            // CreateInstance hands over one reference; passing false makes the smart pointer take
            // that one over instead of adding another.
            m_Tasks = Vorsk::SmartPtr<COMTasks>(created, false);
            const SectionPtr& section = Section();
            // Has to be determined before the subsection is created, because Load is told whether
            // the references are new or already exist.
            const bool isNew = !section->SectionExists(ConfigHelpers::SECTION_TYPE_TASK_REFERENCES);
            SectionPtr references;
            if (isNew) {
                references = section->CreateSection(ConfigHelpers::SECTION_TYPE_TASK_REFERENCES, std::u16string());
                COMScheduleDetail::RecordSection(PendingChanges(), Tolvan::RequestChangeConfig::CreateSection,
                                                 *references);
            } else {
                references = section->GetSection(ConfigHelpers::SECTION_TYPE_TASK_REFERENCES);
            }
            m_Tasks->Load(references, m_DetailedTasks, section->UniqueID(), isNew,
                          ConfigHelpers::SECTION_TYPE_TASK_REFERENCE, Connection(), PendingChanges());
        }
        VorskCOM::CheckPointer(tasks);
        *tasks = m_Tasks.Get();
        // The caller gets a reference of its own to release, while the one in m_Tasks keeps the
        // collection alive for later calls.
        m_Tasks->AddRef();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedule::ResetToDefaults()
{
    return MethodBoundary(*this, [&] {
        const InstanceConnectionPtr& connection = Connection();
        std::unique_ptr<InstanceConnectionLock> exchanges;
        if (!connection.IsNull())
            exchanges = std::make_unique<InstanceConnectionLock>(*connection);
        const SectionPtr& section = Section();
        // Fetched before anything is removed, so a failed fetch leaves the schedule's values
        // unchanged.
        const SectionPtr defaults = FetchSectionForLoad(section->DefaultPath(), true, this, connection);
        std::vector<std::u16string> names;
        section->EnumValues(names);
        // Removing the values first is what makes the reset work, since the copy below only fills
        // gaps. If Hour is 7 and its default is 0, Hour is removed, comes back as 0 and is
        // recorded. The names were listed beforehand, so removing values does not disturb the
        // loop, and existing subsections are not removed.
        for (const std::u16string& name : names)
            if (name != ConfigHelpers::NAME)
                section->RemoveValue(name);
        CopyMissingSections(defaults, section);
        CopyMissingValues(defaults, section);
        // Listed again because the defaults may bring values the schedule did not have before, and
        // these need a change entry too.
        names.clear();
        section->EnumValues(names);
        for (const std::u16string& name : names)
            if (name != ConfigHelpers::NAME)
                RecordValueUpdate(PendingChanges(), *section->GetConstValue(name));
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedule::GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        // Makes the same two checks as PropertyFrame but skips the registration, because the name
        // here comes from the caller and is not one of the dedicated properties.
        if (Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        CheckValid();
        GetDefaultConfigValue(Section(), Connection(), name, this, value);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
