#pragma once
// COMSlices: the slices of one mirror, the "Slice" sections of the
// mirror's "Slices", kept by name (letter case ignored) and ID. Add checks
// the host name as a host name before anything is made.

#include "COMSlice.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMSlices : public AdminIDCollection<COMSlices, Slices, ISlices, COMSlice, ISlice> {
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
    // A host name that is no host name fails with 0x80040209 (no text), then
    // an empty path with 0x8004020D, an empty name with 0x8004020C; the host
    // and path refused by their values' rules, message 9 with 0x80040209 or
    // 0x8004020D, the new slice taken back.
    Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR indexFilesPath, Platform::BSTR hostName,
                          ISlice** slice) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
