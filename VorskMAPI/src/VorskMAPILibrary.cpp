#include "VorskMAPILibrary.h"

#include <VorskMAPI/VorskMAPIExceptions.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace VorskMAPI::Detail {

namespace {

constexpr const char* DEFAULT_MAPI_LIBRARY = "libPlatformMAPI.so";

struct MAPIBinding {
    std::mutex lock;
    std::atomic<const MAPIFunctions*> bound{nullptr};
    MAPIFunctions functions{};
};

MAPIBinding& Binding()
{
    static MAPIBinding binding;
    return binding;
}

template <class Function>
bool LookUp(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

std::string MAPILibraryPath()
{
    const char* path = std::getenv("KYTO_MAPI_LIBRARY");
    return path != nullptr && *path != '\0' ? path : DEFAULT_MAPI_LIBRARY;
}

void CheckMAPIInstalled()
{
    void* library = dlopen(MAPILibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw MAPICOMException(Platform::E_FAIL);
    const bool found = dlsym(library, "MAPIInitialize") != nullptr;
    dlclose(library);
    if (!found)
        throw MAPICOMException(Platform::E_FAIL);
}

const MAPIFunctions& MAPI()
{
    MAPIBinding& binding = Binding();
    if (const MAPIFunctions* bound = binding.bound.load(std::memory_order_acquire))
        return *bound;
    std::lock_guard<std::mutex> guard(binding.lock);
    if (const MAPIFunctions* bound = binding.bound.load(std::memory_order_acquire))
        return *bound;
    void* library = dlopen(MAPILibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw MAPICOMException(Platform::E_FAIL);
    MAPIFunctions& functions = binding.functions;
    const bool complete = LookUp(library, "MAPILogonEx", functions.LogonEx) &&
                          LookUp(library, "MAPIFreeBuffer", functions.FreeBuffer) &&
                          LookUp(library, "MAPIAdminProfiles", functions.AdminProfiles) &&
                          LookUp(library, "MAPIInitialize", functions.Initialize) &&
                          LookUp(library, "MAPIUninitialize", functions.Uninitialize) &&
                          LookUp(library, "HrQueryAllRows", functions.QueryAllRows) &&
                          LookUp(library, "FreeProws", functions.FreeRows) &&
                          LookUp(library, "WrapCompressedRTFStream", functions.WrapCompressedRTFStream);
    if (!complete) {
        dlclose(library);
        throw MAPICOMException(Platform::E_FAIL);
    }
    // The library stays loaded for the process's life: its functions are kept.
    binding.bound.store(&functions, std::memory_order_release);
    return functions;
}

void FreeMAPIBuffer(void* buffer) noexcept
{
    if (buffer != nullptr)
        MAPI().FreeBuffer(buffer);
}

void FreeMAPIRows(Platform::SRowSet* rows) noexcept
{
    if (rows != nullptr)
        MAPI().FreeRows(rows);
}

} // namespace VorskMAPI::Detail
