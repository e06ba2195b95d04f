#include "COMDocumentType.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMDocumentType::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IDocumentType::get_Name>(u"Name", 1),
        DispatchGet<&IDocumentType::get_ID>(u"ID", 2),
        DispatchGet<&IDocumentType::get_Action>(u"Action", 3),
        DispatchPut<&IDocumentType::put_Action>(u"Action", 3),
        DispatchGet<&IDocumentType::get_ActionOnError>(u"ActionOnError", 4),
        DispatchPut<&IDocumentType::put_ActionOnError>(u"ActionOnError", 4),
        DispatchGet<&IDocumentType::get_BindToConverter>(u"BindToConverter", 5),
        DispatchPut<&IDocumentType::put_BindToConverter>(u"BindToConverter", 5),
        DispatchGet<&IDocumentType::get_CustomConverter>(u"CustomConverter", 6),
        DispatchPut<&IDocumentType::put_CustomConverter>(u"CustomConverter", 6),
        DispatchGet<&IDocumentType::get_Extensions>(u"Extensions", 7),
        DispatchGet<&IDocumentType::get_ContentTypes>(u"ContentTypes", 8),
        DispatchMethod<&IDocumentType::GetAdvancedProperty>(u"GetAdvancedProperty", 9),
        DispatchMethod<&IDocumentType::SetAdvancedProperty>(u"SetAdvancedProperty", 10),
        DispatchMethod<&IDocumentType::GetPropertyDefault>(u"GetPropertyDefault", 11),
    };
    return table;
}

Platform::HRESULT COMDocumentType::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::get_Action(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::put_Action(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::get_ActionOnError(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::put_ActionOnError(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::get_BindToConverter(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::put_BindToConverter(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::get_CustomConverter(std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::put_CustomConverter(std::int32_t)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::get_Extensions(IExtensions**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::get_ContentTypes(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::GetAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::SetAdvancedProperty(Platform::BSTR, Platform::VARIANT)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMDocumentType::GetPropertyDefault(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
