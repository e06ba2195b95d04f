#include "COMFieldAlias.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMFieldAlias::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IFieldAlias::get_Name>(u"Name", 1),
        DispatchGet<&IFieldAlias::get_ID>(u"ID", 2),
        DispatchGet<&IFieldAlias::get_MapTo>(u"MapTo", 3),
        DispatchPut<&IFieldAlias::put_MapTo>(u"MapTo", 3),
        DispatchMethod<&IFieldAlias::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 4),
    };
    return table;
}

Platform::HRESULT COMFieldAlias::get_Name(Platform::BSTR* name)
{
    return GetTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMFieldAlias::put_Name(Platform::BSTR name)
{
    return PutTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMFieldAlias::get_MapTo(Platform::BSTR* field)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(field);
        const SectionPtr& section = Section();
        if (section.IsNull())
            ThrowError(Platform::E_FAIL);
        if (!section->ValueExists(ConfigHelpers::MAPTO_NAME, true))
            KytoAdmin::ReportError<COMFieldAlias>(
                KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, ConfigHelpers::MAPTO_NAME),
                KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        if (Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        GetConfigValue(section, ConfigHelpers::MAPTO_NAME, this, field);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMFieldAlias::put_MapTo(Platform::BSTR field)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        PutConfigValue(Section(), PendingChanges(), ConfigHelpers::MAPTO_NAME, this, field);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMFieldAlias::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

} // namespace KytoAdmin
