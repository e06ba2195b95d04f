#pragma once
// COMField: one custom field of a source, an administration element over
// one "Field" section of the source's "Fields". Built here as the template
// instance the source's fields need (its interface order, get_ID, the
// hooks and the load); the properties of the interface answer E_NOTIMPL
// until the settings of fields come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMField : public AdminElement<COMField, Field, IField, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_IsSystemField(Platform::VARIANT_BOOL* system) override;
    Platform::HRESULT get_METAName(Platform::BSTR* name) override;
    Platform::HRESULT put_METAName(Platform::BSTR name) override;
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT put_Description(Platform::BSTR description) override;
    Platform::HRESULT get_Type(Platform::BSTR* type) override;
    Platform::HRESULT put_Type(Platform::BSTR type) override;
    Platform::HRESULT get_DefaultValue(Platform::BSTR* value) override;
    Platform::HRESULT put_DefaultValue(Platform::BSTR value) override;
    Platform::HRESULT get_IncludeInQuery(Platform::VARIANT_BOOL* include) override;
    Platform::HRESULT put_IncludeInQuery(Platform::VARIANT_BOOL include) override;
    Platform::HRESULT get_IncludeInResults(Platform::VARIANT_BOOL* include) override;
    Platform::HRESULT put_IncludeInResults(Platform::VARIANT_BOOL include) override;
    Platform::HRESULT get_MergeWithLexicon(Platform::VARIANT_BOOL* merge) override;
    Platform::HRESULT put_MergeWithLexicon(Platform::VARIANT_BOOL merge) override;
    Platform::HRESULT get_CanBeMergedWithLexicon(Platform::VARIANT_BOOL* can) override;
    Platform::HRESULT get_DateFormat(Platform::BSTR* format) override;
    Platform::HRESULT put_DateFormat(Platform::BSTR format) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;

    // The name, outside the interface (the collection's Add sets it).
    virtual Platform::HRESULT put_Name(Platform::BSTR name);
};

} // namespace KytoAdmin
