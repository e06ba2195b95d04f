#pragma once
// The class registry: COM classes by class id and by ProgID.
//
// Classes are found in two places, in this order:
// 1. Static registrations of loaded libraries (ClassRegistrar objects):
//    the class's ids and its class-object function, in this process only.
// 2. The machine hive of the registry store, as DllRegisterServer writes
//    it under SOFTWARE\Classes: "<ProgID>\CLSID", "<ProgID>\CurVer" for a
//    version-independent name, "CLSID\{id}\ProgID" and
//    "CLSID\{id}\InprocServer32" (the module's absolute path).
//
// A class found only in the hive is served by loading its module with
// dlopen and calling its DllGetClassObject. Only a hive file and a module
// file that belong to root or the calling user, with folders and files
// writable by nobody else (Platform::RegistryStore::IsTrustedPath), and a
// module named by an absolute path, are used; any other case answers
// REGDB_E_CLASSNOTREG. ProgIDs compare without regard to letter case.
// Every function is safe from any thread.

#include <Platform/ComInterfaces.h>

#include <cstdint>
#include <span>
#include <string>

namespace VorskCOM {

using GetClassObjectFunction = Platform::HRESULT (*)(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);

// Class contexts (only in-process servers exist).
inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr std::uint32_t CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr std::uint32_t CLSCTX_ALL = 0x17;

// What a class registers: its ids, names and threading model ("Free",
// "Both", "Apartment"). Null names are not registered.
struct ClassRegistrationData {
    const Platform::CLSID* clsid;
    const char16_t* progId;                   // versioned
    const char16_t* versionIndependentProgId; // with CurVer naming progId
    const char16_t* description;
    const char16_t* threadingModel;
    // Whether the ProgIDs get keys of their own under SOFTWARE\Classes (the
    // class key names them either way).
    bool progIdKeys = true;
    // Optional keys of the class: its application id (value "AppID" of the
    // class key, and the key "AppID\{id}" holding the description), the key
    // "Programmable", the type library id (subkey "TypeLib"), and a
    // description of the versioned ProgID's own (the class's when null).
    const Platform::GUID* appId = nullptr;
    bool programmable = false;
    const Platform::GUID* typeLibId = nullptr;
    const char16_t* progIdDescription = nullptr;
};

// Registers a class of the library it lives in while that library is
// loaded (a static object of the library). `getClassObject` serves it.
class ClassRegistrar {
public:
    ClassRegistrar(const ClassRegistrationData& data, GetClassObjectFunction getClassObject);
    ~ClassRegistrar();

    ClassRegistrar(const ClassRegistrar&) = delete;
    ClassRegistrar& operator=(const ClassRegistrar&) = delete;

private:
    Platform::CLSID m_Clsid;
};

// CO_E_CLASSSTRING for a name no registration knows.
Platform::HRESULT CLSIDFromProgID(const char16_t* progId, Platform::CLSID* clsid) noexcept;
// The versioned ProgID, allocated with CoTaskMemAlloc; REGDB_E_CLASSNOTREG
// when the class has none.
Platform::HRESULT ProgIDFromCLSID(Platform::REFCLSID clsid, char16_t** progId) noexcept;
// `serverInfo` is ignored; contexts without CLSCTX_INPROC_SERVER answer
// REGDB_E_CLASSNOTREG.
Platform::HRESULT CoGetClassObject(Platform::REFCLSID clsid, std::uint32_t context, void* serverInfo,
                                   Platform::REFIID iid, void** object) noexcept;
Platform::HRESULT CoCreateInstance(Platform::REFCLSID clsid, Platform::IUnknown* outer, std::uint32_t context,
                                   Platform::REFIID iid, void** object) noexcept;
// Unloads the loaded modules whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries() noexcept;

// The absolute path of the loaded file (library or program) holding `address`.
std::string ModulePathOf(const void* address);

// Writes the keys of `classes` for the module at `modulePath` into the
// hive (the machine hive by default): under SOFTWARE\Classes the ProgID
// keys (description, CLSID, CurVer for the version-independent name),
// "CLSID\{id}" (rewritten whole: description, ProgID,
// VersionIndependentProgID, InprocServer32 with ThreadingModel, and the
// optional AppID, Programmable and TypeLib) and "AppID\{id}". S_OK or
// REGDB_E_WRITEREGDB.
Platform::HRESULT RegisterClasses(const std::string& modulePath, std::span<const ClassRegistrationData> classes,
                                  const std::string& hivePath = std::string());
// Removes those keys (never the CLSID or AppID root itself).
Platform::HRESULT UnregisterClasses(std::span<const ClassRegistrationData> classes,
                                    const std::string& hivePath = std::string());

} // namespace VorskCOM
