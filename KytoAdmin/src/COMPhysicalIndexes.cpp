#include "COMPhysicalIndexes.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMPhysicalIndexes::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IPhysicalIndexes>(),
                                               {VorskCOM::DispatchMethod<&IPhysicalIndexes::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMPhysicalIndexes::Add(Platform::BSTR, IPhysicalIndex**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
