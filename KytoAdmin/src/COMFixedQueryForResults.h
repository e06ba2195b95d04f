#pragma once
// COMFixedQueryForResults: one query text of a pinned result, an
// administration element over one "Query" section of the pinned result's
// "Queries", stored as written (never parsed here).

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFixedQueryForResults
    : public AdminElement<COMFixedQueryForResults, FixedQueryForResults, IFixedQueryForResults, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_Value(Platform::BSTR* text) override;
    Platform::HRESULT put_Value(Platform::BSTR text) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
