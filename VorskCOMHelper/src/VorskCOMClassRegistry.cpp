#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskBase/VorskString.h>

#include <Platform/ComMemory.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <climits>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace VorskCOM {

namespace ClassRegistryDetail {

constexpr char16_t CLASSES_KEY[] = u"SOFTWARE\\Classes";

struct StaticClass {
    std::u16string progId;
    std::u16string versionIndependentProgId;
    GetClassObjectFunction getClassObject;
};

using DllCanUnloadNowFunction = Platform::HRESULT (*)();

struct LoadedModule {
    void* handle;
    DllCanUnloadNowFunction canUnloadNow;
};

// The static registrations and the loaded modules of the process.
struct ClassTable {
    std::shared_mutex mutex;
    std::map<Platform::CLSID, StaticClass, Platform::GuidLess> classes;
    std::map<std::u16string, Platform::CLSID> progIds; // by lower-case name
    std::mutex modulesMutex;
    std::map<std::string, LoadedModule> modules;
};

ClassTable& Table()
{
    // Never destroyed: libraries unregister from their static destructors.
    static ClassTable* const table = new ClassTable;
    return *table;
}

std::u16string ClsidKey(const Platform::CLSID& clsid)
{
    return std::u16string(CLASSES_KEY) + u"\\CLSID\\" + Platform::GuidToString(clsid);
}

std::u16string AppIdKey(const Platform::GUID& appId)
{
    return std::u16string(CLASSES_KEY) + u"\\AppID\\" + Platform::GuidToString(appId);
}

// The machine hive when it is trusted; false otherwise.
bool ReadTrustedHive(Platform::RegistryHive& hive)
{
    bool trusted = false;
    return Platform::RegistryStore::Read(Platform::RegistryStore::MachineHivePath(), hive, &trusted) == 0 && trusted;
}

bool DefaultText(const Platform::RegistryHive& hive, const std::u16string& key, std::u16string& text)
{
    Platform::RegistryValue value;
    return hive.GetValue(key, u"", value) && value.AsText(text) && !text.empty();
}

bool HiveClsidOfProgId(const Platform::RegistryHive& hive, const std::u16string& progId, Platform::CLSID& clsid,
                       int depth = 0)
{
    const std::u16string key = std::u16string(CLASSES_KEY) + u"\\" + progId;
    std::u16string text;
    if (DefaultText(hive, key + u"\\CLSID", text))
        return Platform::GuidFromString(std::u16string_view(text), clsid);
    if (depth == 0 && DefaultText(hive, key + u"\\CurVer", text))
        return HiveClsidOfProgId(hive, text, clsid, 1);
    return false;
}

Platform::HRESULT LoadModuleClassObject(const std::string& path, Platform::REFCLSID clsid, Platform::REFIID iid,
                                        void** object)
{
    ClassTable& table = Table();
    GetClassObjectFunction getClassObject = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.modulesMutex);
        auto found = table.modules.find(path);
        void* handle = found != table.modules.end() ? found->second.handle : nullptr;
        if (handle == nullptr) {
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return Platform::CO_E_ERRORINDLL;
            table.modules[path] = {handle,
                                   reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"))};
        }
        getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    }
    if (getClassObject == nullptr)
        return Platform::CO_E_ERRORINDLL;
    return getClassObject(clsid, iid, object);
}

Platform::HRESULT WriteHive(const std::string& hivePath, const std::function<void(Platform::RegistryHive&)>& change)
{
    const std::string path = hivePath.empty() ? Platform::RegistryStore::MachineHivePath() : hivePath;
    try {
        const int result = Platform::RegistryStore::Update(path, [&](Platform::RegistryHive& hive) {
            change(hive);
            return true;
        });
        return result == 0 ? Platform::S_OK : Platform::REGDB_E_WRITEREGDB;
    } catch (...) {
        return Platform::REGDB_E_WRITEREGDB;
    }
}

} // namespace ClassRegistryDetail

ClassRegistrar::ClassRegistrar(const ClassRegistrationData& data, GetClassObjectFunction getClassObject)
    : m_Clsid(*data.clsid)
{
    auto& table = ClassRegistryDetail::Table();
    std::unique_lock<std::shared_mutex> lock(table.mutex);
    ClassRegistryDetail::StaticClass entry{data.progId != nullptr ? data.progId : u"",
                                           data.versionIndependentProgId != nullptr ? data.versionIndependentProgId
                                                                                    : u"",
                                           getClassObject};
    for (const std::u16string* name : {&entry.progId, &entry.versionIndependentProgId})
        if (!name->empty())
            table.progIds[Vorsk::ToLower(*name)] = m_Clsid;
    table.classes[m_Clsid] = std::move(entry);
}

