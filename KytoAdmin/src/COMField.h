#pragma once
// COMField: one custom field of a source, an administration element over
// one "Field" section of the source's "Fields": the metadata a crawl of the
// source reads into it, its type, default and date format, whether queries
// and results take it and whether its words join the lexicon, each a
// value of the section checked by its own rule. Whether its name is one of
// the indexer's system fields comes from their table (names compared in
// UTF-8, byte for byte).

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

    // The name, outside the interface (the collection's Add sets it): the
    // collection's key stays.
    virtual Platform::HRESULT put_Name(Platform::BSTR name);

private:
    // The validity check, then `ask`(the name in UTF-8); `unnamed` for a
    // name that has no UTF-8 form.
    template <class Ask>
    Platform::HRESULT AskSystemTable(Platform::VARIANT_BOOL* answer, bool unnamed, Ask&& ask);
};

} // namespace KytoAdmin
