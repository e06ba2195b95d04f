#include "COMAdmin.h"

namespace KytoAdmin {

Platform::HRESULT COMAdmin::get_State(std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_State(std::int32_t)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_QueriesDisabled(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_QueriesDisabled(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_CrawlingPaused(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_CrawlingPaused(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Administrators(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_Administrators(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Impersonators(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_Impersonators(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_LogFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_LogFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_IndexFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_IndexFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ConverterFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_ConverterFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_CrawlerFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_CrawlerFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_MAPIProfileName(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_MAPIProfileName(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_SupportSiteUser(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_SupportSiteUser(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_SupportSitePassword(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_SupportSitePassword(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::GetAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::SetAdvancedProperty(Platform::BSTR, Platform::VARIANT)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::GetAdvancedPropertyDefault(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