ClassRegistrar::~ClassRegistrar()
{
    auto& table = ClassRegistryDetail::Table();
    std::unique_lock<std::shared_mutex> lock(table.mutex);
    for (auto it = table.progIds.begin(); it != table.progIds.end();) {
        if (it->second == m_Clsid)
            it = table.progIds.erase(it);
        else
            ++it;
    }
    table.classes.erase(m_Clsid);
}

Platform::HRESULT CLSIDFromProgID(const char16_t* progId, Platform::CLSID* clsid) noexcept
{
    if (progId == nullptr || clsid == nullptr)
        return Platform::E_INVALIDARG;
    try {
        const std::u16string name(progId);
        {
            auto& table = ClassRegistryDetail::Table();
            std::shared_lock<std::shared_mutex> lock(table.mutex);
            const auto found = table.progIds.find(Vorsk::ToLower(name));
            if (found != table.progIds.end()) {
                *clsid = found->second;
                return Platform::S_OK;
            }
        }
        Platform::RegistryHive hive;
        if (!name.empty() && ClassRegistryDetail::ReadTrustedHive(hive) &&
            ClassRegistryDetail::HiveClsidOfProgId(hive, name, *clsid))
            return Platform::S_OK;
        return Platform::CO_E_CLASSSTRING;
    } catch (...) {
        return Platform::E_OUTOFMEMORY;
    }
}

Platform::HRESULT ProgIDFromCLSID(Platform::REFCLSID clsid, char16_t** progId) noexcept
{
    if (progId == nullptr)
        return Platform::E_INVALIDARG;
    *progId = nullptr;
    try {
        std::u16string name;
        {
            auto& table = ClassRegistryDetail::Table();
            std::shared_lock<std::shared_mutex> lock(table.mutex);
            const auto found = table.classes.find(clsid);
            if (found != table.classes.end())
                name = found->second.progId;
        }
        Platform::RegistryHive hive;
        if (name.empty() && ClassRegistryDetail::ReadTrustedHive(hive))
            ClassRegistryDetail::DefaultText(hive, ClassRegistryDetail::ClsidKey(clsid) + u"\\ProgID", name);
        if (name.empty())
            return Platform::REGDB_E_CLASSNOTREG;
        auto* copy = static_cast<char16_t*>(Platform::CoTaskMemAlloc((name.size() + 1) * sizeof(char16_t)));
        if (copy == nullptr)
            return Platform::E_OUTOFMEMORY;
        std::memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        *progId = copy;
        return Platform::S_OK;
    } catch (...) {
        return Platform::E_OUTOFMEMORY;
    }
}

Platform::HRESULT CoGetClassObject(Platform::REFCLSID clsid, std::uint32_t context, void*, Platform::REFIID iid,
                                   void** object) noexcept
{
    if (object == nullptr)
        return Platform::E_INVALIDARG;
    *object = nullptr;
    if ((context & CLSCTX_INPROC_SERVER) == 0)
        return Platform::REGDB_E_CLASSNOTREG;
    try {
        GetClassObjectFunction getClassObject = nullptr;
        {
            auto& table = ClassRegistryDetail::Table();
            std::shared_lock<std::shared_mutex> lock(table.mutex);
            const auto found = table.classes.find(clsid);
            if (found != table.classes.end())
                getClassObject = found->second.getClassObject;
        }
        if (getClassObject != nullptr)
            return getClassObject(clsid, iid, object);

        Platform::RegistryHive hive;
        std::u16string module;
        if (!ClassRegistryDetail::ReadTrustedHive(hive) ||
            !ClassRegistryDetail::DefaultText(hive, ClassRegistryDetail::ClsidKey(clsid) + u"\\InprocServer32",
                                              module))
            return Platform::REGDB_E_CLASSNOTREG;
        const std::string path = Platform::NarrowToUtf8(module);
        if (path.empty() || path[0] != '/' || !Platform::RegistryStore::IsTrustedPath(path))
            return Platform::REGDB_E_CLASSNOTREG;
        return ClassRegistryDetail::LoadModuleClassObject(path, clsid, iid, object);
    } catch (...) {
        return Platform::E_OUTOFMEMORY;
    }
}

