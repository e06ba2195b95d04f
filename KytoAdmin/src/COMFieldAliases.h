#pragma once
// COMFieldAliases: the field aliases of one physical index, the
// "FieldAlias" sections of the index's "FieldAliases", kept by name
// (letter case ignored) and ID.
// The template gives its enumeration, items, count and removals; Add
// answers E_NOTIMPL until the settings of its elements come.

#include "COMFieldAlias.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMFieldAliases : public AdminIDCollection<COMFieldAliases, FieldAliases, IFieldAliases, COMFieldAlias, IFieldAlias> {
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
    Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR mapTo, IFieldAlias** alias) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
