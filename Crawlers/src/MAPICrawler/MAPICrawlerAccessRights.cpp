// The access rights of the documents made from a mail folder: the folder's
// permission table turned into allowed and denied identities.

#include <Crawlers/MAPICrawler.h>

#include <VorskBase/VorskString.h>
#include <PlatformMAPI/MaildirProvider.h>
#include <Platform/SecurityIdentifier.h>
#include <VorskMAPI/VorskAddressBook.h>
#include <VorskMAPI/VorskMAPIUtils.h>
#include <VorskMAPI/VorskMessage.h>
#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskProfiles.h>
#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskWindows/VorskNTNetwork.h>

namespace Tolvan {

namespace {

// The read right of a permission table's rights word.
constexpr std::uint32_t READ_RIGHT = 0x00000001;

bool Usable(const VorskSecurity::SecurityIDPtr& identifier)
{
    return identifier && !identifier->Empty() && identifier->IsValid();
}

// Inserts the identity of `identifier` into `set`; false (nothing inserted)
// when the identifier cannot serve as a network identity.
bool InsertIdentity(const VorskSecurity::SecurityIDPtr& identifier, const std::u16string& homeServer,
                    SecurityAccess::IdentitySet& set)
{
    try {
        set.insert(VorskSecurity::NetworkID(identifier, homeServer));
        return true;
    } catch (const VorskSecurity::SecurityInvalidSID&) {
    } catch (const VorskSecurity::SecurityInvalidUserOrGroup&) {
    }
    return false;
}

} // namespace

const VorskSecurity::NetworkID& MAPICrawler::EveryoneNetworkID()
{
    static const VorskSecurity::NetworkID EVERYONE(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
        VorskWindows::NTNetwork::GetLocalComputerName());
    return EVERYONE;
}

const VorskSecurity::NetworkID& MAPICrawler::AnonymousLogonNetworkID()
{
    static const VorskSecurity::NetworkID ANONYMOUS(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::Anonymous),
        VorskWindows::NTNetwork::GetLocalComputerName());
    return ANONYMOUS;
}

void MAPICrawler::GetDefaultAccessRights(SecurityAccess& rights)
{
    rights.Allowed.insert(EveryoneNetworkID());
}

void MAPICrawler::GetFolderAccessRights(const VorskMAPI::MessageStore& store, const VorskMAPI::Folder& folder,
                                        const std::atomic<bool>& stop, SecurityAccess& rights)
{
    const VorskSecurity::SecurityIDPtr owner = store.GetMailboxOwner();
    const VorskSecurity::SecurityIDPtr processUser = VorskSecurity::NetworkSecurity::GetUserSID(
        *VorskSecurity::NetworkSecurity::GetCurrentProcessUserToken());
    std::u16string homeServer;
    store.GetSession()->OpenProfileSection().GetHomeServer(homeServer);
    const VorskMAPI::AddressBook addressBook = store.GetSession()->OpenAddressBook();
    GetFolderAccessRights(folder, addressBook, owner, processUser, homeServer, stop, rights);
}

