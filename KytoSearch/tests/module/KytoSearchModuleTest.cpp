// The search server as COM clients meet it, from a program that does not
// link it: registered into a private machine hive, its two classes created
// by ProgID (the class registry loads the module by the path the hive
// names), unloaded once its objects are gone and loaded again.

#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include "FakeInstance.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskBase/VorskMessages.h>

#include <Platform/ComMemory.h>
#include <Platform/ComString.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include "VorskServerModuleTest.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

using namespace Platform;

// Gives the module's path to the base fixture. The registration test resolves the same macro to
// know which path the hive must name.
class SearchServer : public Vorsk::Testing::ServerModuleTest {
protected:
    SearchServer() : ServerModuleTest(KYTO_SEARCH_MODULE) {}
};

// Ends in a backslash so that key names can be appended directly; the listings of the Classes key
// itself spell the path without it.
const std::u16string CLASSES = u"SOFTWARE\\Classes\\";

// Registers, compares the hive with the expected keys, unregisters and looks again. The subkey
// lists are compared whole, so a key too many fails just as a missing one does.
TEST_F(SearchServer, RegistrationWritesTheKeysOfBothClassesAndRemovesThem)
{
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    const RegistryHive hive = Hive();
    char resolved[PATH_MAX];
    // The hive is expected to hold the resolved path, so a relative path or a symbolic link in the
    // macro has to be followed before the comparison.
    ASSERT_NE(realpath(KYTO_SEARCH_MODULE, resolved), nullptr);
    struct Entry {
        const char16_t* progId;
        const char16_t* description;
        CLSID clsid;
    };
    const Entry entries[] = {
        {u"KytoSearch.Search.3.0", u"Kyto Search Class", KytoSearch::Search::uuid},
        {u"KytoSearch.Search2.3.0", u"Kyto Search2 Class", KytoSearch::Search2::uuid},
    };
    EXPECT_EQ(hive.SubKeys(u"SOFTWARE\\Classes"),
              (std::vector<std::u16string>{u"CLSID", u"KytoSearch.Search.3.0", u"KytoSearch.Search2.3.0"}));
    std::vector<std::u16string> classKeys;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(Platform::NarrowToUtf8(entry.progId));
        const std::u16string clsid = GuidToString(entry.clsid);
        classKeys.push_back(clsid);
        const std::u16string progId = CLASSES + entry.progId;
        EXPECT_EQ(Text(hive, progId), entry.description);
        EXPECT_EQ(Text(hive, progId + u"\\CLSID"), clsid);
        EXPECT_EQ(hive.SubKeys(progId), (std::vector<std::u16string>{u"CLSID"}));
        const std::u16string key = CLASSES + u"CLSID\\" + clsid;
        EXPECT_EQ(Text(hive, key), entry.description);
        EXPECT_EQ(Text(hive, key + u"\\ProgID"), entry.progId);
        EXPECT_EQ(Text(hive, key + u"\\InprocServer32"), WidenUtf8(resolved));
        EXPECT_EQ(Text(hive, key + u"\\InprocServer32", u"ThreadingModel"), u"Both");
        EXPECT_EQ(hive.SubKeys(key), (std::vector<std::u16string>{u"InprocServer32", u"ProgID", u"Programmable"}));
    }
    // No version-independent names.
    EXPECT_FALSE(hive.KeyExists(CLASSES + u"KytoSearch.Search"));
    EXPECT_FALSE(hive.KeyExists(CLASSES + u"KytoSearch.Search2"));
    // Class ids sort by their digits, not in the order of the entries, so both lists are sorted
    // before they are compared.
    std::sort(classKeys.begin(), classKeys.end());
    std::vector<std::u16string> registered = hive.SubKeys(CLASSES + u"CLSID");
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, classKeys);

    ASSERT_EQ(CallModuleInChild("DllUnregisterServer"), S_OK);
    // Takes the hive anew for the state after the removal. The shared CLSID key itself is expected
    // to stay, with nothing below it.
    const RegistryHive after = Hive();
    EXPECT_EQ(after.SubKeys(u"SOFTWARE\\Classes"), (std::vector<std::u16string>{u"CLSID"}));
    EXPECT_TRUE(after.SubKeys(CLASSES + u"CLSID").empty());
    CLSID found{};
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(u"KytoSearch.Search2.3.0", &found), CO_E_CLASSSTRING);
}

