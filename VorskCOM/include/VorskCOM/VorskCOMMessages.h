#pragma once
// The message catalogue for scripts: "VorskCOM.VorskMessages".
//
// Each object reads messages in a language of its own (0 English at
// creation, by name or number 0..6), never the catalogue's current one.
// ReadMessage takes message numbers counted from 1 (id = number - 1).
// Library failures of Load and ReadMessage answer E_FAIL with error
// information (the failure's text); other methods answer E_UNEXPECTED for
// them. Every method runs in the method guard under the object lock.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

namespace VorskCOM {

class VORSKCOM_EXPORT VorskCOMMessages : public DispatchObject<VorskCOMMessages, VorskMessages, IVorskMessages> {
public:
    static const DispatchTable& Table();

    Platform::HRESULT Load(Platform::BSTR path) override;
    // 1 when loaded, 0 otherwise.
    Platform::HRESULT IsLoaded(Platform::BSTR path, std::int16_t* loaded) override;
    Platform::HRESULT ReadMessage(Platform::BSTR module, std::int32_t number, Platform::BSTR* text) override;
    Platform::HRESULT get_Language(Platform::VARIANT* language) override;
    Platform::HRESULT put_Language(Platform::VARIANT language) override;

private:
    std::int32_t m_Language = 0;
};

} // namespace VorskCOM
