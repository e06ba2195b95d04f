// The in-memory provider through the exported functions: sessions,
// tables in batches, Unicode refusals and scripted failures.

#include <PlatformMAPI/InMemoryMail.h>
#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>
#include <PlatformMAPI/MAPITags.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace PlatformMAPIProviderTests {

using namespace Platform;
using namespace Platform::InMemoryMail;

// Releases an interface at the end of a scope.
template <class T>
struct Held {
    T* p = nullptr;
    ~Held()
    {
        if (p != nullptr)
            p->Release();
    }
    T* operator->() const { return p; }
};

class InMemoryProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MAPIINIT_0 init{MAPI_INIT_VERSION, MAPI_MULTITHREAD_NOTIFICATIONS};
        ASSERT_EQ(MAPIInitialize(&init), S_OK);
        Profile& profile = world->AddProfile(u"Work", true);
        store = &world->AddStore(u"Mailbox");
        store->Set(PR_RESOURCE_FLAGS, std::int64_t{STATUS_DEFAULT_STORE});
        profile.stores.push_back(store);
    }
    void TearDown() override { MAPIUninitialize(); }

    IMAPISession* Logon()
    {
        IMAPISession* session = nullptr;
        EXPECT_EQ(MAPILogonEx(0, u"Work", nullptr, MAPI_UNICODE | MAPI_EXTENDED, &session), S_OK);
        return session;
    }

    ScopedWorld world;
    Store* store = nullptr;
};

TEST_F(InMemoryProviderTest, QueryRowsGivesScriptedBatches)
{
    for (int index = 0; index < 250; ++index)
        store->Root().AddMessage();
    world->queryRowsBatch = 100;
    Held<IMAPISession> session{Logon()};
    Held<IMsgStore> opened;
    const std::string& id = store->EntryID();
    ASSERT_EQ(session->OpenMsgStore(0, static_cast<std::uint32_t>(id.size()),
                                    reinterpret_cast<const ENTRYID*>(id.data()), nullptr, MAPI_BEST_ACCESS, &opened.p),
              S_OK);
    std::uint32_t type = 0;
    Held<IUnknown> root;
    ASSERT_EQ(opened->OpenEntry(0, nullptr, nullptr, MAPI_BEST_ACCESS, &type, &root.p), S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
    Held<IMAPIFolder> folder;
    ASSERT_EQ(root->QueryInterface(IID_IMAPIFolder, reinterpret_cast<void**>(&folder.p)), S_OK);
    Held<IMAPITable> table;
    ASSERT_EQ(folder->GetContentsTable(MAPI_UNICODE, &table.p), S_OK);
    std::uint32_t count = 0;
    ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
    EXPECT_EQ(count, 250u);
    std::vector<std::uint32_t> batches;
    for (;;) {
        SRowSet* rows = nullptr;
        ASSERT_EQ(table->QueryRows(1000, 0, &rows), S_OK);
        batches.push_back(rows->cRows);
        const bool done = rows->cRows == 0;
        FreeProws(rows);
        if (done)
            break;
    }
    EXPECT_EQ(batches, (std::vector<std::uint32_t>{100, 100, 50, 0}));
}

TEST_F(InMemoryProviderTest, UnicodeRefusalsAndEightBitTexts)
{
    Message& message = store->Root().AddMessage();
    message.Set(PR_SUBJECT_W, u"caf\u00e9");
    message.refuseUnicode = true;
    Held<IMAPISession> session{Logon()};
    std::uint32_t type = 0;
    Held<IUnknown> opened;
    Held<IMsgStore> storeObject;
    const std::string& storeId = store->EntryID();
    ASSERT_EQ(session->OpenMsgStore(0, static_cast<std::uint32_t>(storeId.size()),
                                    reinterpret_cast<const ENTRYID*>(storeId.data()), nullptr, 0, &storeObject.p),
              S_OK);
    const std::string& id = message.ShortTermEntryID();
    ASSERT_EQ(storeObject->OpenEntry(static_cast<std::uint32_t>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()),
                                     nullptr, MAPI_BEST_ACCESS, &type, &opened.p),
              S_OK);
    EXPECT_EQ(type, MAPI_MESSAGE);
    Held<IMessage> object;
    ASSERT_EQ(opened->QueryInterface(IID_IMessage, reinterpret_cast<void**>(&object.p)), S_OK);
    std::uint32_t tags[] = {1, PR_SUBJECT_W};
    std::uint32_t count = 0;
    SPropValue* values = nullptr;
    EXPECT_EQ(object->GetProps(reinterpret_cast<SPropTagArray*>(tags), MAPI_UNICODE, &count, &values),
              MAPI_E_BAD_CHARWIDTH);
    std::uint32_t narrow[] = {2, PR_SUBJECT_A, PR_BODY_A};
    ASSERT_EQ(object->GetProps(reinterpret_cast<SPropTagArray*>(narrow), 0, &count, &values), MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(values[0].ulPropTag, PR_SUBJECT_A);
    EXPECT_STREQ(values[0].Value.lpszA, "caf\xE9");
    EXPECT_EQ(values[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY_A)));
    EXPECT_EQ(values[1].Value.err, MAPI_E_NOT_FOUND);
    MAPIFreeBuffer(values);
}

