#include "ModuleRegistration.h"

#include <Platform/ComResultText.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <cstdio>
#include <dlfcn.h>

namespace VorskCOM::Script {

namespace ModuleRegistrationDetail {

using EntryPoint = Platform::HRESULT (*)();

struct ModuleCloser {
    void* handle;
    ~ModuleCloser()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
};

std::string CodeText(Platform::HRESULT code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return Platform::NarrowToUtf8(Platform::ComResultMessage(code)) + " (" + hex + ")";
}

} // namespace ModuleRegistrationDetail

bool RegisterModule(const std::string& path, Registration what, std::string& message)
{
    if (path.empty() || path[0] != '/') {
        message = "The module \"" + path + "\" is refused: a module is named by its absolute path.";
        return false;
    }
    if (!Platform::RegistryStore::IsTrustedPath(path)) {
        message = "The module \"" + path +
                  "\" is refused: it and its folder must belong to root or to you, and no one else may write "
                  "to them.";
        return false;
    }
    ModuleRegistrationDetail::ModuleCloser module{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (module.handle == nullptr) {
        const char* reason = dlerror();
        message = "The module \"" + path + "\" cannot be loaded: " + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
    const char* name = what == Registration::REGISTER ? "DllRegisterServer" : "DllUnregisterServer";
    const auto entry = reinterpret_cast<ModuleRegistrationDetail::EntryPoint>(dlsym(module.handle, name));
    if (entry == nullptr) {
        message = "The module \"" + path + "\" has no " + name + ".";
        return false;
    }
    const Platform::HRESULT result = entry();
    if (result != Platform::S_OK) {
        message = std::string(name) + " of \"" + path + "\" failed: " + ModuleRegistrationDetail::CodeText(result);
        return false;
    }
    return true;
}

} // namespace VorskCOM::Script
