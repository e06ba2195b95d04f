#include "COMDocumentTypes.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMDocumentTypes::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IDocumentTypes>(),
                                               {VorskCOM::DispatchMethod<&IDocumentTypes::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMDocumentTypes::Add(Platform::BSTR, IDocumentType**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