TEST_F(InMemoryProviderTest, ScriptedFailuresAndRecordedFlags)
{
    world->Fail({"MAPILogonEx", MAPI_E_LOGON_FAILED, 0, 1});
    IMAPISession* session = nullptr;
    EXPECT_EQ(MAPILogonEx(0, u"Work", nullptr, MAPI_UNICODE, &session), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(session, nullptr);
    // Once only: the next logon works.
    Held<IMAPISession> second{Logon()};
    ASSERT_NE(second.p, nullptr);
    EXPECT_EQ(world->Calls("MAPILogonEx"), (std::vector<std::uint32_t>{MAPI_UNICODE, MAPI_UNICODE | MAPI_EXTENDED}));
    world->Fail({"GetMsgStoresTable", MAPI_E_BAD_CHARWIDTH, MAPI_UNICODE});
    Held<IMAPITable> table;
    EXPECT_EQ(second->GetMsgStoresTable(MAPI_UNICODE, &table.p), MAPI_E_BAD_CHARWIDTH);
    ASSERT_EQ(second->GetMsgStoresTable(0, &table.p), S_OK);
    // The 8-bit table finds the default store by its resource flags.
    SRestriction restriction{};
    restriction.rt = RES_BITMASK;
    restriction.res.resBitMask = {BMR_NEZ, PR_RESOURCE_FLAGS, STATUS_DEFAULT_STORE};
    ASSERT_EQ(table->FindRow(&restriction, BOOKMARK_BEGINNING, 0), S_OK);
    SRowSet* rows = nullptr;
    ASSERT_EQ(table->QueryRows(1, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 1u);
    EXPECT_EQ(rows->aRow[0].lpProps[1].ulPropTag, PR_DISPLAY_NAME_A);
    EXPECT_STREQ(rows->aRow[0].lpProps[1].Value.lpszA, "Mailbox");
    FreeProws(rows);
}

TEST_F(InMemoryProviderTest, ShortAndLongTermIdentifiersNameOneObject)
{
    Folder& folder = store->Root().AddFolder(u"Inbox");
    Held<IMAPISession> session{Logon()};
    const std::string& a = folder.EntryID();
    const std::string& b = folder.ShortTermEntryID();
    ASSERT_NE(a, b);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), MAPI_SHORTTERM);
    std::uint32_t same = 0;
    ASSERT_EQ(session->CompareEntryIDs(static_cast<std::uint32_t>(a.size()), reinterpret_cast<const ENTRYID*>(a.data()),
                                       static_cast<std::uint32_t>(b.size()), reinterpret_cast<const ENTRYID*>(b.data()),
                                       0, &same),
              S_OK);
    EXPECT_EQ(same, 1u);
    const std::string& other = store->Root().EntryID();
    ASSERT_EQ(session->CompareEntryIDs(static_cast<std::uint32_t>(a.size()), reinterpret_cast<const ENTRYID*>(a.data()),
                                       static_cast<std::uint32_t>(other.size()),
                                       reinterpret_cast<const ENTRYID*>(other.data()), 0, &same),
              S_OK);
    EXPECT_EQ(same, 0u);
}

TEST(MAPIMemoryTest, ChainsAreFreedTogether)
{
    void* first = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(24, &first), S_OK);
    for (int index = 0; index < 5; ++index) {
        void* more = nullptr;
        ASSERT_EQ(MAPIAllocateMore(100, first, &more), S_OK);
        std::memset(more, 0xAB, 100);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(more) % 16, 0u);
    }
    EXPECT_EQ(MAPIFreeBuffer(first), 0u);
    EXPECT_EQ(MAPIFreeBuffer(nullptr), 0u);
}

} // namespace PlatformMAPIProviderTests
