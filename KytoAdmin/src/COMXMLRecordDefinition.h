#pragma once
// COMXMLRecordDefinition: one record definition of an XML document
// definition, an administration element over one "RecordDefinition"
// section of the document definition's "RecordDefinitions", named by its
// ID. It tells how XML documents are cut into records: the path of the
// element that delimits a record ("XMLElement"), the format strings of a
// record's unique ID, body, title, address, date and excerpt, the form of
// its date ("DateFormat"), and further metadata fields (MetaFields, made
// at its first read over the "MetaFields" subsection and kept; the
// subsection made and recorded when missing). The instance checks these
// texts when the changes are applied; here only the values' rules do.
//
// XMLElement reads check the connection last and its writes need none;
// the other texts check the connection first (AdminElementProperties.h).
// Values the definitions give the section besides ("UnescapeXMLEntities")
// have no property. Its hooks do nothing and reach no metadata field.

#include "COMXMLMetaFields.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMXMLRecordDefinition
    : public AdminElement<COMXMLRecordDefinition, XMLRecordDefinition, IXMLRecordDefinition, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_XMLElement(Platform::BSTR* element) override;
    Platform::HRESULT put_XMLElement(Platform::BSTR element) override;
    Platform::HRESULT get_UID(Platform::BSTR* format) override;
    Platform::HRESULT put_UID(Platform::BSTR format) override;
    Platform::HRESULT get_Body(Platform::BSTR* format) override;
    Platform::HRESULT put_Body(Platform::BSTR format) override;
    Platform::HRESULT get_Title(Platform::BSTR* format) override;
    Platform::HRESULT put_Title(Platform::BSTR format) override;
    Platform::HRESULT get_URI(Platform::BSTR* format) override;
    Platform::HRESULT put_URI(Platform::BSTR format) override;
    Platform::HRESULT get_Date(Platform::BSTR* format) override;
    Platform::HRESULT put_Date(Platform::BSTR format) override;
    Platform::HRESULT get_Excerpt(Platform::BSTR* format) override;
    Platform::HRESULT put_Excerpt(Platform::BSTR format) override;
    Platform::HRESULT get_MetaFields(IXMLMetaFields** fields) override;
    Platform::HRESULT get_DateFormat(Platform::BSTR* format) override;
    Platform::HRESULT put_DateFormat(Platform::BSTR format) override;

private:
    Vorsk::SmartPtr<COMXMLMetaFields> m_MetaFields;
};

} // namespace KytoAdmin
