#pragma once
// COMConverters: the converters of the instance, the collection of the
// "Converter" sections of the "Converters" container, kept by name (letter
// case ignored) and ID. The template gives its enumeration, items, count
// and removals.
//
// Add(name, host, temporary folder): the name must be given (0x8004020C)
// and the host must be a host name (0x80040209), both checked before
// anything is made; then the element is made as every addition makes one
// (a used name: message 12; the next ID; created and named, each recorded;
// the instance's defaults) and given the host and the folder through its
// own properties. A refused host or folder answers message 9 "The value %1
// is invalid." (0x80040209 or 0x8004020D) and takes the converter out
// again: the collection is as before, and its entries stay recorded, the
// removal after them.

#include "COMConverter.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMConverters : public AdminIDCollection<COMConverters, Converters, IConverters, COMConverter, IConverter> {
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
    Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR hostName, Platform::BSTR tempPath, IConverter** converter) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
