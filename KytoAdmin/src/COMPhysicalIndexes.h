#pragma once
// COMPhysicalIndexes: the physical indexes of the instance, the
// "PhysicalIndex" sections of its "PhysicalIndexes", kept by name (letter
// case ignored) and ID. The root makes and loads it at its first request.
// A new physical index comes with its four child sections ("Mirrors",
// "Collections", "FieldAliases", "FixedResults"), each made and recorded
// when the defaults did not bring it.

#include "COMPhysicalIndex.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMPhysicalIndexes
    : public AdminIDCollection<COMPhysicalIndexes, PhysicalIndexes, IPhysicalIndexes, COMPhysicalIndex, IPhysicalIndex> {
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
    // A physical index under the next ID with its child sections; a
    // failure once its section was made takes it back.
    Platform::HRESULT Add(Platform::BSTR name, IPhysicalIndex** index) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
