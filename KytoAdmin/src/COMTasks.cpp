#include "COMTasks.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskBase/VorskString.h>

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

Platform::HRESULT COMTasks::Add(Platform::BSTR, Platform::BSTR, Platform::BSTR, Platform::BSTR, ITask**)
{
    return Platform::E_NOTIMPL;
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
