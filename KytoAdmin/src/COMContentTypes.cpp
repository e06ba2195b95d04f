/*
 * Builds the dispatch table for a list of content types, joining the shared collection members
 * with Add, Remove and RemoveAll under the numbers 4 to 6.
 */
#include "COMContentTypes.h"

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMContentTypes::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IContentTypes>(3),
                                               {VorskCOM::DispatchMethod<&IContentTypes::Add>(u"Add", 4),
                                                VorskCOM::DispatchMethod<&IContentTypes::Remove>(u"Remove", 5),
                                                VorskCOM::DispatchMethod<&IContentTypes::RemoveAll>(u"RemoveAll", 6)});
    return table;
}

} // namespace KytoAdmin
