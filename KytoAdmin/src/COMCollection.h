#pragma once
// COMCollection: one collection of a physical index, an administration
// element over one "Collection" section of the index's "Collections".
// Built here as the template instance its parent needs (its interface
// order, get_ID, the hooks and the load); its properties answer E_NOTIMPL
// until its settings come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMCollection : public AdminElement<COMCollection, Collection, ICollection, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT put_Name(Platform::BSTR name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT put_Description(Platform::BSTR description) override;
    Platform::HRESULT get_Sources(Platform::IDispatch** sources) override;
    Platform::HRESULT get_AllowedUsers(Platform::BSTR* accounts) override;
    Platform::HRESULT put_AllowedUsers(Platform::BSTR accounts) override;
    Platform::HRESULT get_DeniedUsers(Platform::BSTR* accounts) override;
    Platform::HRESULT put_DeniedUsers(Platform::BSTR accounts) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
