#pragma once
// COMPhysicalIndexes: the physical indexes of the instance, the collection
// of the "PhysicalIndex" sections of its container. The template gives its
// enumeration, items, count and removals; Add answers E_NOTIMPL until the
// settings of its elements come.

#include "COMPhysicalIndex.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMPhysicalIndexes : public AdminIDCollection<COMPhysicalIndexes, PhysicalIndexes, IPhysicalIndexes, COMPhysicalIndex, IPhysicalIndex> {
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
    Platform::HRESULT Add(Platform::BSTR name, IPhysicalIndex** index) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
