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

#include "VorskServerModuleTest.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace Platform;

class AdminServer : public Vorsk::Testing::ServerModuleTest {
protected:
    AdminServer() : ServerModuleTest(KYTO_ADMIN_MODULE) {}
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
