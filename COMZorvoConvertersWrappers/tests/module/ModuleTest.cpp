// The library as a COM server, from a program that does not link it:
// registered into a private machine hive, its classes found by ProgID,
// the module loaded by the class registry, and unregistered again.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappersIds.h>
#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappersInterfaces.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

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
namespace Wrappers = COMZorvoConvertersWrappersNS;

// Registers the module into a scratch registry, checks the keys and name lookups that result, and
// shows that creating an object by name loads the module. Registration runs in a forked child, so
// the test process stays without the module until CoCreateInstance brings it in. The child
// inherits KYTO_REGISTRY_DIR from the fixture, and the parent then reads what it wrote from the
// same directory. Once objects exist, the module's own entry points are called in this process to
// follow its unload state.
bool ModuleLoaded()
{
    // RTLD_NOLOAD yields a handle only if the module is already present, but that handle still
    // counts as a reference and has to be closed.
    void* handle = dlopen(COM_ZORVO_WRAPPERS_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// Calls an entry point through a handle of its own. The module stays
// loaded afterwards (the dynamic loader pins it once other libraries bind
// to its symbols).
HRESULT CallModule(const char* name)
{
    void* handle = dlopen(COM_ZORVO_WRAPPERS_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return E_FAIL;
    const auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
    // The entry runs before dlclose because its code belongs to the module. A missing symbol gives
    // E_FAIL, while S_FALSE from DllCanUnloadNow passes through unchanged.
    const HRESULT result = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    return result;
}

// Calls an entry point in a child process, leaving this one without the module.
HRESULT CallModuleInChild(const char* name)
{
    // The child leaves through _exit, so it neither runs the exit handlers nor flushes the buffers
    // it copied from the test program. An exit status is too narrow for an HRESULT, so only
    // success or failure comes back.
    const pid_t child = fork();
    if (child == 0)
        _exit(CallModule(name) == S_OK ? 0 : 1);
    int status = 0;
    // A failed fork must be caught before waitpid, where -1 would mean any child.
    if (child < 0 || waitpid(child, &status, 0) != child)
        return E_FAIL;
    // A child killed by a signal counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? S_OK : E_FAIL;
}

std::u16string Text(const RegistryHive& hive, const std::u16string& key, const std::u16string& name = u"")
{
    RegistryValue value;
    std::u16string text;
    // A missing value and one that is not text both give this marker, so a comparison fails with a
    // readable message.
    if (!hive.GetValue(key, name, value) || !value.AsText(text))
        return u"(missing)";
    return text;
}

struct ClassKeys {
    const CLSID* clsid;
    const char16_t* progId;
    const char16_t* versionedDescription;
    const char16_t* description;
};

// The two descriptions are separate because those of DocumentInfo differ. The order matters as
// well: the AppID check expects the description of the last class.
const ClassKeys CLASSES[] = {
    {&Wrappers::PreConversion::uuid, u"KytoCustomConverter.PreConversion", u"Kyto PreConversion Class",
     u"Kyto PreConversion Class"},
    {&Wrappers::PostConversion::uuid, u"KytoCustomConverter.PostConversion", u"Kyto PostConversion Class",
     u"Kyto PostConversion Class"},
    {&Wrappers::DocumentInfo::uuid, u"KytoCustomConverter.DocumentInfo", u"Kyto ocumentInfo Class",
     u"Kyto DocumentInfo Class"},
};

class ConversionScriptServer : public testing::Test {
protected:
    void SetUp() override { setenv("KYTO_REGISTRY_DIR", m_Registry.Path().c_str(), 1); }
    void TearDown() override { unsetenv("KYTO_REGISTRY_DIR"); }

    RegistryHive Hive() const
    {
        RegistryHive hive;
        bool trusted = false;
        // The hive is read afresh on every call, since another process changes it. EXPECT is used
        // because ASSERT cannot return from a function with a result.
        EXPECT_EQ(RegistryStore::Read(RegistryStore::MachineHivePath(), hive, &trusted), 0);
        EXPECT_TRUE(trusted);
        return hive;
    }

    Vorsk::Testing::ScratchDirectory m_Registry;
};

TEST_F(ConversionScriptServer, RegistrationWritesEveryKey)
{
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    const RegistryHive hive = Hive();
    const std::u16string classes = u"SOFTWARE\\Classes\\";
    const std::u16string appId = GuidToString(Wrappers::APPID_COMZorvoConvertersWrappers);
    for (const ClassKeys& keys : CLASSES) {
        const std::u16string clsid = GuidToString(*keys.clsid);
        const std::u16string progId = keys.progId;
        const std::u16string versioned = progId + u".1.10";
        SCOPED_TRACE(NarrowToUtf8(progId));
        EXPECT_EQ(Text(hive, classes + versioned), keys.versionedDescription);
        EXPECT_EQ(Text(hive, classes + versioned + u"\\CLSID"), clsid);
        EXPECT_EQ(Text(hive, classes + progId), keys.description);
        EXPECT_EQ(Text(hive, classes + progId + u"\\CLSID"), clsid);
        EXPECT_EQ(Text(hive, classes + progId + u"\\CurVer"), versioned);

        const std::u16string key = classes + u"CLSID\\" + clsid;
        EXPECT_EQ(Text(hive, key), keys.description);
        EXPECT_EQ(Text(hive, key, u"AppID"), appId);
        // ProgID holds the versioned name, such as "KytoCustomConverter.PreConversion.1.10"; the
        // plain name has a value of its own below.
        EXPECT_EQ(Text(hive, key + u"\\ProgID"), versioned);
        EXPECT_EQ(Text(hive, key + u"\\VersionIndependentProgID"), progId);
        EXPECT_TRUE(hive.KeyExists(key + u"\\Programmable"));
        EXPECT_EQ(Text(hive, key + u"\\TypeLib"), GuidToString(Wrappers::LIBID_COMZorvoConvertersWrappers));
        const std::u16string server = Text(hive, key + u"\\InprocServer32");
        EXPECT_TRUE(server.starts_with(u"/") && server.ends_with(u"/libCOMZorvoConvertersWrappers.so"))
            << NarrowToUtf8(server);
        EXPECT_EQ(Text(hive, key + u"\\InprocServer32", u"ThreadingModel"), u"Free");

        // Both ProgIDs name the class, in any letter case.
        for (const std::u16string& name : {progId, versioned, std::u16string(u"kytocustomconverter.") +
                                                                   progId.substr(progId.find(u'.') + 1)}) {
            // Reset for every name, so a failed lookup cannot pass with the class found before.
            // The third name has a lower-case prefix, as in "kytocustomconverter.PreConversion".
            CLSID found = {};
            EXPECT_EQ(VorskCOM::CLSIDFromProgID(name.c_str(), &found), S_OK);
            EXPECT_TRUE(found == *keys.clsid);
        }
    }
    // Each class writes the application's key: the last one's description stays.
    EXPECT_EQ(Text(hive, classes + u"AppID\\" + appId), u"Kyto DocumentInfo Class");

    ASSERT_EQ(CallModuleInChild("DllUnregisterServer"), S_OK);
    const RegistryHive after = Hive();
    for (const ClassKeys& keys : CLASSES) {
        EXPECT_FALSE(after.KeyExists(classes + keys.progId));
        EXPECT_FALSE(after.KeyExists(classes + keys.progId + u".1.10"));
        EXPECT_FALSE(after.KeyExists(classes + u"CLSID\\" + GuidToString(*keys.clsid)));
    }
    EXPECT_FALSE(after.KeyExists(classes + u"AppID\\" + appId));
    // This can be required because the hive is private to the test and held only these three
    // classes.
    EXPECT_TRUE(after.SubKeys(classes + u"CLSID").empty());
    CLSID found = {};
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(u"KytoCustomConverter.DocumentInfo", &found), CO_E_CLASSSTRING);
}

TEST_F(ConversionScriptServer, CreationByProgIdLoadsTheModule)
{
    // A loaded module stays loaded, so the effect of the first creation can be seen only in a
    // process that has not touched it yet.
    if (ModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process loaded the module";
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    ASSERT_FALSE(ModuleLoaded());
    CLSID clsid = {};
    ASSERT_EQ(VorskCOM::CLSIDFromProgID(u"KytoCustomConverter.DocumentInfo", &clsid), S_OK);
    Wrappers::IDocumentInfo* info = nullptr;
    ASSERT_EQ(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, Wrappers::IDocumentInfo::uuid,
                                         reinterpret_cast<void**>(&info)),
              S_OK);
    // Looking up the name read only the registry; it is the creation that loaded the module.
    EXPECT_TRUE(ModuleLoaded());
    BSTR title = SysAllocString(u"Made by name");
    EXPECT_EQ(info->put_Title(title), S_OK);
    SysFreeString(title);
    std::int32_t flags = 0;
    EXPECT_EQ(info->get_ModifiedFlags(&flags), S_OK);
    // Only the title's bit is set: a new object starts with none.
    EXPECT_EQ(flags, 1);

    // The second object comes from another class and through the versioned name, so the unload
    // checks below cover objects of different classes.
    ASSERT_EQ(VorskCOM::CLSIDFromProgID(u"KytoCustomConverter.PreConversion.1.10", &clsid), S_OK);
    IDispatch* pre = nullptr;
    ASSERT_EQ(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&pre)),
              S_OK);

    // The module may unload once its last object is gone.
    EXPECT_EQ(CallModule("DllCanUnloadNow"), S_FALSE);
    // With two objects alive, releasing the first must still give S_FALSE; only the release of the
    // second turns the answer to S_OK.
    info->Release();
    EXPECT_EQ(CallModule("DllCanUnloadNow"), S_FALSE);
    pre->Release();
    EXPECT_EQ(CallModule("DllCanUnloadNow"), S_OK);
    VorskCOM::CoFreeUnusedLibraries();
    // CallModule opens the module by itself, so this works whether or not the line above let go of
    // it.
    EXPECT_EQ(CallModule("DllUnregisterServer"), S_OK);
}

} // namespace
