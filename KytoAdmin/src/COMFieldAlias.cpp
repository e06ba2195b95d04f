#include "COMFieldAlias.h"

namespace KytoAdmin {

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

Platform::HRESULT COMFieldAlias::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFieldAlias::get_MapTo(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFieldAlias::put_MapTo(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMFieldAlias::GetDefaultAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
