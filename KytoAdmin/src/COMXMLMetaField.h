#pragma once
// COMXMLMetaField: one metadata field of an XML record definition, an
// administration element over one "MetaField" section of the record
// definition's "MetaFields", named by its ID: the field's name
// ("MetaName") and the format string that builds its value from the
// record ("MetaValue"), as texts the instance checks when the changes are
// applied. A read checks the connection last, a write needs none; every
// write is checked by the value's rule and recorded once it changed the
// stored text (AdminElementProperties.h). Its hooks do nothing.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMXMLMetaField : public AdminElement<COMXMLMetaField, XMLMetaField, IXMLMetaField, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_MetaName(Platform::BSTR* name) override;
    Platform::HRESULT put_MetaName(Platform::BSTR name) override;
    Platform::HRESULT get_MetaValue(Platform::BSTR* value) override;
    Platform::HRESULT put_MetaValue(Platform::BSTR value) override;
};

} // namespace KytoAdmin
