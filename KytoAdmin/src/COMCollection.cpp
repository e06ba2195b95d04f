#include "COMCollection.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMCollection::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ICollection::get_Name>(u"Name", 1),
        DispatchPut<&ICollection::put_Name>(u"Name", 1),
        DispatchGet<&ICollection::get_ID>(u"ID", 2),
        DispatchGet<&ICollection::get_Description>(u"Description", 3),
        DispatchPut<&ICollection::put_Description>(u"Description", 3),
        DispatchGet<&ICollection::get_Sources>(u"Sources", 4),
        DispatchGet<&ICollection::get_AllowedUsers>(u"AllowedUsers", 5),
        DispatchPut<&ICollection::put_AllowedUsers>(u"AllowedUsers", 5),
        DispatchGet<&ICollection::get_DeniedUsers>(u"DeniedUsers", 6),
        DispatchPut<&ICollection::put_DeniedUsers>(u"DeniedUsers", 6),
        DispatchMethod<&ICollection::GetAdvancedProperty>(u"GetAdvancedProperty", 7),
        DispatchMethod<&ICollection::SetAdvancedProperty>(u"SetAdvancedProperty", 8),
        DispatchMethod<&ICollection::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 9),
    };
    return table;
}

Platform::HRESULT COMCollection::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::put_Name(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::get_Description(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::put_Description(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::get_Sources(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::get_AllowedUsers(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::put_AllowedUsers(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::get_DeniedUsers(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::put_DeniedUsers(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::GetAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::SetAdvancedProperty(Platform::BSTR, Platform::VARIANT)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCollection::GetDefaultAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
