#pragma once
// COMFieldAlias: one field alias of a physical index, an administration
// element over one "FieldAlias" section of the index's "FieldAliases": its
// name, by which queries may name the field its "MapTo" names. The MapTo
// accessors need no connection and are not dedicated names.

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

    // The name, outside the interface (the collection's Add sets it): no
    // other alias's name is checked and the collection's key stays.
    virtual Platform::HRESULT put_Name(Platform::BSTR name);
};

} // namespace KytoAdmin
