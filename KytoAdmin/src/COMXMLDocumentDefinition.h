#pragma once
// COMXMLDocumentDefinition: one XML document definition of a source, an
// administration element over one "XMLDocumentDefinition" section of the
// source's "XMLDocumentDefinitions", named by its ID. It has no setting of
// its own: it holds its record definitions (RecordDefinitions, made at its
// first read over the "RecordDefinitions" subsection and kept; the
// subsection made and recorded when missing). The instance gathers the
// record definitions of every document definition of a source into the
// source's one XML definition. Its hooks do nothing.

#include "COMXMLRecordDefinitions.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMXMLDocumentDefinition
    : public AdminElement<COMXMLDocumentDefinition, XMLDocumentDefinition, IXMLDocumentDefinition, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_RecordDefinitions(IXMLRecordDefinitions** definitions) override;

private:
    Vorsk::SmartPtr<COMXMLRecordDefinitions> m_RecordDefinitions;
};

} // namespace KytoAdmin
