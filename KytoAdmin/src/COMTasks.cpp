#include "COMTasks.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMTasksDetail {

void RecordRemoval(const ChangeRequestPtr& changes, const std::u16string& name, const std::u16string& path,
                   const std::u16string& type)
{
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::RemoveSection);
    change.Name(name);
    change.Path(path);
    change.Type(type);
    changes->AddChange(change);
}

// The text of a value the section holds or inherits; empty when neither.
bool ValueText(const VorskConfig::XMLConfig::Section& section, const std::u16string& name, std::u16string& text)
{
    if (!section.ValueExists(name, true))
        return false;
    text = section.GetConstValue(name)->WSValue();
    return true;
}

} // namespace COMTasksDetail

const VorskCOM::DispatchTable& COMTasks::Table()
{
    static const VorskCOM::DispatchTable table(
        AdminCollectionMembers<ITasks>(),
        {VorskCOM::DispatchMethod<&ITasks::Add>(u"Add", 6)});
    return table;
}

void COMTasks::Load(const SectionPtr& references, const SectionPtr& detailedTasks,
                    const std::u16string& scheduleUniqueID, bool isNew, const std::u16string& sectionType,
                    const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    Bind(references, sectionType, nullptr, connection, changes);
    m_DetailedTasks = detailedTasks;
    m_ScheduleUniqueID = scheduleUniqueID;
    std::unique_ptr<InstanceConnectionLock> exchanges;
    if (!connection.IsNull())
        exchanges = std::make_unique<InstanceConnectionLock>(*connection);
    const SectionPtr fetched =
        FetchSectionForLoad(isNew ? references->DefaultPath()
                                  : references->Path() + references->UniqueID() + ConfigHelpers::SECTION_SEPARATOR,
                            isNew, this, connection);
    CopyMissingSections(fetched, references);
    CopyMissingValues(fetched, references);

    std::vector<std::u16string> ids;
    references->EnumSections(ids, sectionType);
    for (const std::u16string& uid : ids) {
        const SectionPtr reference = references->GetSection(uid);
        if (!isNew) {
            const SectionPtr own = FetchSectionForLoad(
                reference->Path() + uid + ConfigHelpers::SECTION_SEPARATOR, false, this, connection);
            CopyMissingSections(own, reference);
            CopyMissingValues(own, reference);
        }
        std::u16string group;
        if (!COMTasksDetail::ValueText(*reference, ConfigHelpers::TASK_GROUP_NAME, group)) {
            // A reference from the defaults may name its group the way the
            // definitions do; an existing one must say "TaskGroup".
            if (!isNew || !COMTasksDetail::ValueText(*reference, ConfigHelpers::GROUP_TYPE_NAME, group))
                reference->GetConstValue(ConfigHelpers::TASK_GROUP_NAME);
        }
        const SectionPtr task = m_DetailedTasks->GetSection(group)->GetSection(uid);
        std::u16string key = uid;
        std::u16string name;
        if (COMTasksDetail::ValueText(*task, ConfigHelpers::NAME, name) && !name.empty())
            key = name;
        const ItemPtr held = AddItem(key, NewItem());
        held->Initialize(task, false, connection, changes);
        MutableIDs().emplace(Vorsk::StringToInt(uid.data(), uid.size(), 10), key);
    }
}

