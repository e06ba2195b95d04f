#include <ZorvoExplorerToolbar/Toolbar_Band.h>

#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_DllRegProcs.h>
#include <ZorvoExplorerToolbar/Toolbar_Form.h>
#include <ZorvoExplorerToolbar/Toolbar_Ids.h>
#include <ZorvoExplorerToolbar/Toolbar_Install.h>
#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>

#include <PavexWidgets/PavexBandForm.h>

#include <Pavex/PavexClassFactory.h>
#include <Pavex/PavexComponentVars.h>
#include <Pavex/PavexExceptions.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <Platform/Utf8.h>

#include <filesystem>

namespace Toolbar {

namespace BandDetail {

using S = Settings::TToolbarConfigSystemSection;
using GS = Settings::TToolbarConfigGlobalSystemSection;

void Inform(TPromptIcon icon, const std::string& text)
{
    Prompt().Show(Platform::HWND_NONE, icon, TPromptButtons::Ok, "", text);
}

void LockModule(bool lock)
{
    if (lock)
        VorskCOM::ModuleLock();
    else
        VorskCOM::ModuleUnlock();
}

// The band's class object.
Platform::HRESULT BandClassObject(Platform::REFIID iid, void** object)
{
    static Pavex::TFunctionClassFactory factory(&TToolbarBand::CreateInstance, &LockModule);
    return factory.QueryInterface(iid, object);
}

// When the module loads: the band's class object, and the name the about
// box's caption uses.
const bool REGISTERED = [] {
    SetBandClassObject(&BandClassObject);
    Pavex::ComponentVars().SetVar("APPNAME", PRODUCT_TITLE);
    return true;
}();

} // namespace BandDetail

TToolbarBand::TToolbarBand()
{
    VorskCOM::ModuleLock();
}

TToolbarBand::~TToolbarBand()
{
    m_Config.reset();
    VorskCOM::ModuleUnlock();
}

Platform::HRESULT TToolbarBand::CreateInstance(Platform::REFIID iid, void** object)
{
    try {
        auto* band = new TToolbarBand();
        band->AddRef();
        band->Initialize();
        const Platform::HRESULT result = band->QueryInterface(iid, object);
        band->Release();
        return result;
    } catch (...) {
        return Platform::E_OUTOFMEMORY;
    }
}

std::string TToolbarBand::DefinitionPath()
{
    std::string path = Settings::ToolbarSettings().GlobalSystem().GetString(BandDetail::GS::ConfigPath);
    if (path.empty()) {
        const std::filesystem::path module(TToolbarInstall::ModulePath());
        path = (module.parent_path() / MODULE_CONFIG_PATH).string();
    }
    return path;
}

void TToolbarBand::Initialize()
{
    TWebBrowserExplorerBand::Initialize();
    const bool debug = Settings::ToolbarSettings().System().GetBoolean(BandDetail::S::DebugXMLErrors);
    if (debug)
        BandDetail::Inform(TPromptIcon::Information, "About to load XML file.");
    const std::string path = DefinitionPath();
    if (debug)
        BandDetail::Inform(TPromptIcon::Information, "XML file path: " + path);
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error)) {
        try {
            m_Config = std::make_shared<TXmlConfig>(path, "explorertoolbar");
        } catch (const std::exception& exception) {
            m_Config.reset();
            const auto* own = dynamic_cast<const Pavex::EPavexException*>(&exception);
            if (debug)
                BandDetail::Inform(TPromptIcon::Error, std::string("Exception caught while loading XML file.\r\n") +
                                                           "ExceptionClass: " + (own != nullptr ? own->ClassName() : "std::exception") +
                                                           "\r\nExceptionMessage: " + exception.what());
        } catch (...) {
            m_Config.reset();
        }
    } else if (debug) {
        BandDetail::Inform(TPromptIcon::Error, "XML config file not found.");
    }
}

Platform::HRESULT TToolbarBand::GetBandInfo(std::uint32_t bandId, std::uint32_t viewMode, Platform::DESKBANDINFO* info)
{
    const Platform::HRESULT result = TWebBrowserExplorerBand::GetBandInfo(bandId, viewMode, info);
    if (info == nullptr)
        return result;
    if ((info->dwMask & Platform::DBIM_TITLE) != 0) {
        const std::u16string title =
            Platform::WidenUtf8(m_Config ? m_Config->VisualItemConfigList().Caption() : std::string(PRODUCT_TITLE));
        const std::size_t length = std::min<std::size_t>(title.size(), 255);
        std::copy_n(title.begin(), length, info->wszTitle);
        info->wszTitle[length] = u'\0';
    }
    if ((info->dwMask & Platform::DBIM_MINSIZE) != 0) {
        info->ptMinSize.x = BAND_MIN_WIDTH;
        info->ptMinSize.y = BAND_MIN_HEIGHT;
    }
    if ((info->dwMask & Platform::DBIM_MODEFLAGS) != 0)
        info->dwModeFlags = Platform::DBIMF_NORMAL;
    return Platform::S_OK;
}

Platform::HRESULT TToolbarBand::GetClassID(Platform::CLSID* classId)
{
    if (classId == nullptr)
        return Platform::E_POINTER;
    *classId = CLSID_ExplorerToolbar;
    return Platform::S_OK;
}

void TToolbarBand::CreateBandForm(Platform::HWND parent, std::unique_ptr<Pavex::TBaseExplorerBandFrm>& form)
{
    auto created = std::make_unique<TToolbarFrm>(PavexWidgets::TBandFormWidget::WidgetOf(parent));
    created->SetParentWindow(parent);
    form = std::move(created);
}

} // namespace Toolbar
