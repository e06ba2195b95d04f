#include <VorskMAPI/VorskAddressBook.h>

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

namespace VorskMAPI {

namespace {

// One whole SID: revision 1, at most 15 sub-authorities, 8 + 4 x count bytes.
bool HoldsOneSid(const Platform::SBinary& bytes)
{
    if (bytes.lpb == nullptr || bytes.cb < 8 || bytes.lpb[0] != 1 || bytes.lpb[1] > 15)
        return false;
    return bytes.cb == 8u + 4u * bytes.lpb[1];
}

} // namespace

// ---- Mail users ---------------------------------------------------------------

MailUser::MailUser(const Vorsk::SmartPtr<Platform::IMailUser>& user) : m_User(user) {}

MailUser::~MailUser() = default;

void MailUser::GetName(std::u16string& name) const
{
    MAPIUtils::GetStringProperty(m_User.Get(), Platform::PR_DISPLAY_NAME_A, Platform::PR_DISPLAY_NAME_W, name);
}

void MailUser::GetEmailAddress(std::u16string& address) const
{
    MAPIUtils::GetStringProperty(m_User.Get(), Platform::PR_EMAIL_ADDRESS_A, Platform::PR_EMAIL_ADDRESS_W, address);
}

void MailUser::GetAddrType(std::u16string& type) const
{
    MAPIUtils::GetStringProperty(m_User.Get(), Platform::PR_ADDRTYPE_A, Platform::PR_ADDRTYPE_W, type);
}

void MailUser::GetProxyAddresses(std::vector<std::u16string>& addresses) const
{
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_User.Get(), Platform::PR_EMS_AB_PROXY_ADDRESSES_W, 0, value);
    const Platform::SPropValue& read = value[0];
    switch (Platform::PROP_TYPE(read.ulPropTag)) {
    case Platform::PT_MV_STRING8:
        for (std::uint32_t index = 0; index < read.Value.MVszA.cValues; ++index) {
            std::u16string address;
            if (read.Value.MVszA.lppszA[index] != nullptr)
                VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_CP1252, std::string(read.Value.MVszA.lppszA[index]),
                                                  address);
            addresses.push_back(std::move(address));
        }
        break;
    case Platform::PT_MV_UNICODE:
        for (std::uint32_t index = 0; index < read.Value.MVszW.cValues; ++index)
            addresses.push_back(read.Value.MVszW.lppszW[index] != nullptr ? read.Value.MVszW.lppszW[index] : u"");
        break;
    default:
        break;
    }
}

VorskSecurity::SecurityIDPtr MailUser::GetAssociatedNTAccount() const
{
    MAPIUtils::PropValue value;
    if (MAPIUtils::GetPropW(m_User.Get(), Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, 0, value) ==
        Platform::MAPI_W_ERRORS_RETURNED)
        return {};
    if (Platform::PROP_TYPE(value[0].ulPropTag) != Platform::PT_BINARY || !HoldsOneSid(value[0].Value.bin))
        return {};
    try {
        return VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(value[0].Value.bin.lpb, value[0].Value.bin.cb,
                                                                        std::u16string());
    } catch (const VorskSecurity::SecurityInvalidSID&) {
        // A SID the security library does not take (more sub-authorities
        // than it keeps): no account.
        return {};
    }
}

// ---- Distribution lists ---------------------------------------------------------

DistList::DistList(const Vorsk::SmartPtr<Platform::IDistList>& list) : m_List(list) {}

DistList::~DistList() = default;

void DistList::GetName(std::u16string& name) const
{
    MAPIUtils::GetStringProperty(m_List.Get(), Platform::PR_DISPLAY_NAME_A, Platform::PR_DISPLAY_NAME_W, name);
}

void DistList::GetContents(const AddressBook& addressBook, EntryIDVector& users, EntryIDVector& lists) const
{
    users.clear();
    lists.clear();
    Platform::IMAPITable* opened = nullptr;
    Platform::HRESULT result = m_List->GetContentsTable(Platform::MAPI_UNICODE, &opened);
    if (result == Platform::MAPI_E_BAD_CHARWIDTH)
        result = m_List->GetContentsTable(0, &opened);
    CheckMAPI(result);
    const TablePtr table(opened, false);
    EntryIDVector members;
    const std::atomic<bool> nobodyStops{false};
    MAPIUtils::GetEntryIDsFromTable(table, Platform::PR_ENTRYID, nobodyStops, members);
    for (const EntryIDPtr& member : members) {
        Vorsk::SmartPtr<Platform::IUnknown> object;
        const std::uint32_t type = MAPIUtils::OpenEntry(addressBook.Get(), *member, object);
        if (type == Platform::MAPI_MAILUSER)
            users.push_back(member);
        else if (type == Platform::MAPI_DISTLIST)
            lists.push_back(member);
    }
}

// ---- The address book --------------------------------------------------------------

AddressBook::AddressBook(const Vorsk::SmartPtr<Platform::IAddrBook>& addressBook) : m_AddressBook(addressBook) {}

AddressBook::~AddressBook() = default;

MailUser AddressBook::GetMailUser(const EntryID& entryId) const
{
    Vorsk::SmartPtr<Platform::IUnknown> object;
    MAPIUtils::OpenEntry(m_AddressBook, entryId, object);
    return MailUser(QueryInterfaceOf<Platform::IMailUser>(object.Get(), Platform::IID_IMailUser));
}

DistList AddressBook::GetDistributionList(const EntryID& entryId) const
{
    Vorsk::SmartPtr<Platform::IUnknown> object;
    MAPIUtils::OpenEntry(m_AddressBook, entryId, object);
    return DistList(QueryInterfaceOf<Platform::IDistList>(object.Get(), Platform::IID_IDistList));
}

AddressBook::UserType AddressBook::GetUserType(const EntryID& entryId) const
{
    Vorsk::SmartPtr<Platform::IUnknown> object;
    switch (MAPIUtils::OpenEntry(m_AddressBook, entryId, object)) {
    case Platform::MAPI_MAILUSER: return UserMailUser;
    case Platform::MAPI_DISTLIST: return UserDistList;
    default: return UserOther;
    }
}

void AddressBook::GetSecurityIDsForUsers(const EntryIDVector& users, VorskSecurity::SecurityIDList& accounts) const
{
    accounts.clear();
    accounts.reserve(users.size());
    for (const EntryIDPtr& user : users) {
        try {
            accounts.push_back(GetMailUser(*user).GetAssociatedNTAccount());
        } catch (const MAPICOMException& error) {
            if (error.Error() != Platform::MAPI_E_NOT_FOUND)
                throw;
            // Gone from the address book.
            accounts.push_back(VorskSecurity::SecurityIDPtr());
        }
    }
}

} // namespace VorskMAPI
