#pragma once
// The toolbar's band, TToolbarBand: the desk band the browser host creates
// (class "ExplorerToolbar", CLSID_ExplorerToolbar). It loads the definition
// when it initialises (the setting ConfigPath, else "config/config.xml" in
// the folder of the toolbar's module), names and sizes the band, and makes
// the toolbar window (Toolbar_Form.h) in the host's band row.

#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>
#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Pavex/WebBrowserExplorerBandForm.h>

#include <memory>
#include <string>

namespace Toolbar {

// The folder and name of the definition beside the module.
inline constexpr const char* MODULE_CONFIG_PATH = "config/config.xml";
// The band's minimum size.
inline constexpr std::int32_t BAND_MIN_WIDTH = 296;
inline constexpr std::int32_t BAND_MIN_HEIGHT = 22;

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarBand : public Pavex::TWebBrowserExplorerBand {
public:
    TToolbarBand();

    // A band counted once, initialised; the class object's creation.
    static Platform::HRESULT CreateInstance(Platform::REFIID iid, void** object);

    void Initialize() override;
    Platform::HRESULT GetBandInfo(std::uint32_t bandId, std::uint32_t viewMode, Platform::DESKBANDINFO* info) override;
    Platform::HRESULT GetClassID(Platform::CLSID* classId) override;
    void CreateBandForm(Platform::HWND parent, std::unique_ptr<Pavex::TBaseExplorerBandFrm>& form) override;

    // The definition loaded, or null. Its window shares it: the widgets
    // outlive the band's own hold.
    TXmlConfig* Definition() const noexcept { return m_Config.get(); }
    const std::shared_ptr<TXmlConfig>& SharedDefinition() const noexcept { return m_Config; }
    // The path the definition is read from.
    static std::string DefinitionPath();

protected:
    ~TToolbarBand() override;

private:
    std::shared_ptr<TXmlConfig> m_Config;
};

} // namespace Toolbar
