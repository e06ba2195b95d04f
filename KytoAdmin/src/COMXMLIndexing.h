#pragma once
// COMXMLIndexing: the XML-indexing settings of a source, an administration
// element over the source's "XMLIndexing" section, made and loaded at the
// source's first get_XMLIndexing and never invalidated by the source.
// Built here as the template instance the source needs (the load, get_ID
// outside the interface, the hooks); the properties answer E_NOTIMPL until
// the XML-indexing settings come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMXMLIndexing : public AdminElement<COMXMLIndexing, XMLIndexing, IXMLIndexing, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_IncludeExternalEntities(Platform::VARIANT_BOOL* include) override;
    Platform::HRESULT put_IncludeExternalEntities(Platform::VARIANT_BOOL include) override;
    Platform::HRESULT get_DocumentDefinitions(Platform::IDispatch** definitions) override;
};

} // namespace KytoAdmin
