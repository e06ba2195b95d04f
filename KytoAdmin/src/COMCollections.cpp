#include "COMCollections.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMCollections::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<ICollections>(),
                                               {VorskCOM::DispatchMethod<&ICollections::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMCollections::Add(Platform::BSTR, Platform::BSTR, ICollection**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
