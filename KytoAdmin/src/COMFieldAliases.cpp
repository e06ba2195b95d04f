#include "COMFieldAliases.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFieldAliases::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFieldAliases>(),
                                               {VorskCOM::DispatchMethod<&IFieldAliases::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFieldAliases::Add(Platform::BSTR name, Platform::BSTR mapTo, IFieldAlias** alias)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (name == nullptr || mapTo == nullptr || alias == nullptr)
            ThrowError(Platform::E_POINTER);
        if (*mapTo == u'\0')
            ThrowError(Platform::E_INVALIDARG);
        if (*name == u'\0' || Platform::SysStringLen(name) == 0)
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        *alias = nullptr;
        const std::u16string target(mapTo, Platform::SysStringLen(mapTo));
        COMFieldAlias* created = nullptr;
        AddElementUndoable(&created, std::u16string(name, Platform::SysStringLen(name)), false,
                           [&](COMFieldAlias& added) {
                               if (Platform::FAILED(added.put_MapTo(mapTo)))
                                   KytoAdmin::ReportError<COMFieldAliases>(
                                       KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, target), KYTOADMIN_E_INVALID_FIELD_ALIAS);
                           });
        *alias = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
