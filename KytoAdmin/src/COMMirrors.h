#pragma once
// COMMirrors: the mirrors of one physical index, the "Mirror" sections of
// the index's "Mirrors", kept by name (letter case ignored) and ID. A new
// mirror comes with its "Slices" section.

#include "COMMirror.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexChildInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMMirrors : public AdminIDCollection<COMMirrors, Mirrors, IMirrors, COMMirror, IMirror> {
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
    // A mirror under the next ID, with its slices' section; a failure once
    // its section was made takes it back.
    Platform::HRESULT Add(Platform::BSTR name, IMirror** mirror) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
