#pragma once
// COMDocumentTypes: the document types of a source, the "DocumentType"
// sections of the source's "DocumentTypes", kept by name (letter case
// ignored) and ID; the source never invalidates them. The template gives
// its enumeration, items, count and removals.
//
// Add(name): the name must be given (E_POINTER) and not empty
// (0x8004020C); a used one is refused with message 12 before anything is
// made; then the type is made as every addition makes one (the next ID,
// created and named, each recorded; the instance's defaults). A name the
// value's rule refuses, or a failed fetch of the defaults, takes the type
// out again, its entries recorded, the removal last.

#include "COMDocumentType.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMDocumentTypes : public AdminIDCollection<COMDocumentTypes, DocumentTypes, IDocumentTypes, COMDocumentType, IDocumentType> {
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
    Platform::HRESULT Add(Platform::BSTR name, IDocumentType** type) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
