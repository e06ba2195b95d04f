#include <Pavex/PavexComObjectSafety.h>
#include <Pavex/PavexContracts.h>
#include <Pavex/PavexRegistry.h>

#include <Platform/ComObjectSite.h>
#include <Platform/Utf8.h>

namespace Pavex {

namespace ComObjectSafetyDetail {

std::string GuidText(const Platform::GUID& guid)
{
    char16_t buffer[40] = {};
    Platform::StringFromGUID2(guid, buffer, 40);
    return Platform::NarrowToUtf8(buffer);
}

void SetCategory(TPavexRegistry* registry, const std::string& category, bool present)
{
    PAVEX_PRE(registry != nullptr, "Assigned(AReg)");
    PAVEX_PRE(!category.empty(), "ACategory <> ''");
    const std::string key = registry->KeyPath();
    if (present)
        registry->CreateKey(category);
    else
        registry->DeleteKey("\\" + key + "\\" + category);
    // Deleting may close the current key: keep it open.
    if (!registry->KeyOpen())
        registry->OpenKey("\\" + key, true);
}

} // namespace ComObjectSafetyDetail

void UpdateSafetyCategories(const Platform::CLSID& classId, TSafetyOptions options)
{
    using namespace ComObjectSafetyDetail;
    TPavexRegistry registry(HKEY_CLASSES_ROOT, KEY_ALL_ACCESS);
    const std::string key = "\\CLSID\\" + GuidText(classId) + "\\Implemented Categories";
    registry.OpenKey(key, true);
    SetCategory(&registry, GuidText(Platform::CATID_SafeForScripting), (options & soSafeForScripting) != 0);
    SetCategory(&registry, GuidText(Platform::CATID_SafeForInitializing), (options & soSafeForInitializing) != 0);
    const bool empty = !registry.HasSubKeys();
    registry.CloseKey();
    if (empty) {
        registry.DeleteKey(key);
        // The class key made by opening the categories stays only when it
        // holds something.
        const std::string classKey = "\\CLSID\\" + GuidText(classId);
        if (registry.TryOpenKey(classKey)) {
            TRegistryKeyInfo info;
            registry.GetKeyInfo(info);
            registry.CloseKey();
            if (info.NumSubKeys == 0 && info.NumValues == 0)
                registry.DeleteKey(classKey);
        }
    }
}

} // namespace Pavex
