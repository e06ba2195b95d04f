/*
 * Manages the collection of schedules in a configuration: loading them, adding and removing them,
 * and listing the detailed tasks of one group. Load comes first; it completes the detailed tasks
 * and the schedules from the instance and wraps each schedule section in an object. Items are
 * keyed by schedule name, while a separate map leads from numeric ID to that key, so the two must
 * change together. Add and Remove alter the local sections and append matching entries to the
 * pending changes. The detailed tasks read by Load are shared with every schedule and are also
 * what Remove and GetTasksForGroup work on.
 */
#include "COMSchedules.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskBase/VorskString.h>

#include <Platform/ComSafeArray.h>

#include <memory>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMSchedulesDetail {

// Takes the length from the BSTR and not from a terminator, so embedded null characters survive. A
// null BSTR becomes an empty text.
std::u16string Text(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

// Takes plain texts, not a section, so callers can pass an ID they already hold along with the
// section type. For a removal, read the path before the section is taken out.
void Record(const ChangeRequestPtr& changes, Tolvan::RequestChangeConfig::ChangeConfigAction action,
            const std::u16string& name, const std::u16string& path, const std::u16string& type)
{
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(action);
    change.Name(name);
    change.Path(path);
    change.Type(type);
    changes->AddChange(change);
}

// Completes `section` from the instance's copy at `path`.
template <class T>
void Merge(const SectionPtr& section, const std::u16string& path, const T* caller,
           const InstanceConnectionPtr& connection)
{
    // Only gaps are filled, so local content is not overwritten by what the instance returns.
    const SectionPtr fetched = FetchSectionForLoad(path, false, caller, connection);
    CopyMissingSections(fetched, section);
    CopyMissingValues(fetched, section);
}

// Gives the section's address without a trailing separator. Callers below append one when they
// merge task groups, single tasks and references, but not for the schedules section or the
// detailed tasks as a whole.
std::u16string Address(const VorskConfig::XMLConfig::Section& section)
{
    return section.Path() + section.UniqueID();
}

// An array of VARIANTs that owns its elements until it is handed out.
class TaskArray {
public:
    explicit TaskArray(std::uint32_t count)
        : m_Array(Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, count))
    {
        // The destructor does not run when the constructor throws, so no null array reaches it
        // from here.
        if (m_Array == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
    }
    // Destroying the array clears each VARIANT, which releases the task objects stored so far.
    // Elements not yet filled are still VT_EMPTY and need nothing. After Release the member is
    // null, so an array that was handed out stays intact.
    ~TaskArray() { Platform::SafeArrayDestroy(m_Array); }
    TaskArray(const TaskArray&) = delete;
    TaskArray& operator=(const TaskArray&) = delete;

    // The index is not checked; it must be below the count given to the constructor.
    Platform::VARIANT& operator[](std::size_t index) { return static_cast<Platform::VARIANT*>(m_Array->pvData)[index]; }
    Platform::SAFEARRAY* Release()
    {
        Platform::SAFEARRAY* array = m_Array;
        m_Array = nullptr;
        return array;
    }

private:
    Platform::SAFEARRAY* m_Array;
};

} // namespace COMSchedulesDetail

const VorskCOM::DispatchTable& COMSchedules::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    // The first two IDs are the ones COM reserves: DISPID_NEWENUM lets script languages loop over
    // the collection, and DISPID_VALUE makes Item the default member. The others are the
    // collection's own.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISchedules::get__NewEnum>(u"_NewEnum", Platform::DISPID_NEWENUM),
        DispatchGet<&ISchedules::get_Item>(u"Item", Platform::DISPID_VALUE),
        DispatchGet<&ISchedules::get_ItemByName>(u"ItemByName", 2),
        DispatchGet<&ISchedules::get_Count>(u"Count", 3),
        DispatchMethod<&ISchedules::Add>(u"Add", 4),
        DispatchMethod<&ISchedules::Remove>(u"Remove", 5),
        DispatchMethod<&ISchedules::GetTasksForGroup>(u"GetTasksForGroup", 6),
    };
    return table;
}

