#pragma once
// COMRefreshInfos: the refresh runs in progress of a source-information
// snapshot, in the order the instance sent them; read-only once filled.

#include "COMRefreshInfo.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <CrawlersEngine/SourceInfo.h>

#include <VorskCOMHelper/VorskCollections.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMRefreshInfos
    : public VorskCOM::DispatchCollection<COMRefreshInfos, RefreshInfos, IRefreshInfos, COMRefreshInfo, IRefreshInfo,
                                          3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // One refresh information per record, appended in order.
    void Initialize(const Tolvan::RefreshInfoVector& records);

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return DispatchCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) override
    {
        return DispatchCollection::get_Item(position, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return DispatchCollection::get_Count(count); }
};

} // namespace KytoAdmin
