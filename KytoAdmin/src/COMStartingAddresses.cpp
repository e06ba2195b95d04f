#include "COMStartingAddresses.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMStartingAddresses::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IStartingAddresses>(),
                                               {VorskCOM::DispatchMethod<&IStartingAddresses::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMStartingAddresses::Add(Platform::BSTR, IStartingAddress**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
