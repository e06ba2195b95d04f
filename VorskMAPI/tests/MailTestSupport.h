/*
 * Sets up a fresh in-memory mail world for each test and offers two ways into it. MailWorldTest
 * works at the platform level: its helpers log on, open a store by its identifier and reach
 * objects through that store, each step resting on the one before. LoggedOnTest goes through the
 * mail library's own session instead and has the store open before the test body starts. In both,
 * the world owns the profile and store that the raw pointers refer to.
 */
#pragma once
// A fixture over the in-memory provider: a world with one default
// profile and one store, the platform initialised through the mail
// library's binding, and helpers that open the world's objects as
// platform interfaces.

#include "../src/VorskMAPILibrary.h"

#include <VorskMAPI/VorskMAPIExceptions.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <PlatformMAPI/InMemoryMail.h>
#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskBase/VorskSmartPtr.h>

#include <gtest/gtest.h>

#include <string>

namespace VorskMAPITesting {

namespace Mail = Platform::InMemoryMail;

// The pointer looks into the string's own buffer, so it is good only while that string lives
// unchanged.
inline const Platform::ENTRYID* IdBytes(const std::string& id)
{
    return reinterpret_cast<const Platform::ENTRYID*>(id.data());
}

// The length is in bytes and pairs with IdBytes; both must be given the same identifier.
inline std::uint32_t IdSize(const std::string& id) { return static_cast<std::uint32_t>(id.size()); }

class MailWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::MAPIINIT_0 init{Platform::MAPI_INIT_VERSION, Platform::MAPI_MULTITHREAD_NOTIFICATIONS};
        ASSERT_EQ(VorskMAPI::Detail::MAPI().Initialize(&init), Platform::S_OK);
        profile = &world->AddProfile(u"Test", true);
        store = &world->AddStore(u"Mailbox");
        store->Set(Platform::PR_RESOURCE_FLAGS, std::int64_t{Platform::STATUS_DEFAULT_STORE});
        profile->stores.push_back(store);
    }
    void TearDown() override { VorskMAPI::Detail::MAPI().Uninitialize(); }

    // Logs on at the first call and hands out that same session afterwards, so a test that needs
    // no session never logs on.
    Vorsk::SmartPtr<Platform::IMAPISession> PlatformSession()
    {
        if (!m_Session) {
            Platform::IMAPISession* session = nullptr;
            VorskMAPI::CheckMAPI(
                VorskMAPI::Detail::MAPI().LogonEx(0, u"Test", nullptr, Platform::MAPI_UNICODE, &session));
            // The logon call returns a reference that the caller owns; false takes it over without
            // adding another.
            m_Session = Vorsk::SmartPtr<Platform::IMAPISession>(session, false);
        }
        return m_Session;
    }

    Vorsk::SmartPtr<Platform::IMsgStore> PlatformStore(const Mail::Store& of)
    {
        Platform::IMsgStore* opened = nullptr;
        VorskMAPI::CheckMAPI(PlatformSession()->OpenMsgStore(0, IdSize(of.EntryID()), IdBytes(of.EntryID()), nullptr,
                                                            Platform::MAPI_BEST_ACCESS, &opened));
        return Vorsk::SmartPtr<Platform::IMsgStore>(opened, false);
    }

    // An object of the store (folder or message) as the interface asked for.
    template <class Interface>
    Vorsk::SmartPtr<Interface> Open(const Mail::Entry& entry, const Platform::IID& iid)
    {
        std::uint32_t type = 0;
        Platform::IUnknown* opened = nullptr;
        VorskMAPI::CheckMAPI(PlatformStore(*store)->OpenEntry(IdSize(entry.EntryID()), IdBytes(entry.EntryID()), nullptr,
                                                              Platform::MAPI_BEST_ACCESS, &type, &opened));
        // Holds the first reference until the function ends; QueryInterface returns one of its
        // own, which the result takes over.
        const Vorsk::SmartPtr<Platform::IUnknown> object(opened, false);
        void* found = nullptr;
        VorskMAPI::CheckMAPI(object->QueryInterface(iid, &found));
        return Vorsk::SmartPtr<Interface>(static_cast<Interface*>(found), false);
    }

    Vorsk::SmartPtr<Platform::IAddrBook> PlatformAddressBook()
    {
        Platform::IAddrBook* book = nullptr;
        VorskMAPI::CheckMAPI(PlatformSession()->OpenAddressBook(0, nullptr, Platform::AB_NO_DIALOG, &book));
        return Vorsk::SmartPtr<Platform::IAddrBook>(book, false);
    }

    // Declared first so that it is destroyed last, after the session below that was logged on to
    // it.
    Mail::ScopedWorld world;
    Mail::Profile* profile = nullptr;
    Mail::Store* store = nullptr;

private:
    Vorsk::SmartPtr<Platform::IMAPISession> m_Session;
};

// A world with one default profile and one store, a session of the mail
// library logged on to it and the store opened through that session.
class LoggedOnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = &world->AddProfile(u"Test", true);
        store = &world->AddStore(u"Mailbox");
        profile->stores.push_back(store);
        session = VorskMAPI::SessionPtr(new VorskMAPI::Session(false));
        session->Logon(u"Test");
        opened = session->OpenMsgStore(VorskMAPI::EntryID(IdSize(store->EntryID()), IdBytes(store->EntryID())));
    }
    void TearDown() override
    {
        // The store goes first, then pending notifications are waited for while the world and
        // session still exist.
        opened.Reset();
        world->WaitForNotifications();
    }

    Mail::ScopedWorld world;
    Mail::Profile* profile = nullptr;
    Mail::Store* store = nullptr;
    // Members are destroyed in reverse order: the opened store, the session, then the world.
    VorskMAPI::SessionPtr session;
    VorskMAPI::MessageStorePtr opened;
};

} // namespace VorskMAPITesting
