#include "COMFieldAliases.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFieldAliases::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFieldAliases>(),
                                               {VorskCOM::DispatchMethod<&IFieldAliases::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFieldAliases::Add(Platform::BSTR, Platform::BSTR, IFieldAlias**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
