#pragma once
// COMFixedResultForQueries: one document of a pinned result, an
// administration element over one "Result" section of the pinned result's
// "Results": its address (stored as given: only the collection's Add
// parses it), its rank and the collection and source that hold it.

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFixedResultForQueries
    : public AdminElement<COMFixedResultForQueries, FixedResultForQueries, IFixedResultForQueries, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_URI(Platform::BSTR* address) override;
    Platform::HRESULT put_URI(Platform::BSTR address) override;
    Platform::HRESULT get_Rank(std::int32_t* rank) override;
    Platform::HRESULT put_Rank(std::int32_t rank) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_CollectionID(std::int32_t* id) override;
    Platform::HRESULT put_CollectionID(std::int32_t id) override;
    Platform::HRESULT get_SourceID(std::int32_t* id) override;
    Platform::HRESULT put_SourceID(std::int32_t id) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
