#pragma once
// COMAddressPatterns: the address patterns of one source, the
// "AddressPattern" sections of the source's "AddressPatterns" container,
// kept by ID (patterns have no name: their key is their section name). The
// container carries the source's "SchemeType", which every pattern it
// loads or adds receives.

#include "COMAddressPattern.h"

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMAddressPatterns
    : public AdminIDCollection<COMAddressPatterns, AddressPatterns, IAddressPatterns, COMAddressPattern, IAddressPattern> {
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
    // A new pattern with the next ID: "Expression" the text normalised,
    // "PatternType" "wildcard", "Allowed" true. A text its rule refuses
    // gives message 0 naming the text as given (0x80040207) and the new
    // pattern's removal, recorded after its creation.
    Platform::HRESULT Add(Platform::BSTR expression, IAddressPattern** pattern) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
};

} // namespace KytoAdmin