void MAPICrawler::GetFolderAccessRights(const VorskMAPI::Folder& folder, const VorskMAPI::AddressBook& addressBook,
                                        const VorskSecurity::SecurityIDPtr& owner,
                                        const VorskSecurity::SecurityIDPtr& processUser,
                                        const std::u16string& homeServer, const std::atomic<bool>& stop,
                                        SecurityAccess& rights)
{
    VorskMAPI::EntryIDVector users;
    VorskMAPI::EntryIDVector lists;
    Vorsk::FastVector<std::uint32_t> userRights;
    Vorsk::FastVector<std::uint32_t> listRights;
    std::uint32_t defaultRights = VorskMAPI::Folder::NO_RIGHTS_VALUE;
    std::uint32_t anonymousRights = VorskMAPI::Folder::NO_RIGHTS_VALUE;
    std::uint32_t ownRights = VorskMAPI::Folder::NO_RIGHTS_VALUE;
    folder.GetAccessRights(users, lists, userRights, listRights, defaultRights, anonymousRights, ownRights,
                           addressBook);
    VorskSecurity::SecurityIDList accounts;
    addressBook.GetSecurityIDsForUsers(users, accounts);

    // The logged-on account's own rights, until an identity takes them.
    bool pending = ownRights != VorskMAPI::Folder::NO_RIGHTS_VALUE;
    const bool ownerUsable = Usable(owner);
    // Identifiers are shared by the identity cache: one object per identifier.
    if (!stop && ownerUsable && InsertIdentity(owner, homeServer, rights.Allowed) && pending &&
        processUser.Get() == owner.Get())
        pending = false;
    for (std::size_t index = 0; index < accounts.size() && index < userRights.size(); ++index) {
        if (stop)
            break;
        const VorskSecurity::SecurityIDPtr& account = accounts[index];
        if (!Usable(account) || (ownerUsable && account.Get() == owner.Get()))
            continue;
        auto& set = (userRights[index] & READ_RIGHT) != 0 ? rights.Allowed : rights.Denied;
        if (InsertIdentity(account, homeServer, set) && pending && account.Get() == processUser.Get())
            pending = false;
    }
    if (pending && !stop && Usable(processUser))
        InsertIdentity(processUser, homeServer, (ownRights & READ_RIGHT) != 0 ? rights.Allowed : rights.Denied);
    // The default and anonymous members are applied whatever the stop flag.
    if (defaultRights != VorskMAPI::Folder::NO_RIGHTS_VALUE && (defaultRights & READ_RIGHT) != 0)
        rights.Allowed.insert(EveryoneNetworkID());
    if (anonymousRights != VorskMAPI::Folder::NO_RIGHTS_VALUE)
        ((anonymousRights & READ_RIGHT) != 0 ? rights.Allowed : rights.Denied).insert(AnonymousLogonNetworkID());
    const std::u16string server = Vorsk::ToLower(homeServer);
    for (std::size_t index = 0; index < lists.size() && index < listRights.size(); ++index) {
        if (stop)
            break;
        std::u16string group;
        lists[index]->AsString(group);
        auto& set = (listRights[index] & READ_RIGHT) != 0 ? rights.Allowed : rights.Denied;
        set.insert(VorskSecurity::NetworkID(Vorsk::ToLower(group), server));
    }
}

bool MAPICrawler::GetMessageReaders(const VorskMAPI::Message& message, SecurityAccess& rights)
{
    VorskMAPI::MAPIUtils::PropValue value;
    if (VorskMAPI::MAPIUtils::GetPropW(message.Get().Get(), Platform::PR_KYTO_READERS, 0, value) != Platform::S_OK ||
        value.Get() == nullptr || Platform::PROP_TYPE(value[0].ulPropTag) != Platform::PT_BINARY)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value[0].Value.bin.lpb);
    const std::size_t size = value[0].Value.bin.cb;
    if (size < 1 || bytes[0] != 1)
        return false;
    SecurityAccess found;
    std::size_t at = 1;
    for (SecurityAccess::IdentitySet* side : {&found.Allowed, &found.Denied}) {
        if (at + 2 > size)
            return false;
        const std::size_t count = bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8;
        at += 2;
        for (std::size_t i = 0; i < count; ++i) {
            if (at + Platform::SID_HEADER_SIZE > size)
                return false;
            const std::size_t length = Platform::SID_HEADER_SIZE + 4 * static_cast<std::size_t>(bytes[at + 1]);
            if (at + length > size || !Platform::IsValidSid(bytes + at, length))
                return false;
            try {
                side->insert(VorskSecurity::NetworkID(
                    VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(bytes + at, length), std::u16string()));
            } catch (const VorskSecurity::SecurityException&) {
                // An identity this computer cannot name grants nothing; a
                // denied one that cannot be named refuses nothing it could.
            }
            at += length;
        }
    }
    rights = std::move(found);
    return true;
}

} // namespace Tolvan
