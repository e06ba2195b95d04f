#pragma once
// COMFixedResultsForQueries: the documents of one pinned result, the "Result"
// sections of its "Results", unnamed: each is keyed by its ID's decimal
// text (so they enumerate in that text's order: 0, 1, 10, 2...). A new
// document takes the next ID and an address that parses as a URI and is
// no mail-store one (0x80040210 with message 9 or 10 otherwise, the
// document taken back).

#include "COMFixedResultForQueries.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFixedResultsForQueries
    : public AdminIDCollection<COMFixedResultsForQueries, FixedResultsForQueries, IFixedResultsForQueries, COMFixedResultForQueries, IFixedResultForQueries> {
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
    Platform::HRESULT Add(Platform::BSTR address, IFixedResultForQueries** document) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
};

} // namespace KytoAdmin
