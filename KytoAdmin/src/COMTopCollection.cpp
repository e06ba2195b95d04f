/*
 * Builds the dispatch table through which scripts read a searched collection: its text as member
 * 1, its measure as member 2.
 */
#include "COMTopCollection.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMTopCollection::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ITopCollection::get_Name>(u"Name", 1),
        DispatchGet<&ITopCollection::get_Value>(u"Value", 2),
    };
    return table;
}

} // namespace KytoAdmin
