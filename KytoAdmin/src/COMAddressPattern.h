#pragma once
// COMAddressPattern: one address pattern of a source, an administration
// element over one "AddressPattern" section: its "Expression" (stored
// normalised to the source's scheme, AddressPatternText.h), its
// "PatternType" and its "Allowed" flag, each checked by its rule alone.
// Its section carries the source's "SchemeType", copied from the
// container when the collection loads or adds it.

#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMAddressPattern : public AdminElement<COMAddressPattern, AddressPattern, IAddressPattern, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Expression(Platform::BSTR* expression) override;
    // Without a "SchemeType" in its section: E_UNEXPECTED, nothing stored.
    Platform::HRESULT put_Expression(Platform::BSTR expression) override;
    Platform::HRESULT get_PatternType(Platform::BSTR* type) override;
    Platform::HRESULT put_PatternType(Platform::BSTR type) override;
    Platform::HRESULT get_Allowed(Platform::VARIANT_BOOL* allowed) override;
    Platform::HRESULT put_Allowed(Platform::VARIANT_BOOL allowed) override;
    Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;

private:
    // No connection: 0x80040203; then an invalid element: message 8.
    void CheckConnectedAndValid() const;
};

} // namespace KytoAdmin
