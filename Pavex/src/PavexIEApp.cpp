#include <Pavex/PavexFormat.h>
#include <Pavex/PavexIEApp.h>
#include <Pavex/PavexSystemInformation.h>
#include <Pavex/PavexVersionInfo.h>

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

namespace Pavex {

const char* const CATID_InfoBand = "{00021493-0000-0000-C000-000000000046}";
const char* const CATID_CommBand = "{00021494-0000-0000-C000-000000000046}";
const char* const CATID_DeskBand = "{00021492-0000-0000-C000-000000000046}";
const char* const CLSID_BrowserBandHost = "{4D5C8C2A-D075-11D0-B416-00C04FB90376}";
const char* const BROWSER_LIBRARY_NAME = "SHDOCVW.DLL";

namespace IEAppDetail {

const char* const TOOLBAR_KEY = "\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";
const char* const EXPLORER_BARS_KEY = "\\SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars";

std::mutex g_LibraryLock;
std::string g_LibraryPath;

bool FileExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const char* CategoryOf(TBrowserBarKind kind)
{
    switch (kind) {
    case TBrowserBarKind::bbkInfoBand:
        return CATID_InfoBand;
    case TBrowserBarKind::bbkCommBand:
        return CATID_CommBand;
    case TBrowserBarKind::bbkDeskBand:
        return CATID_DeskBand;
    case TBrowserBarKind::bbkToolbar:
        break;
    }
    return nullptr;
}

// Opens or creates the key (from the root: no key is open) as the
// registry's current key; any failure is the bar's open error naming the
// root and the key.
void OpenOrCreate(TPavexRegistry& registry, const std::string& key)
{
    registry.CloseKey();
    try {
        registry.OpenKey(key, true);
    } catch (const EPavexException&) {
        throw EIERegKeyOpenFailed(registry.RootKey(), key);
    }
}

// Deletes the key when it exists; a failure is the bar's delete error.
void DeleteIfExists(TPavexRegistry& registry, const std::string& key)
{
    try {
        registry.CloseKey();
        if (registry.KeyExists(key))
            registry.DeleteKey(key);
        else
            return;
    } catch (const EPavexException&) {
        throw EIERegKeyDeleteFailed(registry.RootKey(), key);
    }
    if (registry.KeyExists(key))
        throw EIERegKeyDeleteFailed(registry.RootKey(), key);
}

} // namespace IEAppDetail

EIERegKeyError::EIERegKeyError(HKEY rootKey, const std::string& keyName)
    : EPavexException(Format("Error related to key %s in root key %s.", keyName.c_str(), RootKeyName(rootKey).c_str())),
      m_RootKey(rootKey), m_KeyName(keyName)
{
}

EIERegKeyError::~EIERegKeyError() = default;

const char* EIERegKeyError::ClassName() const noexcept
{
    return "EIERegKeyError";
}

EIERegKeyOpenFailed::~EIERegKeyOpenFailed() = default;

const char* EIERegKeyOpenFailed::ClassName() const noexcept
{
    return "EIERegKeyOpenFailed";
}

EIERegKeyDeleteFailed::~EIERegKeyDeleteFailed() = default;

const char* EIERegKeyDeleteFailed::ClassName() const noexcept
{
    return "EIERegKeyDeleteFailed";
}

std::string BrowserLibraryPath()
{
    {
        std::lock_guard<std::mutex> guard(IEAppDetail::g_LibraryLock);
        if (!IEAppDetail::g_LibraryPath.empty())
            return IEAppDetail::g_LibraryPath;
    }
    if (const char* configured = std::getenv("KYTO_BROWSER_LIBRARY"); configured != nullptr && *configured != '\0')
        return configured;
    return GetSystemDirectory() + BROWSER_LIBRARY_NAME;
}

void SetBrowserLibraryPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(IEAppDetail::g_LibraryLock);
    IEAppDetail::g_LibraryPath = path;
}

bool IsBrowser5OrLater()
{
    const std::string library = BrowserLibraryPath();
    return !library.empty() && FileVersionMS(library) > 0x4FFFF;
}

