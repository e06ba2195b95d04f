#pragma once
// COMStartingAddresses: the starting addresses of a source, the
// "StartingAddress" sections of the source's "StartingAddresses", kept by
// ID (their key is their section name). The container carries the source's
// "SchemeType", which every address it loads or adds receives; the
// collection is invalidated with its source.

#include "COMStartingAddress.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMStartingAddresses : public AdminIDCollection<COMStartingAddresses, StartingAddresses, IStartingAddresses, COMStartingAddress, IStartingAddress> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return AdminIDCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_Item(id, item);
    }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    // A new address with the next ID, its text stored as its "Address"
    // setter stores it; a text it refuses gives message 2 (0x8004020F) and
    // the new section's removal.
    Platform::HRESULT Add(Platform::BSTR address, IStartingAddress** startingAddress) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
