#include "COMSlice.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMSliceDetail {

const std::u16string HOST_NAME = u"HostName";
const std::u16string INDEX_FILES_PATH = u"IndexFilesPath";

} // namespace COMSliceDetail

const VorskCOM::DispatchTable& COMSlice::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISlice::get_Name>(u"Name", 1),
        DispatchGet<&ISlice::get_ID>(u"ID", 2),
        DispatchGet<&ISlice::get_Description>(u"Description", 3),
        DispatchPut<&ISlice::put_Description>(u"Description", 3),
        DispatchGet<&ISlice::get_HostName>(u"HostName", 4),
        DispatchPut<&ISlice::put_HostName>(u"HostName", 4),
        DispatchGet<&ISlice::get_IndexFilesPath>(u"IndexFilesPath", 5),
        DispatchPut<&ISlice::put_IndexFilesPath>(u"IndexFilesPath", 5),
        DispatchMethod<&ISlice::GetAdvancedProperty>(u"GetAdvancedProperty", 6),
        DispatchMethod<&ISlice::SetAdvancedProperty>(u"SetAdvancedProperty", 7),
        DispatchMethod<&ISlice::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 8),
    };
    return table;
}

Platform::HRESULT COMSlice::get_Name(Platform::BSTR* name)
{
    return GetTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMSlice::put_Name(Platform::BSTR name)
{
    return PutTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMSlice::get_Description(Platform::BSTR* description)
{
    return GetTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMSlice::put_Description(Platform::BSTR description)
{
    return PutTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMSlice::get_HostName(Platform::BSTR* host)
{
    return GetTextProperty(COMSliceDetail::HOST_NAME, host);
}

Platform::HRESULT COMSlice::put_HostName(Platform::BSTR host)
{
    return PutTextProperty(COMSliceDetail::HOST_NAME, host);
}

Platform::HRESULT COMSlice::get_IndexFilesPath(Platform::BSTR* path)
{
    return GetTextProperty(COMSliceDetail::INDEX_FILES_PATH, path);
}

Platform::HRESULT COMSlice::put_IndexFilesPath(Platform::BSTR path)
{
    return PutTextProperty(COMSliceDetail::INDEX_FILES_PATH, path);
}

Platform::HRESULT COMSlice::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetAdvancedValue(name, value);
}

Platform::HRESULT COMSlice::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return SetAdvancedValue(name, value);
}

Platform::HRESULT COMSlice::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

} // namespace KytoAdmin
