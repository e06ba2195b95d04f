/*
 * Fills the collection with one COMRefreshInfo per crawler record; each copies what it shows, so
 * the records need not outlive Initialize.
 */
#include "COMRefreshInfos.h"

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMRefreshInfos::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IRefreshInfos>(1), {});
    return table;
}

void COMRefreshInfos::Initialize(const Tolvan::RefreshInfoVector& records)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    for (const Tolvan::RefreshInfoPtr& record : records) {
        COMRefreshInfo* created = nullptr;
        VorskCOM::Check(COMRefreshInfo::CreateInstance(&created));
        const Vorsk::SmartPtr<COMRefreshInfo> held(created, false);
        m_coll.push_back(held);
        // The record is dereferenced untested, so the vector must hold no null pointers.
        held->Initialize(*record);
    }
}

} // namespace KytoAdmin
