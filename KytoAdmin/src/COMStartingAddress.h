#pragma once
// COMStartingAddress: one starting address of a source, an administration
// element over one "StartingAddress" section ("Address"). Its section
// carries the source's "SchemeType", copied from the container, which
// decides how an address is stored: a web address escaped, a file or
// mail-store address as the instance writes it back once it has found it
// (code 26), a folder ending with "/" and a file without. It is
// invalidated only with its collection, when its source is.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMStartingAddress : public AdminElement<COMStartingAddress, StartingAddress, IStartingAddress, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Address(Platform::BSTR* address) override;
    Platform::HRESULT put_Address(Platform::BSTR address) override;
    Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
};

} // namespace KytoAdmin
