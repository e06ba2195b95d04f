#include <VorskCOM/VorskCOMIds.h>
#include <VorskCOM/VorskCOMModule.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace Platform;

TEST(COMModule, RegisteredButNotCreatableClassesAreNotServed)
{
    for (const CLSID* clsid : {&VorskCOM::VorskBinaryStream::uuid, &VorskCOM::VorskLogCallInterface::uuid,
                               &VorskCOM::VorskProgressCall::uuid, &VorskCOM::VorskMutex::uuid,
                               &VorskCOM::VorskIFilterWrapper::uuid}) {
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&object)),
                  CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(DllGetClassObject(VorskCOM::VorskMessages::uuid, IID_IClassFactory, nullptr), E_POINTER);
    for (const CLSID* clsid : {&VorskCOM::VorskMessages::uuid, &VorskCOM::VorskBinaryData::uuid,
                               &VorskCOM::VorskFileSystem::uuid}) {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IDispatch* object = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
        object->Release();
        factory->Release();
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(COMModule, RegistrationWritesEveryClass)
{
    char name[] = "/tmp/kyto-vorskcom-registry-XXXXXX";
    const std::string folder = mkdtemp(name);
    setenv("KYTO_REGISTRY_DIR", folder.c_str(), 1);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    RegistryHive hive;
    ASSERT_EQ(RegistryStore::Read(RegistryStore::MachineHivePath(), hive), 0);
    const std::u16string classes = u"SOFTWARE\\Classes\\";
    RegistryValue value;
    std::u16string text;
    for (const char16_t* progId : {u"VorskCOM.VorskBinaryStream", u"VorskCOM.VorskLogCall",
                                   u"VorskCOM.VorskProgressCall", u"VorskCOM.VorskMessages",
                                   u"VorskCOM.VorskFileSystem", u"VorskCOM.VorskBinaryData"}) {
        EXPECT_TRUE(hive.GetValue(classes + progId + u"\\CurVer", u"", value)) << Platform::NarrowToUtf8(progId);
    }
    ASSERT_TRUE(hive.GetValue(classes + u"VorskCOM.VorskFileSystem.1.70\\CLSID", u"", value));
    value.AsText(text);
    EXPECT_EQ(text, GuidToString(VorskCOM::VorskFileSystem::uuid));
    EXPECT_FALSE(hive.KeyExists(classes + u"VorskCOM.VorskMutex"));
    const std::u16string mutexKey = classes + u"CLSID\\" + GuidToString(VorskCOM::VorskMutex::uuid);
    ASSERT_TRUE(hive.GetValue(mutexKey + u"\\ProgID", u"", value));
    value.AsText(text);
    EXPECT_EQ(text, u"VorskCOM.VorskMutex.1.70");
    ASSERT_TRUE(hive.GetValue(mutexKey + u"\\InprocServer32", u"", value));
    value.AsText(text);
    EXPECT_TRUE(text.ends_with(u"libVorskCOM.so")) << Platform::NarrowToUtf8(text);
    EXPECT_EQ(hive.SubKeys(classes + u"CLSID").size(), 7u);
    ASSERT_TRUE(hive.GetValue(classes + u"CLSID\\" + GuidToString(VorskCOM::VorskFileSystem::uuid) +
                                  u"\\InprocServer32",
                              u"ThreadingModel", value));
    value.AsText(text);
    EXPECT_EQ(text, u"Both");

    CLSID clsid;
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(u"VorskCOM.VorskBinaryData", &clsid), S_OK);
    EXPECT_TRUE(clsid == VorskCOM::VorskBinaryData::uuid);

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    ASSERT_EQ(RegistryStore::Read(RegistryStore::MachineHivePath(), hive), 0);
    EXPECT_TRUE(hive.KeyExists(classes + u"CLSID"));
    EXPECT_TRUE(hive.SubKeys(classes + u"CLSID").empty());
    EXPECT_TRUE(hive.SubKeys(u"SOFTWARE\\Classes").size() == 1u);
    unsetenv("KYTO_REGISTRY_DIR");
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
