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
    // The documents first, then the query texts: their entries follow.
    static const ChildRead CHILDREN[] = {
        {&COMFixedResult::get_FixedResultsForQueries, u"get_FixedResultsForQueries"},
        {&COMFixedResult::get_FixedQueriesForResults, u"get_FixedQueriesForResults"}};
    return AddWithChildren(name, result, CHILDREN);
}

} // namespace KytoAdmin
