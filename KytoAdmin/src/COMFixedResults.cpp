#include "COMFixedResults.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFixedResults::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFixedResults>(),
                                               {VorskCOM::DispatchMethod<&IFixedResults::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFixedResults::Add(Platform::BSTR name, IFixedResult** result)
{
    using Getter = Platform::HRESULT (COMFixedResult::*)(Platform::IDispatch**);
    struct Child {
        Getter getter;
        const char16_t* call;
    };
    // The documents first, then the query texts: their entries follow.
    static const Child CHILDREN[] = {{&COMFixedResult::get_FixedResultsForQueries, u"get_FixedResultsForQueries"},
                                     {&COMFixedResult::get_FixedQueriesForResults, u"get_FixedQueriesForResults"}};
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (name == nullptr || result == nullptr)
            ThrowError(Platform::E_POINTER);
        if (*name == u'\0' || Platform::SysStringLen(name) == 0)
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        *result = nullptr;
        COMFixedResult* created = nullptr;
        AddElementUndoable(&created, std::u16string(name, Platform::SysStringLen(name)), false,
                           [](COMFixedResult& added) {
                               for (const Child& child : CHILDREN) {
                                   Platform::IDispatch* collection = nullptr;
                                   const Platform::HRESULT read = (added.*child.getter)(&collection);
                                   if (collection != nullptr)
                                       collection->Release();
                                   if (read != Platform::S_OK)
                                       KytoAdmin::ReportError<COMFixedResults>(
                                           KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, child.call), read);
                               }
                           });
        *result = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
