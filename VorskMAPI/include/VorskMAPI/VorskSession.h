#pragma once
// The mail session: every use of the mail library starts here. A session
// initialises the platform mail library (once per session, so several
// sessions live side by side), logs on with a named profile and hands out
// message stores, the address book and the profile objects.
//
// Every operation except OpenProfileAdmin needs a successful Logon (before
// it they raise MAPICOMException with MAPI_E_INVALID_OBJECT). A session has
// no lock: one thread uses it at a time; only its count is atomic.

#include <VorskMAPI/VorskMAPIExport.h>
#include <VorskMAPI/VorskAddressBook.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskMAPIUtils.h>
#include <VorskMAPI/VorskProfiles.h>

#include <PlatformMAPI/MAPIInterfaces.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>
#include <vector>

namespace VorskMAPI {

class MessageStore;
using MessageStorePtr = Vorsk::SmartPtr<MessageStore>;

class VORSKMAPI_EXPORT Session : public Vorsk::RefCounted {
public:
    // Initialises the platform library; `service`: the session runs inside
    // the system service (MAPI_NT_SERVICE is passed on). A missing library
    // raises MAPICOMException (E_FAIL) and nothing is initialised.
    explicit Session(bool service = false);
    // Logs off when logged on, then uninitialises in every case.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Logon(const std::u16string& profile);

    MessageStorePtr OpenMsgStore(const EntryID& entryId);
    // The store of that display name; MAPI_E_NOT_FOUND when none has it.
    MessageStorePtr OpenMsgStore(const std::u16string& name);
    MessageStorePtr OpenDefaultMsgStore();
    AddressBook OpenAddressBook();
    ProfileSection OpenProfileSection();
    ProfileAdmin OpenProfileAdmin();

    // Appends every store of the profile, in table order.
    void GetMsgStores(EntryIDAndStringVector& stores);
    void GetMsgStores(std::vector<std::u16string>& names);

    // Whether both name the same object: the platform decides, since one
    // object may have identifiers of different bytes.
    bool CompareEntryIDs(const EntryID& a, const EntryID& b) const;

    bool IsService() const { return m_Service; }

private:
    void InitializeMAPI();
    void UninitializeMAPI() noexcept;
    Platform::IMAPISession* LoggedOn() const;
    // The stores table and whether its texts are Unicode.
    TablePtr StoresTable(bool& unicode);

    Vorsk::SmartPtr<Platform::IMAPISession> m_Session;
    bool m_Service;
};

using SessionPtr = Vorsk::SmartPtr<Session>;

} // namespace VorskMAPI
