#pragma once
// COMCustomConverter: one custom converter, an administration element over
// one "CustomConverter" section. Built here as the template instance the
// root's collection needs (its interface order, get_ID, the hooks and the
// load); the properties of the interface answer E_NOTIMPL until the
// settings of the object come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMCustomConverter : public AdminElement<COMCustomConverter, CustomConverter, ICustomConverter, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_ScriptPath(Platform::BSTR* path) override;
    Platform::HRESULT put_ScriptPath(Platform::BSTR path) override;
    Platform::HRESULT get_ScriptLanguage(Platform::BSTR* language) override;
    Platform::HRESULT put_ScriptLanguage(Platform::BSTR language) override;
    Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;

    // The name, outside the interface (the collection's Add sets it).
    virtual Platform::HRESULT put_Name(Platform::BSTR name);
};

} // namespace KytoAdmin
