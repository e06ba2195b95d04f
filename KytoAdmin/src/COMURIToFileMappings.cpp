#include "COMURIToFileMappings.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMURIToFileMappings::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IURIToFileMappings>(),
                                               {VorskCOM::DispatchMethod<&IURIToFileMappings::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMURIToFileMappings::Add(Platform::BSTR, IURIToFileMapping**)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
