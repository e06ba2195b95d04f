#pragma once
// COMConverter: one converter, an administration element over one
// "Converter" section. Built here as the template instance the root's
// collection needs (its interface order, get_ID, the hooks and the load);
// the properties of the interface answer E_NOTIMPL until the settings of
// the object come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMConverter : public AdminElement<COMConverter, Converter, IConverter, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT put_Description(Platform::BSTR description) override;
    Platform::HRESULT get_HostName(Platform::BSTR* host) override;
    Platform::HRESULT put_HostName(Platform::BSTR host) override;
    Platform::HRESULT get_TempPath(Platform::BSTR* path) override;
    Platform::HRESULT put_TempPath(Platform::BSTR path) override;
    Platform::HRESULT get_NumberOfThreads(std::int32_t* count) override;
    Platform::HRESULT put_NumberOfThreads(std::int32_t count) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;

    // The name, outside the interface (the collection's Add sets it).
    virtual Platform::HRESULT put_Name(Platform::BSTR name);
};

} // namespace KytoAdmin
