#pragma once
// COMPhysicalIndex: one physical index, an administration element over one
// "PhysicalIndex" section. Built here as the template instance the root's
// collection needs (its interface order, get_ID, the hooks and the load);
// the properties of the interface answer E_NOTIMPL until the settings of
// the object come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class COMPhysicalIndex : public AdminElement<COMPhysicalIndex, PhysicalIndex, IPhysicalIndex, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Mirrors(Platform::IDispatch** mirrors) override;
    Platform::HRESULT get_Collections(Platform::IDispatch** collections) override;
    Platform::HRESULT get_FieldAliases(Platform::IDispatch** aliases) override;
    Platform::HRESULT get_FixedResults(Platform::IDispatch** results) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT get_Thesaurus(Platform::IDispatch** thesaurus) override;

    // The name, outside the interface (the collection's Add sets it).
    virtual Platform::HRESULT put_Name(Platform::BSTR name);
};

} // namespace KytoAdmin
