#include "COMCustomConverter.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMCustomConverter::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ICustomConverter::get_Name>(u"Name", 1),
        DispatchGet<&ICustomConverter::get_ID>(u"ID", 2),
        DispatchGet<&ICustomConverter::get_ScriptPath>(u"ScriptPath", 3),
        DispatchPut<&ICustomConverter::put_ScriptPath>(u"ScriptPath", 3),
        DispatchGet<&ICustomConverter::get_ScriptLanguage>(u"ScriptLanguage", 4),
        DispatchPut<&ICustomConverter::put_ScriptLanguage>(u"ScriptLanguage", 4),
        DispatchMethod<&ICustomConverter::GetPropertyDefault>(u"GetPropertyDefault", 5),
    };
    return table;
}

Platform::HRESULT COMCustomConverter::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCustomConverter::get_ScriptPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCustomConverter::put_ScriptPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCustomConverter::get_ScriptLanguage(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCustomConverter::put_ScriptLanguage(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCustomConverter::GetPropertyDefault(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMCustomConverter::put_Name(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
