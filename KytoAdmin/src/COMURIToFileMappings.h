#pragma once
// COMURIToFileMappings: the URI-to-file mappings of a source, the
// "URIToFileMapping" sections of the source's "URIToFileMappings", kept by
// ID (their key is their section name); the source never invalidates them.

#include "COMURIToFileMapping.h"

#include <KytoAdmin/AdminIDCollection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMURIToFileMappings : public AdminIDCollection<COMURIToFileMappings, URIToFileMappings, IURIToFileMappings, COMURIToFileMapping, IURIToFileMapping> {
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
    // A new mapping with the next ID and the URI path given (its file path
    // the defaults'); a path the URI parser refuses gives message 3
    // (0x8004021D) and the new section's removal.
    Platform::HRESULT Add(Platform::BSTR uriPath, IURIToFileMapping** mapping) override;
    Platform::HRESULT Remove(std::int32_t id) override { return AdminIDCollection::Remove(id); }
    Platform::HRESULT RemoveAll() override { return AdminIDCollection::RemoveAll(); }
};

} // namespace KytoAdmin
