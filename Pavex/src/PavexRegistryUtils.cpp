#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexRegistryUtils.h>

namespace Pavex {

namespace RegistryUtilsDetail {

const char* const FOLDERS_KEY = "Software\\Microsoft\\Windows\\CurrentVersion";

// The key's components, empty ones (doubled or leading "\") ignored.
std::size_t Depth(const std::string& path)
{
    std::size_t depth = 0;
    bool inComponent = false;
    for (const char c : path) {
        if (c == '\\') {
            inComponent = false;
        } else if (!inComponent) {
            inComponent = true;
            ++depth;
        }
    }
    return depth;
}

// Root-relative: the wrapper resolves a name with a leading "\" from the root.
std::string Absolute(const std::string& path)
{
    return !path.empty() && path[0] == '\\' ? path : "\\" + path;
}

std::string Parent(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace RegistryUtilsDetail

const char* GlobalFolderValueName(TGlobalFolder folder)
{
    switch (folder) {
    case TGlobalFolder::gfCommonFiles:
        return "CommonFilesDir";
    case TGlobalFolder::gfProgramFiles:
        return "ProgramFilesDir";
    case TGlobalFolder::gfWallPaper:
        return "WallPaperDir";
    }
    return "";
}

EGetGlobalFolderPathError::EGetGlobalFolderPathError(std::int32_t error)
    : EPavexWindowsError(error, WindowsErrorMessage("EGetGlobalFolderPathError", error))
{
}

EGetGlobalFolderPathError::~EGetGlobalFolderPathError() = default;

const char* EGetGlobalFolderPathError::ClassName() const noexcept
{
    return "EGetGlobalFolderPathError";
}

bool DeleteKeyUpTo(HKEY rootKey, const std::string& key, const std::string& subKey)
{
    using namespace RegistryUtilsDetail;
    PAVEX_PRE(!subKey.empty(), "ASubKey <> ''");
    PAVEX_PRE(StartsWith(subKey, key), "Begins(ASubKey, AKey)");
    PAVEX_PRE(!EndsWith(key, "\\"), "not Ends(AKey, '\\')");
    PAVEX_PRE(!EndsWith(subKey, "\\"), "not Ends(ASubKey, '\\')");
    // The same rules as refusals, for builds without contract checks.
    if (subKey.empty() || !StartsWith(subKey, key) || EndsWith(key, "\\") || EndsWith(subKey, "\\"))
        return false;
    // Nothing at or above the level of "SOFTWARE" is ever deleted.
    if (Depth(subKey) < 2)
        return false;

    TPavexRegistry registry(rootKey, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | Platform::KEY_DELETE);
    bool result = registry.DeleteKey(Absolute(subKey));
    if (subKey == key)
        return result;
    std::string path = Parent(subKey);
    while (!path.empty() && !SameText(path, key)) {
        if (Depth(path) < 2) {
            result = false;
            break;
        }
        const bool opened = registry.TryOpenKey(Absolute(path));
        result = result && opened;
        if (opened) {
            const bool hasSubKeys = registry.HasSubKeys();
            registry.CloseKey();
            if (hasSubKeys)
                break;
            result = registry.DeleteKey(Absolute(path)) && result;
        }
        path = Parent(path);
    }
    return result;
}

void GetGlobalFolderPath(TGlobalFolder folder, std::string& path)
{
    TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE);
    if (!registry.TryOpenKey(std::string("\\") + RegistryUtilsDetail::FOLDERS_KEY))
        throw EGetGlobalFolderPathError(5);
    path.clear();
    try {
        if (!registry.ReadString(GlobalFolderValueName(folder), path))
            path.clear();
    } catch (...) {
        registry.CloseKey();
        throw;
    }
    registry.CloseKey();
}

} // namespace Pavex