void COMSchedules::Load(const SectionPtr& section, const InstanceConnectionPtr& connection,
                        const ChangeRequestPtr& changes)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    Bind(section, ConfigHelpers::SECTION_TYPE_SCHEDULE, nullptr, connection, changes);
    SectionPtr global;
    try {
        global = FetchSectionForLoad(ConfigHelpers::SECTION_GLOBAL, false, this, connection);
    } catch (const VorskCOM::Exception& error) {
        // A pipe failure of this one fetch is an error of the load: its
        // text stays, with E_FAIL.
        if (error.Error() != KYTOADMIN_E_PIPE_FAILED)
            throw;
        ThrowError(Platform::E_FAIL);
    }
    // Kept for the life of the collection and passed to each schedule, so all of them see the same
    // detailed tasks.
    m_DetailedTasks = global->GetSection(ConfigHelpers::SECTION_TYPE_DETAILED_TASKS);

    // Taken once for all the merges below, so the many fetches of one load run under a single hold
    // of the connection. Each schedule's Initialize takes it again inside.
    std::unique_ptr<InstanceConnectionLock> exchanges;
    if (!connection.IsNull())
        exchanges = std::make_unique<InstanceConnectionLock>(*connection);
    const std::u16string& separator = ConfigHelpers::SECTION_SEPARATOR;
    // The merges go from the top down, and the order matters: completing a section brings in the
    // subsections that the next step looks up or lists. Thus the detailed tasks come first, then
    // each of the three groups, then the tasks in each group.
    COMSchedulesDetail::Merge(m_DetailedTasks, COMSchedulesDetail::Address(*m_DetailedTasks), this, connection);
    for (const std::u16string* name : {&ConfigHelpers::SECTION_TYPE_SOURCE_TASKS, &ConfigHelpers::SECTION_TYPE_CRAWLER_TASKS,
                                       &ConfigHelpers::SECTION_TYPE_INDEX_TASKS}) {
        const SectionPtr group = m_DetailedTasks->GetSection(*name);
        COMSchedulesDetail::Merge(group, COMSchedulesDetail::Address(*group) + separator, this, connection);
        std::vector<std::u16string> tasks;
        group->EnumSections(tasks, ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
        for (const std::u16string& id : tasks) {
            const SectionPtr task = group->GetSection(id);
            COMSchedulesDetail::Merge(task, COMSchedulesDetail::Address(*task) + separator, this, connection);
        }
    }
    COMSchedulesDetail::Merge(section, COMSchedulesDetail::Address(*section), this, connection);

    std::vector<std::u16string> ids;
    section->EnumSections(ids, ConfigHelpers::SECTION_TYPE_SCHEDULE);
    for (const std::u16string& id : ids) {
        const SectionPtr schedule = section->GetSection(id);
        // Added under the section name for now, because the schedule's real name may only arrive
        // with the fetch in Initialize.
        ItemPtr held = AddItem(id, NewItem());
        held->Initialize(schedule, m_DetailedTasks, false, connection, changes);
        std::u16string key = id;
        // A schedule without a name of its own (the empty default) keeps
        // its section name.
        if (schedule->ValueExists(ConfigHelpers::NAME, true) &&
            !schedule->GetConstValue(ConfigHelpers::NAME)->WSValue().empty()) {
            // A section 3 whose name is Nightly moves from item key 3 to Nightly, and the ID map
            // gets 3 leading to Nightly. Without a name, both keep the key 3.
            key = schedule->GetConstValue(ConfigHelpers::NAME)->WSValue();
            if (RemoveItem(id) == held)
                AddItem(key, held);
        }
        // The section name is read as a decimal number, the form in which Add creates it from the
        // ID.
        MutableIDs().emplace(Vorsk::StringToInt(id.data(), id.size(), 10), key);
    }
}

// Affects the collection alone: schedules already handed out are not touched, so clients may go on
// using them.
void COMSchedules::Invalidate()
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    MarkInvalid();
}

