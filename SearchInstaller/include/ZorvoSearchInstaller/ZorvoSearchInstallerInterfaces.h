#pragma once
// The installer object's interface: a page of the organisation's intranet
// creates the object ("ZorvoSearchInstaller.ZorvoSearchInstallerObject"),
// and its script installs, detects and uninstalls the companion desktop
// program (CompanionProgram.h names its keys and files) and points it at an
// intranet settings file. A dual interface: its members after IDispatch's;
// scripts reach them by name through IDispatch.
//
// The object also answers IObjectWithSite (the host hands it the page's
// site, through which it reads the page's domain: the site's browser
// service, its document, the document's domain) and IObjectSafety. It acts
// only for a page whose domain is on the administrators' list
// (ALLOWED_DOMAINS_KEY in the machine hive): without a site, or for any
// other page, every member answers E_ACCESSDENIED and IObjectSafety refuses
// every option. The domain is read again at each call.
//
// Every member answers an HRESULT and lets no exception out; booleans are
// VARIANT_BOOL (-1 true, 0 false). The object keeps no state but its site:
// each call reads the registry afresh. Calls block the calling thread while
// an installer or uninstaller runs and while the settings file downloads.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerIds.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

namespace ZorvoSearchInstaller {

struct ZORVOSEARCHINSTALLER_EXPORT IZorvoSearchInstallerObject : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IZorvoSearchInstallerObject;

    // Installs the companion program into `where` (null or empty: the
    // program-files folder of the machine hive, else /opt), stores the
    // settings file downloaded from `server` as "Intranet.ini" in its root
    // folder, records `server` as the user's "INIFileLocation" and starts
    // the program. E_INVALIDARG for a null or empty `server` or one that is
    // no http or https address (nothing written or run); E_FAIL when the
    // installer fails or ends with another code than 0, when it leaves no
    // root folder, when the download fails, is empty or is larger than
    // MAX_SETTINGS_BYTES, or when the settings file cannot be written (in
    // these cases neither the value nor the program).
    virtual Platform::HRESULT Install(Platform::BSTR where, Platform::BSTR server) = 0;
    // Runs this edition's uninstall command (an absolute path of an
    // existing file, run without arguments) and waits for it: S_OK whatever
    // its outcome; E_FAIL without such a command.
    virtual Platform::HRESULT Uninstall() = 0;
    // True when this edition's uninstall entry names a command.
    virtual Platform::HRESULT IsInstalled(Platform::VARIANT_BOOL* installed) = 0;
    // True when an uninstall entry (this edition's or the other's) names a
    // command and the installed edition is not this one: its edition name
    // is another than "Zorvo", or it has none and its build number is not
    // 500.
    virtual Platform::HRESULT IsAnotherEditionInstalled(Platform::VARIANT_BOOL* installed) = 0;

protected:
    ~IZorvoSearchInstallerObject() = default;
};

} // namespace ZorvoSearchInstaller
