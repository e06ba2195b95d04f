#pragma once
// COMURIToFileMapping: one URI-to-file mapping of a source, an
// administration element over one "URIToFileMapping" section ("URIPath",
// "FilePath"). The URI path must be a text the URI parser takes and is
// stored as given; the file path is checked by its rule alone. Nothing
// invalidates a mapping: it stays usable after its source was.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMURIToFileMapping : public AdminElement<COMURIToFileMapping, URIToFileMapping, IURIToFileMapping, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_FilePath(Platform::BSTR* path) override;
    Platform::HRESULT put_FilePath(Platform::BSTR path) override;
    Platform::HRESULT get_URIPath(Platform::BSTR* path) override;
    Platform::HRESULT put_URIPath(Platform::BSTR path) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;

private:
    // The stored text of `name`: no section E_FAIL, no such value message
    // 17, no connection 0x80040203, in this order.
    std::u16string ReadValue(const std::u16string& name);
};

} // namespace KytoAdmin
