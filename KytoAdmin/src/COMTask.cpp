#include "COMTask.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <memory>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMTask::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ITask::get_Name>(u"Name", 1),
        DispatchGet<&ITask::get_ID>(u"ID", 2),
        DispatchGet<&ITask::get_Type>(u"Type", 3),
        DispatchGet<&ITask::get_GroupName>(u"GroupName", 4),
        DispatchGet<&ITask::get_ScheduleID>(u"ScheduleID", 5),
        DispatchGet<&ITask::get_Enable>(u"Enable", 6).Returns(Platform::VT_BOOL),
        DispatchPut<&ITask::put_Enable>(u"Enable", 6).Param(0, Platform::VT_BOOL),
        DispatchGet<&ITask::get_Parameters>(u"Parameters", 7),
        DispatchPut<&ITask::put_Parameters>(u"Parameters", 7),
        DispatchMethod<&ITask::GetAdvancedPropertyDefault>(u"GetAdvancedPropertyDefault", 8),
    };
    return table;
}

void COMTask::Initialize(const SectionPtr& section, bool isNew, const InstanceConnectionPtr& connection,
                         const ChangeRequestPtr& changes)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    Bind(section, nullptr, connection, changes);
    std::unique_ptr<InstanceConnectionLock> exchange;
    if (!connection.IsNull())
        exchange = std::make_unique<InstanceConnectionLock>(*connection);
    const SectionPtr fetched = FetchSectionForLoad(isNew ? section->DefaultPath() : section->Path() + section->UniqueID(),
                                                   isNew, this, connection);
    CopyMissingSections(fetched, section);
    CopyMissingValues(fetched, section);
}

void COMTask::PropertyFrame(const std::u16string& name)
{
    RegisterDedicated(name);
    if (Connection().IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    CheckValid();
}

Platform::HRESULT COMTask::get_Name(Platform::BSTR* name)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::NAME);
        GetConfigValue(Section(), ConfigHelpers::NAME, this, name);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::put_Name(Platform::BSTR name)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::NAME);
        PutConfigValue(Section(), PendingChanges(), ConfigHelpers::NAME, this, name);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::get_Type(Platform::BSTR* type)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::TYPE_NAME);
        GetConfigValue(Section(), ConfigHelpers::TYPE_NAME, this, type);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::get_GroupName(Platform::BSTR* name)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::GROUP_NAME_NAME);
        GetConfigValue(Section(), ConfigHelpers::GROUP_NAME_NAME, this, name);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::get_ScheduleID(std::int32_t* id)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::SCHEDULE_ID_NAME);
        GetConfigInt(Section(), ConfigHelpers::SCHEDULE_ID_NAME, this, id);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::get_Enable(Platform::VARIANT_BOOL* enable)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::ENABLE_NAME);
        GetConfigBool(Section(), ConfigHelpers::ENABLE_NAME, this, enable);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::put_Enable(Platform::VARIANT_BOOL enable)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::ENABLE_NAME);
        PutConfigBool(Section(), PendingChanges(), ConfigHelpers::ENABLE_NAME, this, enable);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::get_Parameters(Platform::BSTR* parameters)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::PARAMETERS_NAME);
        GetConfigValue(Section(), ConfigHelpers::PARAMETERS_NAME, this, parameters);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::put_Parameters(Platform::BSTR parameters)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(ConfigHelpers::PARAMETERS_NAME);
        PutConfigValue(Section(), PendingChanges(), ConfigHelpers::PARAMETERS_NAME, this, parameters);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMTask::GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        if (Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        CheckValid();
        GetDefaultConfigValue(Section(), Connection(), name, this, value);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
