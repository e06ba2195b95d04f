#pragma once
// COMFixedResult: one pinned result of a physical index, an administration
// element over one "FixedResult" section of the index's "FixedResults".
// Built here as the template instance its parent needs (its interface
// order, get_ID, the hooks and the load); its properties answer E_NOTIMPL
// until its settings come.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFixedResult : public AdminElement<COMFixedResult, FixedResult, IFixedResult, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_FixedQueriesForResults(Platform::IDispatch** queries) override;
    Platform::HRESULT get_FixedResultsForQueries(Platform::IDispatch** results) override;
    Platform::HRESULT get_Enabled(Platform::VARIANT_BOOL* enabled) override;
    Platform::HRESULT put_Enabled(Platform::VARIANT_BOOL enabled) override;
    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
