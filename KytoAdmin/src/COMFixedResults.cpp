#include "COMFixedResults.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFixedResults::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFixedResults>(),
                                               {VorskCOM::DispatchMethod<&IFixedResults::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFixedResults::Add(Platform::BSTR, IFixedResult**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
