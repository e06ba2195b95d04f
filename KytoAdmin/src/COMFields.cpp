#include "COMFields.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFields::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFields>(),
                                               {VorskCOM::DispatchMethod<&IFields::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFields::Add(Platform::BSTR name, Platform::BSTR metaName, IField** field)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (name == nullptr)
            ThrowError(Platform::E_POINTER);
        if (*name == u'\0' || Platform::SysStringLen(name) == 0)
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        if (metaName == nullptr || *metaName == u'\0' || Platform::SysStringLen(metaName) == 0)
            ThrowError(KYTOADMIN_E_EMPTY_METADATA_NAME);
        VorskCOM::CheckPointer(field);
        *field = nullptr;
        const std::u16string text(name, Platform::SysStringLen(name));
        COMField* created = nullptr;
        AddElementUndoable(&created, text, false, [&](COMField& added) {
            // Refused by its rule though not empty: the message says empty.
            if (Platform::FAILED(added.put_METAName(metaName)))
                KytoAdmin::ReportError<COMFields>(KYTOADMIN_MESSAGE(Messages::EMPTY_METADATA_NAME, text),
                                                  KYTOADMIN_E_EMPTY_METADATA_NAME);
        });
        *field = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
