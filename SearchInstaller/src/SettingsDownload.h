#pragma once
// The download of the intranet settings file, through libcurl: the agent
// name "ZorvoSearchInstaller", the proxies of the environment (http_proxy,
// https_proxy, no_proxy), reads of at most DOWNLOAD_PIECE_BYTES. Only http
// and https addresses are fetched, redirects included; an answer with an
// error status, or one larger than MAX_SETTINGS_BYTES, is no file.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <string>

namespace ZorvoSearchInstaller {

// Whether `address` names an http or https resource (the scheme in any
// letter case, then "://" and a host).
ZORVOSEARCHINSTALLER_EXPORT bool IsWebAddress(const std::u16string& address);

// The bytes of the file at `address`; empty when the address is refused,
// the session or the address cannot be opened, a read fails (what was read
// is dropped), the answer is an error or too large.
ZORVOSEARCHINSTALLER_EXPORT std::string DownloadText(const std::u16string& address);

} // namespace ZorvoSearchInstaller
