#pragma once
// COMCollections: the collections of one physical index, the "Collection"
// sections of the index's "Collections", kept by name (letter case
// ignored) and ID. A new collection takes a random ID (the C library's
// rand, or the random source a test sets), its description and its
// "Sources" section.
//
// Removing a collection removes its sources with their scheduled tasks:
// the root's schedules are asked for before this collection takes its
// lock, as the sources do.

#include "COMCollection.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMCollections
    : public AdminIDCollection<COMCollections, Collections, ICollections, COMCollection, ICollection> {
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
    // A description the value refuses fails with message 9 and E_INVALIDARG;
    // a failure once the section was made takes the collection back.
    Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR description, ICollection** collection) override;
    Platform::HRESULT Remove(std::int32_t id) override;
    Platform::HRESULT RemoveAll() override;

private:
    // The root's schedules, asked for without this collection's lock.
    RootSchedules Schedules() const;
    // The template's Remove of `id`, the collection's sources removed with
    // `schedules`; a collection its removal failed for stays.
    Platform::HRESULT RemoveCollection(std::int32_t id, const RootSchedules& schedules);
};

} // namespace KytoAdmin
