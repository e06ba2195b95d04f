// The administration server as COM clients meet it, from a program that
// does not link it: registered into a private machine hive, the root
// created by its ProgID (the class registry loads the module by the path
// the hive names), unloaded once its objects are gone and loaded again.

#include <KytoAdmin/KytoAdminIds.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskBase/VorskMessages.h>

#include <Platform/ComMemory.h>
#include <Platform/ComString.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Platform;

bool ModuleLoaded()
{
    void* handle = dlopen(KYTO_ADMIN_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// Calls an entry point of the loaded module through a handle of its own.
HRESULT CallLoadedModule(const char* name)
{
    void* handle = dlopen(KYTO_ADMIN_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return E_FAIL;
    const auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
    const HRESULT result = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    return result;
}

// Calls an entry point in a child process, leaving this one without the
// module; the child's result code is its exit status.
HRESULT CallModuleInChild(const char* name, const char* clsid = nullptr)
{
    const pid_t child = fork();
    if (child == 0) {
        void* handle = dlopen(KYTO_ADMIN_MODULE, RTLD_NOW | RTLD_LOCAL);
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

std::u16string Text(const RegistryHive& hive, const std::u16string& key, const std::u16string& name = u"")
{
    RegistryValue value;
    std::u16string text;
    if (!hive.GetValue(key, name, value) || !value.AsText(text))
        return u"(missing)";
    return text;
}

class AdminServer : public testing::Test {
protected:
    void SetUp() override { setenv("KYTO_REGISTRY_DIR", m_Registry.Path().c_str(), 1); }
    void TearDown() override { unsetenv("KYTO_REGISTRY_DIR"); }

    RegistryHive Hive() const
    {
        RegistryHive hive;
        bool trusted = false;
        EXPECT_EQ(RegistryStore::Read(RegistryStore::MachineHivePath(), hive, &trusted), 0);
        EXPECT_TRUE(trusted);
        return hive;
    }

    Vorsk::Testing::ScratchDirectory m_Registry;
};

const std::u16string CLASSES = u"SOFTWARE\\Classes\\";

TEST_F(AdminServer, RegistrationWritesTheRootsKeys)
{
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    const RegistryHive hive = Hive();
    const std::u16string clsid = GuidToString(KytoAdmin::Admin::uuid);
    EXPECT_EQ(Text(hive, CLASSES + u"KytoAdmin.Admin.3.0"), u"Kyto Admin Class");
    EXPECT_EQ(Text(hive, CLASSES + u"KytoAdmin.Admin.3.0\\CLSID"), clsid);
    // No version-independent name.
    EXPECT_FALSE(hive.KeyExists(CLASSES + u"KytoAdmin.Admin"));
    EXPECT_EQ(hive.SubKeys(u"SOFTWARE\\Classes"), (std::vector<std::u16string>{u"CLSID", u"KytoAdmin.Admin.3.0"}));

    const std::u16string key = CLASSES + u"CLSID\\" + clsid;
    EXPECT_EQ(Text(hive, key), u"Kyto Admin Class");
    EXPECT_EQ(Text(hive, key + u"\\ProgID"), u"KytoAdmin.Admin.3.0");
    EXPECT_FALSE(hive.KeyExists(key + u"\\VersionIndependentProgID"));
    EXPECT_TRUE(hive.KeyExists(key + u"\\Programmable"));
    EXPECT_EQ(Text(hive, key + u"\\TypeLib"), GuidToString(KytoAdmin::LIBID_KytoAdmin));
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(KYTO_ADMIN_MODULE, resolved), nullptr);
    EXPECT_EQ(Text(hive, key + u"\\InprocServer32"), WidenUtf8(resolved));
    EXPECT_EQ(Text(hive, key + u"\\InprocServer32", u"ThreadingModel"), u"Free");

    ASSERT_EQ(CallModuleInChild("DllUnregisterServer"), S_OK);
    const RegistryHive after = Hive();
    EXPECT_FALSE(after.KeyExists(CLASSES + u"KytoAdmin.Admin.3.0"));
    EXPECT_FALSE(after.KeyExists(key));
    EXPECT_TRUE(after.KeyExists(CLASSES + u"CLSID"));
    CLSID found{};
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(u"KytoAdmin.Admin.3.0", &found), CO_E_CLASSSTRING);
}

TEST_F(AdminServer, OnlyTheRootHasAClassObject)
{
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(KytoAdmin::Admin::uuid)).c_str()), S_OK);
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(KytoAdmin::IID_IAdmin)).c_str()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(KytoAdmin::LIBID_KytoAdmin)).c_str()),
              CLASS_E_CLASSNOTAVAILABLE);
}

// An IAdmin by ProgID; null on failure.
IDispatch* CreateRoot()
{
    CLSID clsid{};
    if (VorskCOM::CLSIDFromProgID(u"KytoAdmin.Admin.3.0", &clsid) != S_OK)
        return nullptr;
    IDispatch* admin = nullptr;
    if (VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, KytoAdmin::IID_IAdmin,
                                   reinterpret_cast<void**>(&admin)) != S_OK)
        return nullptr;
    return admin;
}

TEST_F(AdminServer, TheRootIsMadeByProgIdAndTheModuleUnloadsAndReloads)
{
    if (ModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process loaded the module";
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    const std::int32_t catalogues = Vorsk::VorskMessagesInit::Count();
    // The registrars alive while the module is loaded (its own and those
    // of the libraries it brings, some of which stay loaded after it).
    std::int32_t loaded = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(ModuleLoaded());
        IDispatch* first = CreateRoot();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(ModuleLoaded());
        // The module's catalogue is registered while it is loaded, again
        // after a reload.
        EXPECT_GT(Vorsk::VorskMessagesInit::Count(), catalogues);
        if (round == 0)
            loaded = Vorsk::VorskMessagesInit::Count();
        EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), loaded);
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("KYTOADMIN", 8), u"The object is invalid.");
        // Its errors name the ProgID even without the hive.
        char16_t* progId = nullptr;
        ASSERT_EQ(VorskCOM::ProgIDFromCLSID(KytoAdmin::Admin::uuid, &progId), S_OK);
        EXPECT_EQ(std::u16string(progId), u"KytoAdmin.Admin.3.0");
        CoTaskMemFree(progId);

        IDispatch* second = CreateRoot();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_FALSE);
        first->Release();
        // Not while an object lives.
        VorskCOM::CoFreeUnusedLibraries();
        EXPECT_TRUE(ModuleLoaded());
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_FALSE);
        second->Release();
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_OK);
        VorskCOM::CoFreeUnusedLibraries();
        EXPECT_FALSE(ModuleLoaded());
        // Its own registrar went with it.
        EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), loaded - 1);
    }
}

} // namespace
