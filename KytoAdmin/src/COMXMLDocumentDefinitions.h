#pragma once
// COMXMLDocumentDefinitions: the XML document definitions of a source, the
// "XMLDocumentDefinition" sections of its XML-indexing settings'
// "XMLDocumentDefinitions", kept by key (letter case ignored: a
// definition's "Name" value when it has one, else its section name; an
// added one's ID text) and ID. The template gives its enumeration (over a
// snapshot, in key text order), items, count and removals; a removed
// definition still answers on its own section.
//
// Add(): a definition with the next ID, made as every addition makes one
// (created and recorded, the instance's defaults, the container's values).
// A failed fetch of the defaults takes the section just made out again,
// its removal recorded after its creation, so that the IDs, the keys and
// the copy agree.

#include "COMXMLDocumentDefinition.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMXMLDocumentDefinitions
    : public AdminIDCollection<COMXMLDocumentDefinitions, XMLDocumentDefinitions, IXMLDocumentDefinitions,
                               COMXMLDocumentDefinition, IXMLDocumentDefinition> {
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
    Platform::HRESULT Add(IXMLDocumentDefinition** definition) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
};

} // namespace KytoAdmin
