#pragma once
// COMFixedQueriesForResults: the query texts of one pinned result, the "Query"
// sections of its "Queries", unnamed: each is keyed by its ID's decimal
// text. A new query text takes the next ID and is stored as written (a
// text its value's rule refuses: message 9 with E_INVALIDARG, the query
// taken back).

#include "COMFixedQueryForResults.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFixedQueriesForResults
    : public AdminIDCollection<COMFixedQueriesForResults, FixedQueriesForResults, IFixedQueriesForResults, COMFixedQueryForResults, IFixedQueryForResults> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override
    {
        return AdminIDCollection::get__NewEnum(enumerator);
    }
    Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_Item(id, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    Platform::HRESULT Add(Platform::BSTR text, IFixedQueryForResults** query) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
};

} // namespace KytoAdmin
