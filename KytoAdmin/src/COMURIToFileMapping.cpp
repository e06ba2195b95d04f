#include "COMURIToFileMapping.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMURIToFileMapping::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IURIToFileMapping::get_ID>(u"ID", 1),
        DispatchGet<&IURIToFileMapping::get_FilePath>(u"FilePath", 2),
        DispatchPut<&IURIToFileMapping::put_FilePath>(u"FilePath", 2),
        DispatchGet<&IURIToFileMapping::get_URIPath>(u"URIPath", 3),
        DispatchPut<&IURIToFileMapping::put_URIPath>(u"URIPath", 3),
        DispatchMethod<&IURIToFileMapping::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 4),
    };
    return table;
}

Platform::HRESULT COMURIToFileMapping::get_FilePath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMURIToFileMapping::put_FilePath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMURIToFileMapping::get_URIPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMURIToFileMapping::put_URIPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMURIToFileMapping::GetDefaultAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
