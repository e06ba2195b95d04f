#pragma once
// COMCustomConverter: one custom converter of the instance, a conversion
// script given by its path and language; an administration element over
// one "CustomConverter" section of the Global section's "CustomConverters",
// named by its ID (the number a document type's "CustomConverter" names).
// Its name ("Name", given once by the collection's Add), script path and
// script language are typed properties (AdminElementProperties.h), and the
// instance's default of any value comes by GetPropertyDefault (code 4).
// Its hooks do nothing.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMCustomConverter : public AdminElement<COMCustomConverter, CustomConverter, ICustomConverter, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_ScriptPath(Platform::BSTR* path) override;
    Platform::HRESULT put_ScriptPath(Platform::BSTR path) override;
    Platform::HRESULT get_ScriptLanguage(Platform::BSTR* language) override;
    Platform::HRESULT put_ScriptLanguage(Platform::BSTR language) override;
    Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