Platform::HRESULT COMSchedules::Add(Platform::BSTR name, ISchedule** schedule)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(name);
        const std::u16string text = COMSchedulesDetail::Text(name);
        // Names are compared without regard to letter case, so nightly is refused when Nightly
        // exists. The comparison runs over the item keys, which means that the section name of an
        // unnamed schedule is taken as well.
        for (const auto& [id, key] : IDs())
            if (Vorsk::WNoCase::IsEqual(key, text))
                KytoAdmin::ReportError<COMSchedules>(KYTOADMIN_MESSAGE(Messages::NAME_ALREADY_USED, text),
                                                     KYTOADMIN_E_NAME_ALREADY_USED);
        VorskCOM::CheckPointer(schedule);
        *schedule = nullptr;
        if (text.empty())
            ThrowError(Platform::E_INVALIDARG);
        // The ID serves twice: as text it names the new section, and as a number it is the key in
        // the ID map.
        const std::int32_t id = SequentialID();
        const std::u16string uid = IDText(id);
        const SectionPtr created = Section()->CreateSection(uid, ConfigHelpers::SECTION_TYPE_SCHEDULE);
        COMSchedulesDetail::Record(PendingChanges(), Tolvan::RequestChangeConfig::CreateSection, uid, created->Path(),
                                   ConfigHelpers::SECTION_TYPE_SCHEDULE);
        const ItemPtr held = AddItem(text, NewItem());
        // Initialize fills the new section from the schedule defaults first. The values of the
        // parent section copied next can therefore only supply what the defaults left open.
        held->Initialize(created, m_DetailedTasks, true, Connection(), PendingChanges());
        CopyMissingValues(Section(), created);
        Platform::BSTR given = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        const Platform::HRESULT named = held->put_Name(given);
        // Freed before the result is tested, so the string does not leak when the name is refused.
        Platform::SysFreeString(given);
        if (Platform::FAILED(named))
            KytoAdmin::ReportError<COMSchedules>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, text),
                                                 KYTOADMIN_E_MISSING_NAME);
        // Entered only after the name was accepted; from here on Remove can find the schedule by
        // its ID.
        MutableIDs().emplace(id, text);
        // This reference belongs to the caller; the collection keeps its own.
        held->AddRef();
        *schedule = held.Get();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedules::Remove(std::int32_t id)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (id < 0)
            ThrowError(Platform::E_INVALIDARG);
        const std::u16string uid = IDText(id);
        if (IDs().count(id) == 0)
            KytoAdmin::ReportError<COMSchedules>(KYTOADMIN_MESSAGE(Messages::OBJECT_NOT_FOUND, uid),
                                                 Platform::E_INVALIDARG);
        const SectionPtr schedule = Section()->GetSection(uid);
        // The detailed tasks of a schedule lie outside its section, in the shared groups, so
        // removing the schedule section would leave them behind. They are therefore removed one by
        // one through the references.
        if (schedule->SectionExists(ConfigHelpers::SECTION_TYPE_TASK_REFERENCES)) {
            const InstanceConnectionPtr& connection = Connection();
            std::unique_ptr<InstanceConnectionLock> exchanges;
            if (!connection.IsNull())
                exchanges = std::make_unique<InstanceConnectionLock>(*connection);
            const std::u16string& separator = ConfigHelpers::SECTION_SEPARATOR;
            const SectionPtr references = schedule->GetSection(ConfigHelpers::SECTION_TYPE_TASK_REFERENCES);
            COMSchedulesDetail::Merge(references, COMSchedulesDetail::Address(*references) + separator, this,
                                      connection);
            std::vector<std::u16string> tasks;
            references->EnumSections(tasks, ConfigHelpers::SECTION_TYPE_TASK_REFERENCE);
            for (const std::u16string& task : tasks) {
                const SectionPtr reference = references->GetSection(task);
                COMSchedulesDetail::Merge(reference, COMSchedulesDetail::Address(*reference) + separator, this,
                                          connection);
                // The reference tells which group holds its task, and the detailed task has the
                // same ID as the reference. This value may have to come from the instance, hence
                // the merge just before.
                const std::u16string groupName =
                    reference->GetConstValue(ConfigHelpers::TASK_GROUP_NAME)->WSValue();
                const SectionPtr group = m_DetailedTasks->GetSection(groupName);
                const SectionPtr detailed = group->GetSection(task);
                // Recorded while the detailed section is still in its group; its path goes into
                // the entry.
                COMSchedulesDetail::Record(PendingChanges(), Tolvan::RequestChangeConfig::RemoveSection, task,
                                           detailed->Path(), ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
                group->RemoveSection(task);
            }
        }
        // The item is found by its key, so the ID map must still hold the entry; it is erased at
        // the very end. The pointer keeps the object alive while its lock is held and BeforeRemove
        // runs, even if the collection had the last other reference.
        if (const ItemPtr element = RemoveItem(IDs().at(id)); !element.IsNull()) {
            std::lock_guard<std::recursive_mutex> elementLock(element->ObjectLock());
            element->BeforeRemove();
        }
        // One entry for the schedule section is enough for its own subsections, the task
        // references included.
        COMSchedulesDetail::Record(PendingChanges(), Tolvan::RequestChangeConfig::RemoveSection, uid, schedule->Path(),
                                   schedule->Type());
        Section()->RemoveSection(uid);
        MutableIDs().erase(id);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSchedules::GetTasksForGroup(Platform::BSTR groupType, Platform::BSTR groupName,
                                                 Platform::SAFEARRAY** tasks)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(tasks);
        *tasks = nullptr;
        const std::u16string type = COMSchedulesDetail::Text(groupType);
        const std::u16string owner = COMSchedulesDetail::Text(groupName);
        // The type must name an existing subsection of the detailed tasks; an unknown type is an
        // error, not an empty result.
        if (m_DetailedTasks.IsNull() || type.empty() || !m_DetailedTasks->SectionExists(type))
            ThrowError(Platform::E_INVALIDARG);
        const SectionPtr group = m_DetailedTasks->GetSection(type);
        std::vector<std::u16string> ids;
        group->EnumSections(ids, ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
        std::vector<SectionPtr> matching;
        for (const std::u16string& id : ids) {
            const SectionPtr task = group->GetSection(id);
            // The owner is compared exactly, letter case included. A task that lacks the value
            // does not match, not even when the requested owner is empty. If nothing matches, the
            // caller gets an array of zero elements.
            if (task->ValueExists(ConfigHelpers::GROUP_NAME_NAME, true) &&
                task->GetConstValue(ConfigHelpers::GROUP_NAME_NAME)->WSValue() == owner)
                matching.push_back(task);
        }
        // Released with every task it holds when a task cannot be bound.
        COMSchedulesDetail::TaskArray array(static_cast<std::uint32_t>(matching.size()));
        for (std::size_t i = 0; i < matching.size(); ++i) {
            COMTask* created = nullptr;
            VorskCOM::Check(COMTask::CreateInstance(&created));
            // The new object goes into the array before it is initialised, so the array already
            // owns its reference if Initialize throws. No further AddRef is needed, as the
            // reference from CreateInstance passes to the caller with the array.
            array[i].vt = Platform::VT_DISPATCH;
            array[i].pdispVal = static_cast<ITask*>(created);
            created->Initialize(matching[i], false, Connection(), PendingChanges());
        }
        *tasks = array.Release();
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
