#include "COMAdmin.h"

namespace KytoAdmin {

Platform::HRESULT COMAdmin::get_Version(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_BuildNumber(std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::UpdateURIInitialValue(Platform::BSTR, float)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::RefreshLinksRanking()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::CommitCurrentTransaction()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::ShrinkIndexes()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::CancelShrinkIndexes()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::FlushAllDocuments()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::Shutdown()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::UpdateFileSecurityCache()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_MAPIProfiles(Platform::SAFEARRAY**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_DefaultMAPIProfile(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ServiceDomain(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ServiceUser(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ServiceRunningUnderLSA(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::TestMailAlert()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::RefreshCustomConverter(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::RefreshPostConversion()
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