void RegisterBrowserBar(TBrowserBarKind kind, const std::string& classId, const std::string& caption,
                        const std::string& target, std::int32_t width, std::int32_t height)
{
    using namespace IEAppDetail;
    TPavexRegistry registry(HKEY_CLASSES_ROOT, KEY_READ | KEY_WRITE);
    if (FileExists(target)) {
        const std::string key = "CLSID\\" + classId;
        OpenOrCreate(registry, key);
        registry.WriteString("", caption);
        registry.CloseKey();
        OpenOrCreate(registry, key + "\\InProcServer32");
        registry.WriteString("", target);
        registry.WriteString("ThreadingModel", "Apartment");
        registry.CloseKey();
        OpenOrCreate(registry, key + "\\LocalServer32");
        registry.WriteString("", target);
        registry.CloseKey();
    } else {
        const std::string key = "\\CLSID\\" + classId;
        OpenOrCreate(registry, key);
        registry.WriteString("", caption);
        registry.CloseKey();
        OpenOrCreate(registry, key + "\\Instance");
        registry.WriteString("CLSID", CLSID_BrowserBandHost);
        registry.CloseKey();
        OpenOrCreate(registry, key + "\\InProcServer32");
        std::string library = GetSystemDirectory();
        if (!library.empty() && library.back() != '/' && library.back() != '\\')
            library += '/';
        registry.WriteString("", library + BROWSER_LIBRARY_NAME);
        registry.WriteString("ThreadingModel", "Apartment");
        registry.CloseKey();
        OpenOrCreate(registry, key + "\\Instance\\InitPropertyBag");
        registry.WriteString("Url", target);
        registry.CloseKey();
    }
    registry.CloseKey();

    if (const char* category = CategoryOf(kind)) {
        const std::string key = "\\CLSID\\" + classId + "\\Implemented Categories\\" + category;
        OpenOrCreate(registry, key);
        registry.CloseKey();
        // The browser's cached list of the category's members.
        try {
            registry.DeleteKey(std::string("\\Component Categories\\") + category + "\\Enum");
        } catch (const EPavexException&) {
        }
    } else {
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        bool opened = false;
        try {
            registry.OpenKey(TOOLBAR_KEY, true);
            opened = true;
        } catch (const EPavexException&) {
        }
        if (opened) {
            const std::uint8_t zero = 0;
            registry.WriteValue(classId, &zero, TRegistryValueType::rtBinary, 1);
            registry.CloseKey();
        }
    }

    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::string barKey = std::string(EXPLORER_BARS_KEY) + "\\" + classId;
    OpenOrCreate(registry, barKey);
    std::uint8_t size[8];
    for (int i = 0; i < 4; ++i) {
        size[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
        size[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
    }
    registry.WriteValue("BarSize", size, TRegistryValueType::rtBinary, sizeof size);
    registry.CloseKey();
}

void UnregisterBrowserBar(const std::string& classId)
{
    using namespace IEAppDetail;
    TPavexRegistry registry(HKEY_CLASSES_ROOT, KEY_ALL_ACCESS);
    const std::string key = "\\CLSID\\" + classId;
    for (const std::string& sub :
         {key + "\\Instance\\InitPropertyBag", key + "\\Instance",
          key + "\\Implemented Categories\\" + CATID_InfoBand, key + "\\Implemented Categories\\" + CATID_CommBand,
          key + "\\Implemented Categories\\" + CATID_DeskBand, key + "\\Implemented Categories",
          key + "\\InProcServer32", key + "\\LocalServer32", key})
        DeleteIfExists(registry, sub);

    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    bool opened = false;
    try {
        opened = registry.TryOpenKey(TOOLBAR_KEY);
    } catch (const EPavexException&) {
    }
    if (opened) {
        registry.DeleteValue(classId);
        registry.CloseKey();
    }
    DeleteIfExists(registry, std::string(EXPLORER_BARS_KEY) + "\\" + classId);
}

} // namespace Pavex
