#include "COMStartingAddress.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMStartingAddress::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IStartingAddress::get_ID>(u"ID", 1),
        DispatchGet<&IStartingAddress::get_Address>(u"Address", 2),
        DispatchPut<&IStartingAddress::put_Address>(u"Address", 2),
        DispatchMethod<&IStartingAddress::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 3),
    };
    return table;
}

Platform::HRESULT COMStartingAddress::get_Address(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMStartingAddress::put_Address(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMStartingAddress::GetDefaultAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