std::int32_t COMTasks::NextTaskID() const
{
    // One more than the largest ID of any detailed task of any group.
    std::int64_t largest = -1;
    std::vector<std::u16string> groups;
    m_DetailedTasks->EnumSections(groups);
    for (const std::u16string& group : groups) {
        std::vector<std::u16string> tasks;
        m_DetailedTasks->GetConstSection(group)->EnumSections(tasks, ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
        for (const std::u16string& task : tasks)
            largest = std::max<std::int64_t>(largest, Vorsk::StringToInt(task.data(), task.size(), 10));
    }
    if (largest >= INT32_MAX)
        ThrowError(Platform::E_UNEXPECTED);
    return static_cast<std::int32_t>(largest + 1);
}

Platform::HRESULT COMTasks::Add(Platform::BSTR name, Platform::BSTR groupType, Platform::BSTR groupName,
                                Platform::BSTR taskType, ITask** task)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(task);
        *task = nullptr;
        if (name == nullptr || groupType == nullptr || groupName == nullptr || taskType == nullptr)
            ThrowError(Platform::E_POINTER);
        const std::u16string named(name, Platform::SysStringLen(name));
        const std::u16string group(groupType, Platform::SysStringLen(groupType));
        if (named.empty() || group.empty())
            ThrowError(Platform::E_INVALIDARG);
        for (const auto& [id, key] : IDs())
            if (Vorsk::WNoCase::IsEqual(key, named))
                KytoAdmin::ReportError<COMTasks>(KYTOADMIN_MESSAGE(Messages::NAME_ALREADY_USED, named),
                                                 KYTOADMIN_E_NAME_ALREADY_USED);
        if (m_DetailedTasks.IsNull())
            ThrowError(Platform::E_UNEXPECTED);
        const std::int32_t id = NextTaskID();
        const std::u16string text = IDText(id);

        // What the addition made, for its undoing.
        SectionPtr reference;
        SectionPtr groupSection;
        SectionPtr definition;
        ItemPtr created;
        const auto record = [&](Tolvan::RequestChangeConfig::ChangeConfigAction action, const std::u16string& entryName,
                                const std::u16string& path, const std::u16string& type, const std::u16string& value) {
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(action);
            change.Name(entryName);
            change.Path(path);
            change.Type(type);
            change.Value(value);
            PendingChanges()->AddChange(change);
        };
        const auto createValue = [&](const SectionPtr& section, const std::u16string& valueName,
                                     const std::u16string& valueText) {
            const ValuePtr value = section->CreateValue(valueName, valueText);
            record(Tolvan::RequestChangeConfig::CreateValue, valueName, value->Path(), std::u16string(),
                   value->WSValue());
        };
        // A failed addition takes out what it made, the reference's removal
        // recorded first, after the entries already made.
        const auto undo = [&] {
            try {
                if (!created.IsNull()) {
                    const auto held = this->m_coll.find(named);
                    if (held != this->m_coll.end() && held->second == created)
                        RemoveItem(named);
                }
                if (!reference.IsNull()) {
                    record(Tolvan::RequestChangeConfig::RemoveSection, text, reference->Path(),
                           ConfigHelpers::SECTION_TYPE_TASK_REFERENCE, std::u16string());
                    Section()->RemoveSection(text);
                }
                if (!definition.IsNull()) {
                    record(Tolvan::RequestChangeConfig::RemoveSection, text, definition->Path(),
                           ConfigHelpers::SECTION_TYPE_DETAILED_TASK, std::u16string());
                    groupSection->RemoveSection(text);
                }
            } catch (...) {
            }
        };
        try {
            reference = Section()->CreateSection(text, ConfigHelpers::SECTION_TYPE_TASK_REFERENCE);
            record(Tolvan::RequestChangeConfig::CreateSection, text, reference->Path(),
                   ConfigHelpers::SECTION_TYPE_TASK_REFERENCE, std::u16string());
            createValue(reference, ConfigHelpers::TASK_GROUP_NAME, group);
            groupSection = m_DetailedTasks->GetSection(group);
            definition = groupSection->CreateSection(text, ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
            record(Tolvan::RequestChangeConfig::CreateSection, text, definition->Path(),
                   ConfigHelpers::SECTION_TYPE_DETAILED_TASK, std::u16string());
            createValue(definition, ConfigHelpers::TYPE_NAME, std::u16string(taskType, Platform::SysStringLen(taskType)));
            createValue(definition, ConfigHelpers::GROUP_NAME_NAME,
                        std::u16string(groupName, Platform::SysStringLen(groupName)));
            createValue(definition, ConfigHelpers::SCHEDULE_ID_NAME, m_ScheduleUniqueID);
            created = AddItem(named, NewItem());
            created->Initialize(definition, true, Connection(), PendingChanges());
            const Platform::HRESULT renamed = created->put_Name(name);
            if (renamed == Platform::E_INVALIDARG)
                ThrowError(KYTOADMIN_E_MISSING_NAME);
            if (Platform::FAILED(renamed))
                KytoAdmin::ReportError<COMTasks>(KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, u"ITask->put_Name"),
                                                 renamed);
            CopyMissingValues(Section(), reference);
            CopyMissingValues(m_DetailedTasks, definition);
        } catch (const VorskCOM::Exception& error) {
            undo();
            ThrowError(error.Error());
        } catch (...) {
            undo();
            ThrowError(Platform::E_UNEXPECTED);
        }
        MutableIDs().emplace(id, named);
        ITask* face = created.Get();
        face->AddRef();
        *task = face;
        return Platform::S_OK;
    });
}

void COMTasks::RemoveTask(std::int32_t id)
{
    const std::u16string text = IDText(id);
    // Everything the removal needs is found before anything goes.
    const SectionPtr reference = Section()->GetSection(text);
    const std::u16string groupName = reference->GetConstValue(ConfigHelpers::TASK_GROUP_NAME)->WSValue();
    const SectionPtr group = m_DetailedTasks->GetSection(groupName);
    const SectionPtr task = group->GetSection(text);
    if (const ItemPtr element = RemoveItem(IDs().at(id)); !element.IsNull()) {
        std::lock_guard<std::recursive_mutex> elementLock(element->ObjectLock());
        element->BeforeRemove();
    }
    COMTasksDetail::RecordRemoval(PendingChanges(), text, reference->Path(), ConfigHelpers::SECTION_TYPE_TASK_REFERENCE);
    Section()->RemoveSection(text);
    COMTasksDetail::RecordRemoval(PendingChanges(), text, task->Path(), ConfigHelpers::SECTION_TYPE_DETAILED_TASK);
    group->RemoveSection(text);
    MutableIDs().erase(id);
}

Platform::HRESULT COMTasks::Remove(std::int32_t id)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (id < 0 || IDs().count(id) == 0)
            ThrowError(Platform::E_INVALIDARG);
        RemoveTask(id);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTasks::RemoveAll()
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        while (!IDs().empty())
            RemoveTask(IDs().begin()->first);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
