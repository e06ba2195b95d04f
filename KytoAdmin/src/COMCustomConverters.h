#pragma once
// COMCustomConverters: the custom converters of the instance, the
// collection of the "CustomConverter" sections of the Global section's
// "CustomConverters", kept by name (letter case ignored) and ID; their IDs
// are their own, from 0, apart from the converters'. The template gives
// its enumeration, items, count and removals.
//
// Add(name, script path, script language): every text must be given
// (E_POINTER) and not empty (E_INVALIDARG), checked before anything is
// made; then the element is made as every addition makes one and given
// the path and the language through its own properties. A refused one
// answers message 7 "There was an error on a COM call (%1)." naming the
// property's put ("put_ScriptPath", "put_ScriptLanguage") with the put's
// code, and takes the custom converter out again, its entries recorded.

#include "COMCustomConverter.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMCustomConverters : public AdminIDCollection<COMCustomConverters, CustomConverters, ICustomConverters, COMCustomConverter, ICustomConverter> {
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
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) override
    {
        return AdminIDCollection::get_ItemByName(name, item);
    }
    Platform::HRESULT get_Count(std::int32_t* count) override { return AdminIDCollection::get_Count(count); }
    Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR scriptPath, Platform::BSTR scriptLanguage, ICustomConverter** converter) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