Platform::HRESULT CoCreateInstance(Platform::REFCLSID clsid, Platform::IUnknown* outer, std::uint32_t context,
                                   Platform::REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return Platform::E_POINTER;
    *object = nullptr;
    Platform::IClassFactory* factory = nullptr;
    const Platform::HRESULT result =
        CoGetClassObject(clsid, context, nullptr, Platform::IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (Platform::FAILED(result))
        return result;
    const Platform::HRESULT created = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return created;
}

void CoFreeUnusedLibraries() noexcept
{
    auto& table = ClassRegistryDetail::Table();
    std::lock_guard<std::mutex> lock(table.modulesMutex);
    for (auto it = table.modules.begin(); it != table.modules.end();) {
        if (it->second.canUnloadNow != nullptr && it->second.canUnloadNow() == Platform::S_OK) {
            dlclose(it->second.handle);
            it = table.modules.erase(it);
        } else {
            ++it;
        }
    }
}

std::string ModulePathOf(const void* address)
{
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr)
        return info.dli_fname;
    return resolved;
}

Platform::HRESULT RegisterClasses(const std::string& modulePath, std::span<const ClassRegistrationData> classes,
                                  const std::string& hivePath)
{
    const std::u16string module = Platform::WidenUtf8(modulePath);
    return ClassRegistryDetail::WriteHive(hivePath, [&](Platform::RegistryHive& hive) {
        const std::u16string root = ClassRegistryDetail::CLASSES_KEY;
        for (const ClassRegistrationData& data : classes) {
            const std::u16string clsidText = Platform::GuidToString(*data.clsid);
            const std::u16string description = data.description != nullptr ? data.description : u"";
            auto text = [](std::u16string_view value) { return Platform::RegistryValue::Text(value); };
            if (data.progId != nullptr && data.progIdKeys) {
                hive.SetValue(root + u"\\" + data.progId, u"",
                              text(data.progIdDescription != nullptr ? data.progIdDescription : description));
                hive.SetValue(root + u"\\" + data.progId + u"\\CLSID", u"", text(clsidText));
            }
            if (data.versionIndependentProgId != nullptr && data.progIdKeys) {
                const std::u16string key = root + u"\\" + data.versionIndependentProgId;
                hive.SetValue(key, u"", text(description));
                hive.SetValue(key + u"\\CLSID", u"", text(clsidText));
                if (data.progId != nullptr)
                    hive.SetValue(key + u"\\CurVer", u"", text(data.progId));
            }
            const std::u16string key = ClassRegistryDetail::ClsidKey(*data.clsid);
            hive.DeleteKey(key);
            hive.SetValue(key, u"", text(description));
            if (data.progId != nullptr)
                hive.SetValue(key + u"\\ProgID", u"", text(data.progId));
            if (data.versionIndependentProgId != nullptr)
                hive.SetValue(key + u"\\VersionIndependentProgID", u"", text(data.versionIndependentProgId));
            hive.SetValue(key + u"\\InprocServer32", u"", text(module));
            if (data.threadingModel != nullptr)
                hive.SetValue(key + u"\\InprocServer32", u"ThreadingModel", text(data.threadingModel));
            if (data.appId != nullptr) {
                const std::u16string appIdText = Platform::GuidToString(*data.appId);
                hive.SetValue(key, u"AppID", text(appIdText));
                hive.SetValue(ClassRegistryDetail::AppIdKey(*data.appId), u"", text(description));
            }
            if (data.programmable)
                hive.CreateKey(key + u"\\Programmable");
            if (data.typeLibId != nullptr)
                hive.SetValue(key + u"\\TypeLib", u"", text(Platform::GuidToString(*data.typeLibId)));
        }
    });
}

Platform::HRESULT UnregisterClasses(std::span<const ClassRegistrationData> classes, const std::string& hivePath)
{
    return ClassRegistryDetail::WriteHive(hivePath, [&](Platform::RegistryHive& hive) {
        const std::u16string root = ClassRegistryDetail::CLASSES_KEY;
        for (const ClassRegistrationData& data : classes) {
            if (data.progId != nullptr && data.progIdKeys)
                hive.DeleteKey(root + u"\\" + data.progId);
            if (data.versionIndependentProgId != nullptr && data.progIdKeys)
                hive.DeleteKey(root + u"\\" + data.versionIndependentProgId);
            hive.DeleteKey(ClassRegistryDetail::ClsidKey(*data.clsid));
            if (data.appId != nullptr)
                hive.DeleteKey(ClassRegistryDetail::AppIdKey(*data.appId));
        }
    });
}

} // namespace VorskCOM
