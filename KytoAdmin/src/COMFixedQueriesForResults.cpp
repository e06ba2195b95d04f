#include "COMFixedQueriesForResults.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFixedQueriesForResults::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFixedQueriesForResults>(),
                                               {VorskCOM::DispatchMethod<&IFixedQueriesForResults::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFixedQueriesForResults::Add(Platform::BSTR text, IFixedQueryForResults** query)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (text == nullptr || query == nullptr)
            ThrowError(Platform::E_POINTER);
        if (*text == u'\0' || Platform::SysStringLen(text) == 0)
            ThrowError(Platform::E_INVALIDARG);
        *query = nullptr;
        const std::u16string written(text, Platform::SysStringLen(text));
        COMFixedQueryForResults* created = nullptr;
        AddElementUndoable(&created, std::u16string(), false, [&](COMFixedQueryForResults& added) {
            if (Platform::FAILED(added.put_Value(text)))
                KytoAdmin::ReportError<COMFixedQueriesForResults>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, written),
                                                                  Platform::E_INVALIDARG);
        });
        *query = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
