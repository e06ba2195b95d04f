#include "COMConverter.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMConverter::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IConverter::get_Name>(u"Name", 1),
        DispatchGet<&IConverter::get_ID>(u"ID", 2),
        DispatchGet<&IConverter::get_Description>(u"Description", 3),
        DispatchPut<&IConverter::put_Description>(u"Description", 3),
        DispatchGet<&IConverter::get_HostName>(u"HostName", 4),
        DispatchPut<&IConverter::put_HostName>(u"HostName", 4),
        DispatchGet<&IConverter::get_TempPath>(u"TempPath", 5),
        DispatchPut<&IConverter::put_TempPath>(u"TempPath", 5),
        DispatchGet<&IConverter::get_NumberOfThreads>(u"NumberOfThreads", 6),
        DispatchPut<&IConverter::put_NumberOfThreads>(u"NumberOfThreads", 6),
        DispatchMethod<&IConverter::GetAdvancedProperty>(u"GetAdvancedProperty", 7),
        DispatchMethod<&IConverter::SetAdvancedProperty>(u"SetAdvancedProperty", 8),
        DispatchMethod<&IConverter::GetPropertyDefault>(u"GetPropertyDefault", 9),
    };
    return table;
}

Platform::HRESULT COMConverter::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::get_Description(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::put_Description(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::get_HostName(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::put_HostName(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::get_TempPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::put_TempPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::get_NumberOfThreads(std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::put_NumberOfThreads(std::int32_t)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::GetAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::SetAdvancedProperty(Platform::BSTR, Platform::VARIANT)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::GetPropertyDefault(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMConverter::put_Name(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
