#pragma once
// COMFieldAlias: one field alias of a physical index, an administration
// element over one "FieldAlias" section of the index's "FieldAliases".
// Built here as the template instance its parent needs (its interface
// order, get_ID, the hooks and the load); its properties answer E_NOTIMPL
// until its settings come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFieldAlias : public AdminElement<COMFieldAlias, FieldAlias, IFieldAlias, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_MapTo(Platform::BSTR* field) override;
    Platform::HRESULT put_MapTo(Platform::BSTR field) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
