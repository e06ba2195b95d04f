#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>
#include <ZorvoExplorerToolbar/Toolbar_DllRegProcs.h>
#include <ZorvoExplorerToolbar/Toolbar_Ids.h>
#include <ZorvoExplorerToolbar/Toolbar_Install.h>
#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>

#include <Pavex/PavexCodeStoreDatabase.h>
#include <Pavex/PavexFiles.h>
#include <Pavex/PavexIETools.h>
#include <Pavex/PavexIEApp.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexRegistryUtils.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskNetworkProtocol/VorskConnection.h>

#include <Platform/Utf8.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Toolbar {

const char* const CONFIRM_UNINSTALL_TEXT =
    "Are you sure you want to completely remove \"Zorvo Explorer Toolbar\" from your computer?";
const char* const UNINSTALL_SUCCESS_TEXT = "The toolbar has been successfully uninstalled.";
const char* const UNINSTALL_FAILURE_TEXT = "An error occurred while attempting to uninstall the toolbar.";

namespace InstallDetail {

using GS = Settings::TToolbarConfigGlobalSystemSection;

[[gnu::visibility("hidden")]] void ModuleAnchor() {}

std::string GuidText(const Platform::GUID& guid)
{
    char16_t buffer[40] = {};
    Platform::StringFromGUID2(guid, buffer, 40);
    return Platform::NarrowToUtf8(buffer);
}

GS& Global()
{
    return Settings::ToolbarSettings().GlobalSystem();
}

// The browser library is the toolbar's own browser host when none is set.
void ConfigureBrowserLibrary()
{
    std::error_code error;
    if (std::filesystem::exists(Pavex::BrowserLibraryPath(), error))
        return;
    const std::filesystem::path module(TToolbarInstall::ModulePath());
    for (const std::filesystem::path& candidate :
         {module.parent_path() / "KytoBrowserHost", module.parent_path().parent_path() / "bin" / "KytoBrowserHost"}) {
        if (std::filesystem::exists(candidate, error)) {
            Pavex::SetBrowserLibraryPath(candidate.string());
            return;
        }
    }
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::vector<std::string> Fields(const std::string& text)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream list(text);
    while (std::getline(list, field, ';'))
        fields.push_back(field);
    if (!text.empty() && text.back() == ';')
        fields.emplace_back();
    return fields;
}

bool ListHolds(const std::string& list, const std::string& domain)
{
    if (list.empty())
        return false;
    for (const std::string& field : Fields(list))
        if (Pavex::SameText(field, domain))
            return true;
    return false;
}

// The scheme and host of an address; false for anything but http and https.
bool WebHost(const std::string& address, std::string& host)
{
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return false;
    const std::string name = Lower(address.substr(0, scheme));
    if (name != "http" && name != "https")
        return false;
    std::string rest = address.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') {
        host = rest.substr(0, rest.find(']') + 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    return !host.empty();
}

// Downloads at most MAX_CONFIG_BYTES + 1 bytes; false on any failure.
bool Download(const std::string& address, std::string& bytes)
{
    try {
        VorskNetwork::URI uri(Platform::WidenUtf8(address));
        std::unique_ptr<VorskNetwork::Connection> connection(
            VorskNetwork::CreateConnection(uri.SchemeType(), nullptr, false));
        VorskNetwork::RequestChoices choices;
        choices.BodyWanted = true;
        connection->Choose(choices);
        connection->Connect(uri, u"", u"");
        const std::int32_t status = connection->GetLastStatusCode();
        if (status != 0 && status != 200)
            return false;
        if (connection->GetSize() > MAX_CONFIG_BYTES)
            return false;
        char buffer[16384];
        for (;;) {
            const std::uint32_t got = connection->Read(buffer, sizeof buffer);
            if (got == 0)
                break;
            bytes.append(buffer, got);
            if (bytes.size() > MAX_CONFIG_BYTES)
                return false;
        }
        connection->Disconnect();
        return true;
    } catch (...) {
        return false;
    }
}

void Step(const char* name)
{
    TToolbarInstall::StepLog().emplace_back(name);
}

} // namespace InstallDetail

std::vector<std::string>& TToolbarInstall::StepLog()
{
    static std::vector<std::string> log;
    return log;
}

std::string TToolbarInstall::ModulePath()
{
    return Pavex::ModuleFileName(reinterpret_cast<const void*>(&InstallDetail::ModuleAnchor), true);
}

bool TToolbarInstall::RegisterToolbar()
{
    using namespace InstallDetail;
    Global().SetBoolean(GS::InstallDone, false);
    ConfigureBrowserLibrary();
    if (!Pavex::IsBrowser5OrLater())
        return false;
    try {
        Pavex::RegisterBrowserBar(Pavex::TBrowserBarKind::bbkToolbar, GuidText(CLSID_ExplorerToolbar), PRODUCT_TITLE,
                                  ModulePath(), 600, 0);
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey(std::string("\\") + UNINSTALL_KEY, true);
        registry.WriteString("DisplayName", PRODUCT_TITLE);
        registry.WriteString("UninstallString", "KytoRunDll " + ModulePath() + ",UninstallDll");
        registry.CloseKey();
        return true;
    } catch (...) {
        return false;
    }
}

void TToolbarInstall::ShowBand(Platform::IWebBrowser2* browser, bool show)
{
    try {
        Pavex::TComPtr<Platform::IWebBrowser2> target(browser);
        if (!target)
            target = NewBrowser();
        if (!target)
            return;
        const std::u16string id = Platform::WidenUtf8(InstallDetail::GuidText(CLSID_ExplorerToolbar));
        Platform::VARIANT classId;
        Platform::VariantInit(&classId);
        classId.vt = Platform::VT_BSTR;
        classId.bstrVal = Platform::SysAllocStringLen(id.data(), static_cast<std::uint32_t>(id.size()));
        Platform::VARIANT visible;
        Platform::VariantInit(&visible);
        visible.vt = Platform::VT_BOOL;
        visible.boolVal = show ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        Platform::VARIANT size;
        Platform::VariantInit(&size);
        size.vt = Platform::VT_I4;
        size.lVal = -1;
        target->ShowBrowserBar(&classId, &visible, &size);
        Platform::VariantClear(&classId);
    } catch (...) {
    }
}

bool TToolbarInstall::DownloadConfig()
{
    using namespace InstallDetail;
    try {
        const std::string address = Global().GetString(GS::ConfigURL);
        std::string host;
        if (address.empty() || !WebHost(address, host) || !DomainAllowed(host))
            return false;
        std::string common;
        Pavex::GetGlobalFolderPath(Pavex::TGlobalFolder::gfCommonFiles, common);
        if (common.empty())
            return false;
        const std::filesystem::path folder = std::filesystem::path(common) / CONFIG_FOLDER;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!std::filesystem::is_directory(folder, error))
            return false;
        std::string bytes;
        if (!Download(address, bytes) || bytes.empty())
            return false;
        // Written whole beside the file, then put in its place.
        const std::filesystem::path target = folder / "config.xml";
        const std::filesystem::path temporary = folder / (".config.xml." + std::to_string(::getpid()));
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            file.flush();
            if (!file) {
                std::filesystem::remove(temporary, error);
                return false;
            }
        }
        std::filesystem::rename(temporary, target, error);
        if (error) {
            std::filesystem::remove(temporary, error);
            return false;
        }
        Global().SetString(GS::ConfigPath, target.string());
        return true;
    } catch (...) {
        return false;
    }
}

