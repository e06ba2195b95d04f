#pragma once
// Registration of a band object with the browser: the COM class of the
// band, its component category or its entry in the browser's toolbar list,
// and the bar's initial size, written where the browser reads them.
//
// No browser on this platform reads these entries; they are written and
// read in the registry store at the browser's key names so that the
// toolbar's install and uninstall flows are complete and checkable.
// HKEY_CLASSES_ROOT is the machine hive's "SOFTWARE\Classes".
//
// A band is a COM server file (an existing file: "InProcServer32" and
// "LocalServer32" name it) or a web page shown by the browser's own band
// host (an "Instance" that names the host's class and the page's address;
// "InProcServer32" names the browser library).

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexRegistry.h>

#include <cstdint>
#include <string>

namespace Pavex {

enum class TBrowserBarKind : std::uint8_t { bbkInfoBand, bbkCommBand, bbkDeskBand, bbkToolbar };

// The component categories of the three bar kinds, and the class of the
// browser's band host for web pages, in the registry form with braces.
PAVEX_EXPORT extern const char* const CATID_InfoBand;
PAVEX_EXPORT extern const char* const CATID_CommBand;
PAVEX_EXPORT extern const char* const CATID_DeskBand;
PAVEX_EXPORT extern const char* const CLSID_BrowserBandHost;
// The browser library's file name.
PAVEX_EXPORT extern const char* const BROWSER_LIBRARY_NAME; // "SHDOCVW.DLL"

// "Error related to key %s in root key %s." with the key and the root's name.
class PAVEX_EXPORT EIERegKeyError : public EPavexException {
public:
    EIERegKeyError(HKEY rootKey, const std::string& keyName);
    ~EIERegKeyError() override;
    const char* ClassName() const noexcept override;

    HKEY RootKey() const noexcept { return m_RootKey; }
    const std::string& KeyName() const noexcept { return m_KeyName; }

private:
    HKEY m_RootKey;
    std::string m_KeyName;
};

// Opening or creating a key failed.
class PAVEX_EXPORT EIERegKeyOpenFailed : public EIERegKeyError {
public:
    using EIERegKeyError::EIERegKeyError;
    ~EIERegKeyOpenFailed() override;
    const char* ClassName() const noexcept override;
};

// Deleting a key failed.
class PAVEX_EXPORT EIERegKeyDeleteFailed : public EIERegKeyError {
public:
    using EIERegKeyError::EIERegKeyError;
    ~EIERegKeyDeleteFailed() override;
    const char* ClassName() const noexcept override;
};

// The browser library whose version IsBrowser5OrLater reads: the path set
// by SetBrowserLibraryPath, else $KYTO_BROWSER_LIBRARY, else the system
// folder's BROWSER_LIBRARY_NAME.
PAVEX_EXPORT std::string BrowserLibraryPath();
// Sets the path for the rest of the process (empty: back to the default).
PAVEX_EXPORT void SetBrowserLibraryPath(const std::string& path);
// Whether the browser library's version (its version block) is 5 or later:
// FileVersionMS above $4FFFF. False for a file without a block.
PAVEX_EXPORT bool IsBrowser5OrLater();

// Writes the entries of a band: `classId` in the registry form with braces,
// `target` a COM server file or a web address; `width` and `height` the
// bar's size. Raises EIERegKeyOpenFailed naming the root and the key that
// could not be opened or created; entries written before stay.
PAVEX_EXPORT void RegisterBrowserBar(TBrowserBarKind kind, const std::string& classId, const std::string& caption,
                                     const std::string& target, std::int32_t width, std::int32_t height);
// Removes every entry RegisterBrowserBar may have written for the class;
// an id never registered changes nothing. Raises EIERegKeyDeleteFailed
// naming the root and the key that could not be deleted.
PAVEX_EXPORT void UnregisterBrowserBar(const std::string& classId);

} // namespace Pavex
