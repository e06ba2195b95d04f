#pragma once
// The address book: mail users and distribution lists opened by entry
// identifier, and the accounts of their users.
//
// A user's account is the security identifier its entry holds in
// PR_EMS_AB_ASSOC_NT_ACCOUNT (on Linux, the S-1-22-1-<uid> of a local
// account); an empty reference means no account. The bytes are checked to
// be one SID (revision 1, at most 15 sub-authorities, 8 + 4 x count bytes)
// before the identifier cache sees them; anything else counts as no
// account.

#include <VorskMAPI/VorskMAPIExport.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskMAPIUtils.h>

#include <PlatformMAPI/MAPIInterfaces.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <string>
#include <vector>

namespace VorskMAPI {

class AddressBook;

class VORSKMAPI_EXPORT MailUser : public Vorsk::RefCounted {
public:
    explicit MailUser(const Vorsk::SmartPtr<Platform::IMailUser>& user);
    MailUser(const MailUser&) = default;
    MailUser& operator=(const MailUser&) = default;
    ~MailUser() override;

    void GetName(std::u16string& name) const;
    void GetEmailAddress(std::u16string& address) const;
    void GetAddrType(std::u16string& type) const;
    // Appends the proxy addresses ("SMTP:..." and the like); nothing when none.
    void GetProxyAddresses(std::vector<std::u16string>& addresses) const;
    // The user's account; empty when the entry names none.
    VorskSecurity::SecurityIDPtr GetAssociatedNTAccount() const;

    const Vorsk::SmartPtr<Platform::IMailUser>& Get() const { return m_User; }

private:
    Vorsk::SmartPtr<Platform::IMailUser> m_User;
};

class VORSKMAPI_EXPORT DistList : public Vorsk::RefCounted {
public:
    explicit DistList(const Vorsk::SmartPtr<Platform::IDistList>& list);
    DistList(const DistList&) = default;
    DistList& operator=(const DistList&) = default;
    ~DistList() override;

    void GetName(std::u16string& name) const;
    // Empties both outputs, then lists the direct members: mail users and
    // nested lists (other entries are skipped). A member that cannot be
    // opened raises MAPICOMException.
    void GetContents(const AddressBook& addressBook, EntryIDVector& users, EntryIDVector& lists) const;

    const Vorsk::SmartPtr<Platform::IDistList>& Get() const { return m_List; }

private:
    Vorsk::SmartPtr<Platform::IDistList> m_List;
};

class VORSKMAPI_EXPORT AddressBook : public Vorsk::RefCounted {
public:
    enum UserType : std::int32_t { UserOther = 0, UserMailUser = 1, UserDistList = 2 };

    explicit AddressBook(const Vorsk::SmartPtr<Platform::IAddrBook>& addressBook);
    AddressBook(const AddressBook&) = default;
    AddressBook& operator=(const AddressBook&) = default;
    ~AddressBook() override;

    MailUser GetMailUser(const EntryID& entryId) const;
    DistList GetDistributionList(const EntryID& entryId) const;
    UserType GetUserType(const EntryID& entryId) const;
    // One account per user, at the user's index (empty where none is known,
    // or the user is gone from the address book).
    void GetSecurityIDsForUsers(const EntryIDVector& users, VorskSecurity::SecurityIDList& accounts) const;

    const Vorsk::SmartPtr<Platform::IAddrBook>& Get() const { return m_AddressBook; }

private:
    Vorsk::SmartPtr<Platform::IAddrBook> m_AddressBook;
};

} // namespace VorskMAPI
