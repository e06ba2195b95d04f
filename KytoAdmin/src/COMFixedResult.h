#pragma once
// COMFixedResult: one pinned result of a physical index, an administration
// element over one "FixedResult" section of the index's "FixedResults": its
// name, whether it is enabled, and its documents ("Results") and query
// texts ("Queries"), each made and loaded at its first read and kept.
//
// Nothing invalidates a pinned result: the index's discard leaves it, and
// its later edits go to the root's one pending change request.

#include "COMFixedQueriesForResults.h"
#include "COMFixedResultsForQueries.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFixedResult : public AdminElement<COMFixedResult, FixedResult, IFixedResult, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // No connection or validity check.
    Platform::HRESULT get_FixedQueriesForResults(Platform::IDispatch** queries) override;
    Platform::HRESULT get_FixedResultsForQueries(Platform::IDispatch** results) override;
    Platform::HRESULT get_Enabled(Platform::VARIANT_BOOL* enabled) override;
    // Any nonzero flag is true.
    Platform::HRESULT put_Enabled(Platform::VARIANT_BOOL enabled) override;
    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;

    void InvalidateChildren() override;
    void ChangesApplied() override;

    // The name, outside the interface (the collection's Add sets it): no
    // other name is checked and the collection's key stays.
    virtual Platform::HRESULT put_Name(Platform::BSTR name);

private:
    Vorsk::SmartPtr<COMFixedResultsForQueries> m_Results;
    Vorsk::SmartPtr<COMFixedQueriesForResults> m_Queries;
};

} // namespace KytoAdmin
