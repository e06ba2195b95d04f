#pragma once
// COMXMLRecordDefinitions: the record definitions of one XML document
// definition, the "RecordDefinition" sections of its "RecordDefinitions",
// kept by key (letter case ignored: a definition's "Name" value when it has
// one, else its section name; an added one's ID text) and ID. The template
// gives its enumeration (over a snapshot), items, count and removals.
//
// Add(XML element): the element path must be given (E_POINTER) and not
// empty (E_INVALIDARG), checked before anything is made; then the
// definition is made as every addition makes one (the next ID, created and
// recorded, the instance's defaults) and given the path through its own
// property, recorded when it differs from the default. A refused path
// answers message 4 "The XML element %1 is invalid." (0x8004021F) and
// takes the definition out again, its creation and removal recorded; a
// failed fetch of the defaults takes out the section just made the same
// way.

#include "COMXMLRecordDefinition.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMXMLRecordDefinitions
    : public AdminIDCollection<COMXMLRecordDefinitions, XMLRecordDefinitions, IXMLRecordDefinitions,
                               COMXMLRecordDefinition, IXMLRecordDefinition> {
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
    Platform::HRESULT Add(Platform::BSTR xmlElement, IXMLRecordDefinition** definition) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
};

} // namespace KytoAdmin
