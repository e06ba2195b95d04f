#include "COMFields.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFields::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFields>(),
                                               {VorskCOM::DispatchMethod<&IFields::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFields::Add(Platform::BSTR, Platform::BSTR, IField**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
