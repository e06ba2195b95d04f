#pragma once
// COMXMLIndexing: the XML-indexing settings of a source, an administration
// element over the source's "XMLIndexing" section, made and loaded at the
// source's first get_XMLIndexing (the section made and recorded when
// missing) and never invalidated by the source. Its switch
// "IncludeExternalEntities" is a typed property (any non-zero writes true;
// a write is recorded only when the switch changes); its document
// definitions (DocumentDefinitions) are made at the first read over the
// "XMLDocumentDefinitions" subsection, made and recorded when missing, and
// kept. Its ID is outside the interface; its hooks do nothing.

#include "COMXMLDocumentDefinitions.h"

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
    Platform::HRESULT get_DocumentDefinitions(IXMLDocumentDefinitions** definitions) override;

private:
    Vorsk::SmartPtr<COMXMLDocumentDefinitions> m_DocumentDefinitions;
};

} // namespace KytoAdmin
