#pragma once
// COMSlice: one slice of a mirror, an administration element over one
// "Slice" section of the mirror's "Slices": its name, description, host and
// index files folder, and any value of its section by name. A slice has no
// children.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMSlice : public AdminElement<COMSlice, Slice, ISlice, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT put_Description(Platform::BSTR description) override;
    Platform::HRESULT get_HostName(Platform::BSTR* host) override;
    // Only the value's own rule applies (Add checks host names itself).
    Platform::HRESULT put_HostName(Platform::BSTR host) override;
    Platform::HRESULT get_IndexFilesPath(Platform::BSTR* path) override;
    Platform::HRESULT put_IndexFilesPath(Platform::BSTR path) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;

    // The name, outside the interface (the collection's key stays).
    virtual Platform::HRESULT put_Name(Platform::BSTR name);
};

} // namespace KytoAdmin
