#include <VorskMAPI/VorskSession.h>

#include <VorskMAPI/VorskMessageStore.h>

#include "VorskMAPIHolders.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

namespace VorskMAPI {

namespace {

constexpr std::uint32_t SESSION_LOGON_FLAGS = Platform::MAPI_UNICODE | Platform::MAPI_NO_MAIL |
                                              Platform::MAPI_EXTENDED | Platform::MAPI_EXPLICIT_PROFILE |
                                              Platform::MAPI_NEW_SESSION;
constexpr std::uint32_t SESSION_STORE_FLAGS = Platform::MDB_NO_DIALOG | Platform::MAPI_BEST_ACCESS | Platform::MDB_NO_MAIL;

} // namespace

Session::Session(bool service) : m_Service(service) { InitializeMAPI(); }

Session::~Session()
{
    if (m_Session) {
        m_Session->Logoff(0, 0, 0);
        m_Session.Reset();
    }
    UninitializeMAPI();
}

void Session::InitializeMAPI()
{
    Detail::CheckMAPIInstalled();
    const std::uint32_t service = m_Service ? Platform::MAPI_NT_SERVICE : 0;
    Platform::MAPIINIT_0 init{Platform::MAPI_INIT_VERSION,
                              Platform::MAPI_MULTITHREAD_NOTIFICATIONS | Platform::MAPI_NO_COINIT | service};
    Platform::HRESULT result = Detail::MAPI().Initialize(&init);
    if (result == Platform::MAPI_E_UNKNOWN_FLAGS) {
        init.ulFlags = Platform::MAPI_MULTITHREAD_NOTIFICATIONS | service;
        result = Detail::MAPI().Initialize(&init);
    }
    CheckMAPI(result);
}

void Session::UninitializeMAPI() noexcept { Detail::MAPI().Uninitialize(); }

Platform::IMAPISession* Session::LoggedOn() const
{
    if (!m_Session)
        throw MAPICOMException(Platform::MAPI_E_INVALID_OBJECT);
    return m_Session.Get();
}

void Session::Logon(const std::u16string& profile)
{
    Platform::IMAPISession* session = nullptr;
    const std::uint32_t flags = SESSION_LOGON_FLAGS | (m_Service ? Platform::MAPI_NT_SERVICE : 0);
    // An empty name is passed as an empty text, not as no text.
    CheckMAPI(Detail::MAPI().LogonEx(0, profile.c_str(), nullptr, flags, &session));
    m_Session = Vorsk::SmartPtr<Platform::IMAPISession>(session, false);
}

MessageStorePtr Session::OpenMsgStore(const EntryID& entryId)
{
    Platform::IMsgStore* store = nullptr;
    CheckMAPI(LoggedOn()->OpenMsgStore(0, entryId.Size(), entryId.GetEntryID(), nullptr, SESSION_STORE_FLAGS, &store));
    const Vorsk::SmartPtr<Platform::IMsgStore> held(store, false);
    return MessageStorePtr(new MessageStore(held, SessionPtr(this)));
}

MessageStorePtr Session::OpenMsgStore(const std::u16string& name)
{
    bool unicode = false;
    const TablePtr table = StoresTable(unicode);
    EntryID entryId;
    MAPIUtils::GetEntryIDFromName(table, name, unicode, entryId);
    return OpenMsgStore(entryId);
}

MessageStorePtr Session::OpenDefaultMsgStore()
{
    bool unicode = false;
    const TablePtr table = StoresTable(unicode);
    CheckMAPI(table->SetColumns(MAPIUtils::PropTagArray(1, Platform::PR_ENTRYID).GetPtr(), 0));
    Platform::SRestriction restriction{};
    restriction.rt = Platform::RES_BITMASK;
    restriction.res.resBitMask = {Platform::BMR_NEZ, Platform::PR_RESOURCE_FLAGS, Platform::STATUS_DEFAULT_STORE};
    CheckMAPI(table->FindRow(&restriction, Platform::BOOKMARK_BEGINNING, 0));
    EntryID entryId;
    {
        Detail::MAPIRows rows;
        CheckMAPI(table->QueryRows(1, 0, rows.Receive()));
        if (rows.Count() == 0 || rows.Row(0).cValues == 0)
            throw MAPICOMException(Platform::MAPI_E_NOT_FOUND);
        entryId.SetEntryID(rows.Row(0).lpProps[0]);
    }
    return OpenMsgStore(entryId);
}

AddressBook Session::OpenAddressBook()
{
    Platform::IAddrBook* addressBook = nullptr;
    CheckMAPI(LoggedOn()->OpenAddressBook(0, nullptr, Platform::AB_NO_DIALOG, &addressBook));
    return AddressBook(Vorsk::SmartPtr<Platform::IAddrBook>(addressBook, false));
}

ProfileSection Session::OpenProfileSection()
{
    Platform::IProfSect* section = nullptr;
    CheckMAPI(LoggedOn()->OpenProfileSection(&Platform::pbGlobalProfileSectionGuid, nullptr, 0, &section));
    return ProfileSection(Vorsk::SmartPtr<Platform::IProfSect>(section, false));
}

ProfileAdmin Session::OpenProfileAdmin()
{
    Platform::IProfAdmin* admin = nullptr;
    bool unicode = true;
    Platform::HRESULT result = Detail::MAPI().AdminProfiles(Platform::MAPI_UNICODE, &admin);
    if (result == Platform::MAPI_E_BAD_CHARWIDTH) {
        unicode = false;
        result = Detail::MAPI().AdminProfiles(0, &admin);
    }
    CheckMAPI(result);
    return ProfileAdmin(Vorsk::SmartPtr<Platform::IProfAdmin>(admin, false), unicode);
}

TablePtr Session::StoresTable(bool& unicode)
{
    Platform::IMAPITable* table = nullptr;
    unicode = true;
    Platform::HRESULT result = LoggedOn()->GetMsgStoresTable(Platform::MAPI_UNICODE, &table);
    if (result == Platform::MAPI_E_BAD_CHARWIDTH) {
        unicode = false;
        result = LoggedOn()->GetMsgStoresTable(0, &table);
    }
    CheckMAPI(result);
    return TablePtr(table, false);
}

void Session::GetMsgStores(EntryIDAndStringVector& stores)
{
    bool unicode = false;
    const TablePtr table = StoresTable(unicode);
    const std::atomic<bool> nobodyStops{false};
    MAPIUtils::GetEntryIDsAndStringsFromTable(table, Platform::PR_ENTRYID,
                                              unicode ? Platform::PR_DISPLAY_NAME_W : Platform::PR_DISPLAY_NAME_A,
                                              unicode, nobodyStops, stores);
}

void Session::GetMsgStores(std::vector<std::u16string>& names)
{
    bool unicode = false;
    const TablePtr table = StoresTable(unicode);
    const std::atomic<bool> nobodyStops{false};
    MAPIUtils::GetStringsFromTable(table, unicode ? Platform::PR_DISPLAY_NAME_W : Platform::PR_DISPLAY_NAME_A, unicode,
                                   nobodyStops, names);
}

bool Session::CompareEntryIDs(const EntryID& a, const EntryID& b) const
{
    std::uint32_t result = 0;
    CheckMAPI(LoggedOn()->CompareEntryIDs(a.Size(), a.GetEntryID(), b.Size(), b.GetEntryID(), 0, &result));
    return result == 1;
}

} // namespace VorskMAPI