Pavex::TComPtr<Platform::IWebBrowser2> TToolbarInstall::NewBrowser()
{
    Platform::IWebBrowser2* browser = nullptr;
    if (Platform::FAILED(VorskCOM::CoCreateInstance(Platform::CLSID_BrowserApplication, nullptr,
                                                    VorskCOM::CLSCTX_INPROC_SERVER, Platform::IID_IWebBrowser2,
                                                    reinterpret_cast<void**>(&browser))))
        return {};
    return Pavex::TComPtr<Platform::IWebBrowser2>::Attach(browser);
}

bool TToolbarInstall::PageDomain(Platform::IWebBrowser2* browser, std::string& domain)
{
    try {
        if (browser == nullptr)
            return false;
        Pavex::TComPtr<Platform::IDispatch> dispatch;
        if (Platform::FAILED(browser->get_Document(dispatch.Out())))
            return false;
        auto document = Pavex::QueryFor<Platform::IHTMLDocument2>(dispatch.Get(), Platform::IID_IHTMLDocument2);
        Platform::BSTR text = nullptr;
        if (!document || Platform::FAILED(document->get_domain(&text)))
            return false;
        domain = Platform::NarrowToUtf8(Pavex::TakeBSTR(text));
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> TToolbarInstall::AdministratorDomains()
{
    std::vector<std::string> domains;
    try {
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_READ);
        std::string list;
        if (registry.TryOpenKey(std::string("\\") + Settings::SYSTEM_KEY) &&
            registry.ReadString(ALLOWED_INSTALL_DOMAINS_VALUE, list))
            for (const std::string& field : InstallDetail::Fields(list))
                if (!field.empty())
                    domains.push_back(field);
    } catch (...) {
    }
    return domains;
}

bool TToolbarInstall::DomainAllowed(const std::string& domain)
{
    using namespace InstallDetail;
    // A page without a domain (a file) is never one of the allowed pages,
    // not even through an empty entry of the lists.
    if (domain.empty())
        return false;
    try {
        GS& global = Global();
        if (!global.GetBoolean(GS::InstallDomainSet)) {
            // No trust on first use: before a page installed the toolbar,
            // only the administrator's domains may.
            for (const std::string& allowed : AdministratorDomains())
                if (Pavex::SameText(allowed, domain))
                    return true;
            return false;
        }
        if (domain == global.GetString(GS::InstallDomain))
            return true;
        return ListHolds(global.GetString(GS::AdditionalInstallDomains), domain);
    } catch (...) {
        return false;
    }
}

bool TToolbarInstall::MachineSettingsWritable()
{
    try {
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey(std::string("\\") + Settings::SYSTEM_KEY, true);
        registry.WriteInteger("WriteCheck", 1);
        registry.DeleteValue("WriteCheck");
        return true;
    } catch (...) {
        return false;
    }
}

bool TToolbarInstall::UninstallToolbar(Platform::HWND owner, Platform::IWebBrowser2* browser)
{
    using namespace InstallDetail;
    StepLog().clear();
    GS& global = Global();
    const std::string uninstalledPage = global.GetString(GS::UninstalledPageURL);
    const std::string confirm = global.GetString(GS::ConfirmUninstallMsg);
    const std::string success = global.GetString(GS::UninstallSuccessMsg);
    const std::string failure = global.GetString(GS::UninstallFailureMsg);
    if (MessageBox(owner, TPromptIcon::Question, TPromptButtons::YesNo,
                   confirm.empty() ? CONFIRM_UNINSTALL_TEXT : confirm) != TPromptAnswer::Yes)
        return true;

    bool removed = false;
    try {
        Step("unregister band");
        Pavex::UnregisterBrowserBar(GuidText(CLSID_ExplorerToolbar));
        Step("unregister server");
        if (Platform::FAILED(ToolbarUnregisterServer()))
            throw EVantrelToolBarException("The server could not be unregistered");
        Step("remove definition");
        std::string common;
        try {
            Pavex::GetGlobalFolderPath(Pavex::TGlobalFolder::gfCommonFiles, common);
        } catch (const Pavex::EGetGlobalFolderPathError&) {
            common.clear();
        }
        std::error_code error;
        if (!common.empty() && std::filesystem::is_directory(common, error)) {
            const std::string path = global.GetString(GS::ConfigPath);
            if (!path.empty())
                std::filesystem::remove(path, error);
            global.SetString(GS::ConfigPath, "");
            std::filesystem::remove(std::filesystem::path(common) / CONFIG_FOLDER, error);
            std::filesystem::remove(std::filesystem::path(common) / "Zorvo", error);
        }
        Step("delete uninstall entry");
        {
            Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
            registry.DeleteKey(std::string("\\") + UNINSTALL_KEY);
        }
        Step("delete code store entry");
        {
            Pavex::TDistributionUnit unit(GuidText(CLSID_ToolbarInstaller));
            if (unit.Exists())
                unit.Delete();
        }
        Step("delete settings");
        Pavex::DeleteKeyUpTo(Pavex::HKEY_CURRENT_USER, "SOFTWARE", Settings::TOOLBAR_KEY);
        Pavex::DeleteKeyUpTo(Pavex::HKEY_LOCAL_MACHINE, "SOFTWARE", Settings::TOOLBAR_KEY);
        Step("delete module at restart");
        Pavex::DeleteFileOnReboot(ModulePath());
        removed = true;
    } catch (...) {
        removed = false;
    }

    if (!removed) {
        MessageBox(owner, TPromptIcon::Warning, TPromptButtons::Ok, failure.empty() ? UNINSTALL_FAILURE_TEXT : failure);
        return false;
    }
    try {
        Pavex::TComPtr<Platform::IWebBrowser2> top;
        if (browser != nullptr) {
            try {
                top = Pavex::TopLevelBrowser(browser);
            } catch (...) {
                top.Reset();
            }
            if (owner == Platform::HWND_NONE && top) {
                std::intptr_t window = 0;
                if (Platform::SUCCEEDED(top->get_HWND(&window)))
                    owner = static_cast<Platform::HWND>(window);
            }
        }
        bool shown = false;
        if (top && !uninstalledPage.empty()) {
            if (Pavex::TComPtr<Platform::IWebBrowser2> page = NewBrowser()) {
                page->put_Visible(Platform::VARIANT_TRUE);
                const std::u16string url = Platform::WidenUtf8(uninstalledPage);
                Pavex::TBStrArg address(url);
                page->Navigate(address, nullptr, nullptr, nullptr, nullptr);
                shown = true;
            }
        }
        if (!shown)
            MessageBox(owner, TPromptIcon::Information, TPromptButtons::Ok,
                       success.empty() ? UNINSTALL_SUCCESS_TEXT : success);
        if (top)
            top->Quit();
        else if (browser != nullptr)
            browser->Quit();
    } catch (...) {
    }
    return true;
}

} // namespace Toolbar

extern "C" void UninstallDll(Platform::HWND window, void*, const char*, int)
{
    try {
        Toolbar::TToolbarInstall::UninstallToolbar(window, nullptr);
    } catch (...) {
        // Nothing reaches the runner.
    }
}
