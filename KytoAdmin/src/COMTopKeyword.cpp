/*
 * Builds the dispatch table through which scripts read a searched keyword: its text as member 1,
 * its measure as member 2.
 */
#include "COMTopKeyword.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMTopKeyword::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ITopKeyword::get_Keyword>(u"Keyword", 1),
        DispatchGet<&ITopKeyword::get_Value>(u"Value", 2),
    };
    return table;
}

} // namespace KytoAdmin
