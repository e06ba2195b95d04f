#include "COMConverters.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMConverters::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IConverters>(),
                                               {VorskCOM::DispatchMethod<&IConverters::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMConverters::Add(Platform::BSTR, Platform::BSTR, Platform::BSTR, IConverter**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