TEST_F(SearchServer, OnlyTheSearchClassesHaveClassObjects)
{
    using namespace KytoSearch;
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(Search::uuid)).c_str()), S_OK);
    EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(Search2::uuid)).c_str()), S_OK);
    // The list mixes in an interface id and the type library's id. They are GUIDs like the class
    // ids, and the module must refuse them with the same error.
    for (const CLSID& other : {SearchQuery2::uuid, SearchDocument::uuid, QueryHighlighter::uuid, Highlights::uuid,
                               IID_ISearch2, LIBID_KytoSearch})
        EXPECT_EQ(CallModuleInChild("DllGetClassObject", NarrowToUtf8(GuidToString(other)).c_str()),
                  CLASS_E_CLASSNOTAVAILABLE);
}

// A search object by ProgID; null on failure.
template <class Interface>
Interface* CreateByProgId(const char16_t* progId)
{
    CLSID clsid{};
    if (VorskCOM::CLSIDFromProgID(progId, &clsid) != S_OK)
        return nullptr;
    Interface* object = nullptr;
    // Asks for the interface's own id, so the pointer that comes back matches the type it is
    // stored as.
    if (VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, Interface::uuid,
                                   reinterpret_cast<void**>(&object)) != S_OK)
        return nullptr;
    // The reference belongs to the caller, who must release it; one left over would keep the
    // module loaded.
    return object;
}

// Two rounds of load, use and unload. The second shows that the unloading left nothing behind that
// stops the module from being loaded and connected again.
TEST_F(SearchServer, TheClassesAreMadeByProgIdAndTheModuleUnloadsAndReloads)
{
    // The rounds start from a process without the module, and the catalogue count below is only a
    // valid baseline in that state.
    if (ModuleLoaded())
        GTEST_SKIP() << "an earlier test of this process loaded the module";
    ASSERT_EQ(CallModuleInChild("DllRegisterServer"), S_OK);
    Tolvan::Testing::FakeInstance fake;
    // Taken before the first load: the count must rise while the module is loaded and return to
    // exactly this number after each unload.
    const std::int32_t catalogues = Vorsk::VorskMessagesInit::Count();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(ModuleLoaded());
        KytoSearch::ISearch* first = CreateByProgId<KytoSearch::ISearch>(u"KytoSearch.Search.3.0");
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(ModuleLoaded());
        EXPECT_GT(Vorsk::VorskMessagesInit::Count(), catalogues);
        // This program, not the module, reads the message here, so the catalogue the module brings
        // must be visible to the whole process.
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("KYTOSEARCH", 2), u"The connection is not initialized.");
        char16_t* progId = nullptr;
        ASSERT_EQ(VorskCOM::ProgIDFromCLSID(KytoSearch::Search2::uuid, &progId), S_OK);
        EXPECT_EQ(std::u16string(progId), u"KytoSearch.Search2.3.0");
        // The string was allocated for the caller, so it is freed here, after the comparison.
        CoTaskMemFree(progId);

        // Written in lower case on purpose: a ProgID is found without regard to case.
        KytoSearch::ISearch2* second = CreateByProgId<KytoSearch::ISearch2>(u"kytosearch.search2.3.0");
        ASSERT_NE(second, nullptr);
        // A connection made through the loaded module.
        BSTR server = SysAllocString(u"localhost");
        BSTR instance = SysAllocString(u"Fake");
        BSTR client = SysAllocString(u"");
        EXPECT_EQ(second->Connect(server, instance, VARIANT_FALSE, client), S_OK);
        SysFreeString(server);
        SysFreeString(instance);
        SysFreeString(client);
        // Two objects are alive, so the module must refuse to go.
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_FALSE);
        // With one of the two objects released, the other must still hold the module through a
        // request to free unused libraries.
        first->Release();
        VorskCOM::CoFreeUnusedLibraries();
        EXPECT_TRUE(ModuleLoaded());
        // The last object is gone, so the module agrees to unload, and the next call really
        // unloads it. The next round asserts this state at its start.
        second->Release();
        EXPECT_EQ(CallLoadedModule("DllCanUnloadNow"), S_OK);
        VorskCOM::CoFreeUnusedLibraries();
        EXPECT_FALSE(ModuleLoaded());
        EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), catalogues);
    }
    // One test pipe per round.
    ASSERT_TRUE(fake.WaitForSessions(2));
    ASSERT_TRUE(fake.WaitForSessionsEnded());
    // Checked once the sessions have ended, and exactly: `first` never connects, so each round
    // adds the one session of `second`.
    EXPECT_EQ(fake.Sessions().size(), 2u);
}

} // namespace
