#pragma once
// COMDocumentType: one document type of a source, an administration
// element over one "DocumentType" section of the source's "DocumentTypes";
// its hooks do nothing, so it never invalidates its extensions list. Built
// here as the template instance the source's document types need (its
// interface order, get_ID, the hooks and the load); the properties of the
// interface, its extensions list among them, answer E_NOTIMPL until the
// settings of document types come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMDocumentType : public AdminElement<COMDocumentType, DocumentType, IDocumentType, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Action(Platform::BSTR* action) override;
    Platform::HRESULT put_Action(Platform::BSTR action) override;
    Platform::HRESULT get_ActionOnError(Platform::BSTR* action) override;
    Platform::HRESULT put_ActionOnError(Platform::BSTR action) override;
    Platform::HRESULT get_BindToConverter(Platform::BSTR* converter) override;
    Platform::HRESULT put_BindToConverter(Platform::BSTR converter) override;
    Platform::HRESULT get_CustomConverter(std::int32_t* converter) override;
    Platform::HRESULT put_CustomConverter(std::int32_t converter) override;
    Platform::HRESULT get_Extensions(IExtensions** extensions) override;
    Platform::HRESULT get_ContentTypes(Platform::IDispatch** types) override;
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
