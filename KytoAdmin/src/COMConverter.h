#pragma once
// COMConverter: one converter of the instance, an administration element
// over one "Converter" section of the "Converters" container, named by the
// converter's ID. Its name ("Name", given once by the collection's Add),
// description, host, temporary folder and number of threads are typed
// properties; any value of its section is reachable by name, except those
// whose typed property ran on this object (message 18), and the
// instance's default of any value by GetPropertyDefault (code 4). Every
// write is checked by the value's rule and recorded once it changed the
// stored text (AdminElementProperties.h). Its hooks do nothing.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMConverter : public AdminElement<COMConverter, Converter, IConverter, 3, 0> {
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
};

} // namespace KytoAdmin
