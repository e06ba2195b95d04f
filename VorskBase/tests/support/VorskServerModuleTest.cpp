/*
 * Gives each test its own machine hive and lets it question the module without changing whether
 * this process has it loaded. SetUp must have set the environment variable before a hive is read
 * or a child forked, since both take the folder from it. Calls in this process borrow a module
 * that is already there; CallModuleInChild loads it in a fork and brings the result back as an
 * exit status.
 */
#include "VorskServerModuleTest.h"

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>
#include <Platform/Utf8.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vorsk::Testing {

using namespace Platform;

void ServerModuleTest::SetUp()
{
    setenv("KYTO_REGISTRY_DIR", m_Registry.Path().c_str(), 1);
}

void ServerModuleTest::TearDown()
{
    unsetenv("KYTO_REGISTRY_DIR");
}

bool ServerModuleTest::ModuleLoaded() const
{
    // RTLD_NOLOAD gives a handle only when the module is already in the process. That handle adds
    // a reference, so without the dlclose below the question itself would keep the module loaded.
    void* handle = dlopen(m_Module, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

HRESULT ServerModuleTest::CallLoadedModule(const char* name) const
{
    void* handle = dlopen(m_Module, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return E_FAIL;
    // The cast fits only entry points without parameters that return an HRESULT. The handle stays
    // open during the call, so the module cannot be unloaded under it.
    const auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
    const HRESULT result = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    return result;
}

HRESULT ServerModuleTest::CallModuleInChild(const char* name, const char* clsid) const
{
    const pid_t child = fork();
    if (child == 0) {
        void* handle = dlopen(m_Module, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            _exit(2);
        HRESULT result = E_FAIL;
        if (clsid == nullptr) {
            const auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
            result = entry != nullptr ? entry() : E_FAIL;
        } else {
            using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
            const auto entry = reinterpret_cast<GetClassObject>(dlsym(handle, name));
            CLSID id{};
            GuidFromString(std::u16string_view(WidenUtf8(clsid)), id);
            void* object = nullptr;
            result = entry != nullptr ? entry(id, IID_IClassFactory, &object) : E_FAIL;
        }
        // _exit skips the exit handlers and static destructors copied from the parent. Success
        // codes other than S_OK, such as S_FALSE, leave as 1 and come back as E_FAIL, as does the
        // 2 of a failed load.
        _exit(result == S_OK ? 0 : result == CLASS_E_CLASSNOTAVAILABLE ? 3 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return E_UNEXPECTED;
    switch (WEXITSTATUS(status)) {
    case 0: return S_OK;
    case 3: return CLASS_E_CLASSNOTAVAILABLE;
    default: return E_FAIL;
    }
}

RegistryHive ServerModuleTest::Hive() const
{
    RegistryHive hive;
    bool trusted = false;
    EXPECT_EQ(RegistryStore::Read(RegistryStore::MachineHivePath(), hive, &trusted), 0);
    EXPECT_TRUE(trusted);
    return hive;
}

std::string ServerModuleTest::HiveText() const
{
    return ReadFile(RegistryStore::MachineHivePath());
}

std::u16string ServerModuleTest::Text(const RegistryHive& hive, const std::u16string& key, const std::u16string& name)
{
    RegistryValue value;
    std::u16string text;
    if (!hive.GetValue(key, name, value) || !value.AsText(text))
        return u"(missing)";
    return text;
}

} // namespace Vorsk::Testing
