#include "COMCustomConverters.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMCustomConverters::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<ICustomConverters>(),
                                               {VorskCOM::DispatchMethod<&ICustomConverters::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMCustomConverters::Add(Platform::BSTR, Platform::BSTR, Platform::BSTR, ICustomConverter**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
