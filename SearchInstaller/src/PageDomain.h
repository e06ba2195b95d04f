#pragma once
// Which page hosts the installer object, and whether it may use it: the
// domain of the page read through the object's site (the site's browser
// service, SID_SWebBrowserApp as IWebBrowser2; its document as
// IHTMLDocument2; the document's domain), checked against the
// administrators' list of the machine hive (CompanionProgram.h).

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <Platform/ComInterfaces.h>

#include <optional>
#include <string>
#include <vector>

namespace ZorvoSearchInstaller {

// The domain of the page behind `site`; nothing without a site, or when a
// step fails or gives no document.
ZORVOSEARCHINSTALLER_EXPORT std::optional<std::u16string> PageDomainOf(Platform::IUnknown* site);

// The domains of the list `text`: split at ";", blanks around each trimmed,
// empty ones dropped.
ZORVOSEARCHINSTALLER_EXPORT std::vector<std::u16string> SplitDomainList(const std::u16string& text);

// Whether `domain` is not empty and on the list of the machine hive
// (compared without regard to ASCII letter case).
ZORVOSEARCHINSTALLER_EXPORT bool IsAllowedDomain(const std::u16string& domain);

// Whether the page behind `site` may use the object.
ZORVOSEARCHINSTALLER_EXPORT bool IsAllowedSite(Platform::IUnknown* site);

} // namespace ZorvoSearchInstaller
