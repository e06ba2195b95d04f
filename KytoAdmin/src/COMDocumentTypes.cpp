/*
 * Adds document types to a source's collection from a name alone. The name is checked before an ID
 * is asked for, and the element is then made inside RunAddition.
 */
#include "COMDocumentTypes.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMDocumentTypes::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IDocumentTypes>(),
                                               {VorskCOM::DispatchMethod<&IDocumentTypes::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMDocumentTypes::Add(Platform::BSTR name, IDocumentType** type)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(name);
        const std::u16string given(name, Platform::SysStringLen(name));
        if (given.empty())
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        VorskCOM::CheckPointer(type);
        *type = nullptr;
        const std::int32_t id = SequentialID();
        RunAddition(id, given, [&] {
            COMDocumentType* created = nullptr;
            // No smart pointer is needed: the reference from AddElement passes straight to the
            // caller, as no later step in the lambda could fail and leave it behind.
            AddElement(&created, given, false);
            *type = created;
        });
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
