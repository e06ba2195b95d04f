/*
 * Supplies the automation member table of the physical index collection and its Add, which hands
 * AddWithChildren the new index's four child getters in a fixed order.
 */
#include "COMPhysicalIndexes.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMPhysicalIndexes::Table()
{
    // Add carries dispatch ID 6; callers that bind late may keep that number, so it has to stay as
    // it is.
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IPhysicalIndexes>(),
                                               {VorskCOM::DispatchMethod<&IPhysicalIndexes::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMPhysicalIndexes::Add(Platform::BSTR name, IPhysicalIndex** index)
{
    // In this order: the entries of the sections they make follow it.
    static const ChildRead CHILDREN[] = {
        {&COMPhysicalIndex::get_Mirrors, u"get_Mirrors"},
        {&COMPhysicalIndex::get_Collections, u"get_Collections"},
        {&COMPhysicalIndex::get_FieldAliases, u"get_FieldAliases"},
        {&COMPhysicalIndex::get_FixedResults, u"get_FixedResults"}};
    return AddWithChildren(name, index, CHILDREN);
}

} // namespace KytoAdmin
