#pragma once
// COMXMLMetaFields: the metadata fields of one XML record definition, the
// "MetaField" sections of its "MetaFields", kept by key (letter case
// ignored) and ID. A field read from the configuration is keyed by its
// "Name" value when it has one, else by its section name; an added one by
// its ID text: never by its "MetaName". The template gives its
// enumeration (over a snapshot), items, count and removals.
//
// Add(meta name, meta value): both must be given (E_POINTER) and not empty
// (E_INVALIDARG), checked before anything is made; then the field is made
// as every addition makes one (the next ID, created and recorded, the
// instance's defaults) and given the two texts through its own
// properties, only a text that differs from its default being recorded. A
// refused name answers message 5 "The XML meta name %1 is invalid."
// (0x80040220), a refused value message 6 "The XML meta value %1 is
// invalid." (0x80040221), and the field is taken out again, its entries
// recorded, the removal last. A failed fetch of the defaults takes out
// the section just made the same way.

#include "COMXMLMetaField.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMXMLMetaFields
    : public AdminIDCollection<COMXMLMetaFields, XMLMetaFields, IXMLMetaFields, COMXMLMetaField, IXMLMetaField> {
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
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    Platform::HRESULT Add(Platform::BSTR metaName, Platform::BSTR metaValue, IXMLMetaField** field) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
};

} // namespace KytoAdmin
