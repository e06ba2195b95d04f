#pragma once
// The toolbar's install steps and its uninstall, as operations without
// instance data.
//
//   RegisterToolbar   at registration: registers the band as a toolbar of
//                     the browser and writes the uninstall entry (when the
//                     browser library is version 5 or later)
//   ShowBand          shows (or hides) the band in a browser
//   DownloadConfig    downloads the definition file from ConfigURL into the
//                     common files folder and records its path
//   UninstallToolbar  asks, removes every trace of the toolbar, shows the
//                     page after the removal or says it is done
//
// On this platform the uninstall entry's "UninstallString" is
// "KytoRunDll <module path>,UninstallDll", run as an argument vector (never
// through a shell); "a new browser window" is the browser host's application
// object (CLSID_BrowserApplication); message boxes go through the prompt
// (Toolbar_Prompt.h); deletion at the next start writes the pending
// operations file.
//
// The definition is downloaded only from an http or https address whose
// host the settings allow (the install domain, the additional domains, the
// administrator's list), at most MAX_CONFIG_BYTES, into a temporary file
// renamed into place: anything else leaves ConfigPath as it was.

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Pavex/PavexComPtr.h>

#include <Platform/ComBrowser.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Toolbar {

inline constexpr const char* UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorvo Explorer Toolbar";
inline constexpr const char* CONFIG_FOLDER = "Zorvo/Explorer Toolbar";
inline constexpr std::size_t MAX_CONFIG_BYTES = 1024 * 1024;
// The administrator's list of the domains whose pages may install the
// toolbar (";" between names, compared without case), in the machine's
// "System" key; DllRegisterServer writes it from $KYTO_TOOLBAR_INSTALL_DOMAINS.
inline constexpr const char* ALLOWED_INSTALL_DOMAINS_VALUE = "AllowedInstallDomains";

// The default texts of the uninstall flow.
ZORVOEXPLORERTOOLBAR_EXPORT extern const char* const CONFIRM_UNINSTALL_TEXT;
ZORVOEXPLORERTOOLBAR_EXPORT extern const char* const UNINSTALL_SUCCESS_TEXT;
ZORVOEXPLORERTOOLBAR_EXPORT extern const char* const UNINSTALL_FAILURE_TEXT;

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarInstall {
public:
    TToolbarInstall() = delete;

    // The toolbar's module file.
    static std::string ModulePath();
    static bool RegisterToolbar();
    static void ShowBand(Platform::IWebBrowser2* browser, bool show);
    // True when ConfigPath was set to the downloaded file.
    static bool DownloadConfig();
    static bool UninstallToolbar(Platform::HWND owner, Platform::IWebBrowser2* browser);

    // A new browser window of the host (null without a host).
    static Pavex::TComPtr<Platform::IWebBrowser2> NewBrowser();
    // The domain of the page a browser shows; false when it cannot be read.
    static bool PageDomain(Platform::IWebBrowser2* browser, std::string& domain);
    // Whether the settings allow pages of `domain` (see the installer).
    static bool DomainAllowed(const std::string& domain);
    static std::vector<std::string> AdministratorDomains();
    // Whether the machine's settings can be written by this process.
    static bool MachineSettingsWritable();

    // The uninstall's steps, in order, for tests and for the log: each
    // name as it runs.
    static std::vector<std::string>& StepLog();
};

} // namespace Toolbar

// rundll32-style entry of the uninstall entry: never lets an error out.
extern "C" ZORVOEXPLORERTOOLBAR_EXPORT void UninstallDll(Platform::HWND window, void* instance, const char* commandLine,
                                                          int show);
