#include <VorskMAPI/VorskFolder.h>

#include <VorskMAPI/VorskAddressBook.h>
#include <VorskMAPI/VorskSession.h>

#include "VorskMAPIHolders.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <cstring>
#include <vector>

namespace VorskMAPI {

namespace {

// The contents table of a distribution list.
TablePtr DistListContents(const Vorsk::SmartPtr<Platform::IDistList>& list)
{
    Platform::IMAPITable* table = nullptr;
    Platform::HRESULT result = list->GetContentsTable(Platform::MAPI_UNICODE, &table);
    if (result == Platform::MAPI_E_BAD_CHARWIDTH)
        result = list->GetContentsTable(0, &table);
    CheckMAPI(result);
    return TablePtr(table, false);
}

bool SameBytes(const EntryID& a, const EntryID& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.GetEntryID(), b.GetEntryID(), a.Size()) == 0);
}

// The lists already expanded, by their long-term identifiers.
class ExpandedLists {
public:
    explicit ExpandedLists(const Session* session) : m_Session(session) {}

    // False when the list was met before; records it otherwise.
    bool Enter(const EntryID& list)
    {
        for (const EntryID& seen : m_Seen)
            if (SameBytes(seen, list) || (m_Session != nullptr && m_Session->CompareEntryIDs(seen, list)))
                return false;
        m_Seen.push_back(list);
        return true;
    }

private:
    const Session* m_Session;
    std::vector<EntryID> m_Seen;
};

void ExpandDistList(SecurityIDSet& accounts, const Vorsk::SmartPtr<Platform::IDistList>& list,
                    const Vorsk::SmartPtr<Platform::IAddrBook>& addressBook, ExpandedLists& expanded)
{
    EntryIDVector members;
    const std::atomic<bool> nobodyStops{false};
    MAPIUtils::GetEntryIDsFromTable(DistListContents(list), Platform::PR_ENTRYID, nobodyStops, members);
    for (const EntryIDPtr& member : members) {
        Vorsk::SmartPtr<Platform::IUnknown> object;
        const std::uint32_t type = MAPIUtils::OpenEntry(addressBook, *member, object);
        if (type == Platform::MAPI_MAILUSER) {
            const MailUser user(QueryInterfaceOf<Platform::IMailUser>(object.Get(), Platform::IID_IMailUser));
            if (const VorskSecurity::SecurityIDPtr account = user.GetAssociatedNTAccount())
                accounts.insert(account);
        } else if (type == Platform::MAPI_DISTLIST) {
            const auto nested = QueryInterfaceOf<Platform::IDistList>(object.Get(), Platform::IID_IDistList);
            EntryID longTerm;
            MAPIUtils::GetEntryIDProperty(nested.Get(), Platform::PR_ENTRYID, longTerm);
            if (expanded.Enter(longTerm.Size() != 0 ? longTerm : *member))
                ExpandDistList(accounts, nested, addressBook, expanded);
        }
    }
}

} // namespace

Folder::Folder(const Vorsk::SmartPtr<Platform::IMAPIFolder>& folder) : m_Folder(folder) {}

Folder::~Folder() = default;

Folder Folder::OpenSubFolder(const EntryID& entryId) const
{
    Vorsk::SmartPtr<Platform::IUnknown> object;
    MAPIUtils::OpenEntry(m_Folder, entryId, object);
    return Folder(QueryInterfaceOf<Platform::IMAPIFolder>(object.Get(), Platform::IID_IMAPIFolder));
}

Folder Folder::OpenSubFolder(const std::u16string& name) const
{
    bool unicode = false;
    const TablePtr table = Table(true, unicode);
    EntryID entryId;
    MAPIUtils::GetEntryIDFromName(table, name, unicode, entryId);
    return OpenSubFolder(entryId);
}

Message Folder::OpenMessage(const EntryID& entryId) const
{
    Vorsk::SmartPtr<Platform::IUnknown> object;
    MAPIUtils::OpenEntry(m_Folder, entryId, object);
    return Message(QueryInterfaceOf<Platform::IMessage>(object.Get(), Platform::IID_IMessage));
}

void Folder::GetName(std::u16string& name) const
{
    MAPIUtils::GetStringProperty(m_Folder.Get(), Platform::PR_DISPLAY_NAME_A, Platform::PR_DISPLAY_NAME_W, name);
}

void Folder::GetEntryID(EntryID& entryId) const
{
    MAPIUtils::GetEntryIDProperty(m_Folder.Get(), Platform::PR_ENTRYID, entryId);
}

void Folder::GetEntryID(std::u16string& text) const
{
    EntryID entryId;
    GetEntryID(entryId);
    entryId.AsString(text);
}

void Folder::GetParentEntryID(EntryID& entryId) const
{
    MAPIUtils::GetEntryIDProperty(m_Folder.Get(), Platform::PR_PARENT_ENTRYID, entryId);
}

Vorsk::DateTime Folder::GetLastModificationTime() const
{
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_Folder.Get(), Platform::PR_LAST_MODIFICATION_TIME, 0, value);
    return MAPIUtils::MakeDateFromSPropValue(value[0]);
}

TablePtr Folder::Table(bool hierarchy, bool& unicode) const
{
    Platform::IMAPITable* table = nullptr;
    const auto open = [&](std::uint32_t flags) {
        return hierarchy ? m_Folder->GetHierarchyTable(flags, &table) : m_Folder->GetContentsTable(flags, &table);
    };
    unicode = true;
    Platform::HRESULT result = open(Platform::MAPI_UNICODE);
    if (result == Platform::MAPI_E_BAD_CHARWIDTH) {
        unicode = false;
        result = open(0);
    }
    CheckMAPI(result);
    return TablePtr(table, false);
}

std::uint32_t Folder::IdentifierColumn(const TablePtr& table)
{
    return MAPIUtils::TableColumnSupported(table, Platform::PR_LONGTERM_ENTRYID_FROM_TABLE)
               ? Platform::PR_LONGTERM_ENTRYID_FROM_TABLE
               : Platform::PR_ENTRYID;
}

void Folder::GetMessages(const std::atomic<bool>& stop, EntryIDVector& messages) const
{
    bool unicode = false;
    const TablePtr table = Table(false, unicode);
    MAPIUtils::GetEntryIDsFromTable(table, IdentifierColumn(table), stop, messages);
}

void Folder::GetSubFolders(const std::atomic<bool>& stop, EntryIDVector& folders) const
{
    bool unicode = false;
    const TablePtr table = Table(true, unicode);
    MAPIUtils::GetEntryIDsFromTable(table, IdentifierColumn(table), stop, folders);
}

void Folder::GetSubFolders(const std::atomic<bool>& stop, EntryIDAndStringVector& folders) const
{
    bool unicode = false;
    const TablePtr table = Table(true, unicode);
    MAPIUtils::GetEntryIDsAndStringsFromTable(table, IdentifierColumn(table),
                                              unicode ? Platform::PR_DISPLAY_NAME_W : Platform::PR_DISPLAY_NAME_A,
                                              unicode, stop, folders);
}

void Folder::GetAccessRights(EntryIDVector& users, EntryIDVector& lists, Vorsk::FastVector<std::uint32_t>& userRights,
                             Vorsk::FastVector<std::uint32_t>& listRights, std::uint32_t& defaultRights,
                             std::uint32_t& anonymousRights, std::uint32_t& ownRights,
                             const AddressBook& addressBook) const
{
    users.clear();
    lists.clear();
    userRights.clear();
    listRights.clear();
    defaultRights = anonymousRights = NO_RIGHTS_VALUE;
    {
        MAPIUtils::PropValue rights;
        MAPIUtils::GetPropW(m_Folder.Get(), Platform::PR_RIGHTS, 0, rights);
        ownRights = Platform::PROP_TYPE(rights[0].ulPropTag) == Platform::PT_LONG
                        ? static_cast<std::uint32_t>(rights[0].Value.l)
                        : NO_RIGHTS_VALUE;
    }
    Platform::IUnknown* opened = nullptr;
    const Platform::HRESULT result =
        m_Folder->OpenProperty(Platform::PR_ACL_TABLE, &Platform::IID_IExchangeModifyTable, 0, 0, &opened);
    if (result == Platform::E_NOINTERFACE) {
        // The store keeps no permissions.
        defaultRights = ALL_RIGHTS;
        ownRights = NO_RIGHTS_VALUE;
        return;
    }
    CheckMAPI(result);
    const Vorsk::SmartPtr<Platform::IUnknown> object(opened, false);
    const auto permissions =
        QueryInterfaceOf<Platform::IExchangeModifyTable>(object.Get(), Platform::IID_IExchangeModifyTable);
    Platform::IMAPITable* table = nullptr;
    CheckMAPI(permissions->GetTable(0, &table));
    const TablePtr held(table, false);
    const MAPIUtils::PropTagArray columns(3, Platform::PR_MEMBER_ID, Platform::PR_ENTRYID, Platform::PR_MEMBER_RIGHTS);
    Detail::MAPIRows rows;
    CheckMAPI(Detail::MAPI().QueryAllRows(table, columns.GetPtr(), nullptr, nullptr, 0, rows.Receive()));
    for (std::uint32_t index = 0; index < rows.Count(); ++index) {
        const Platform::SRow& row = rows.Row(index);
        if (row.cValues < 3 || Platform::PROP_TYPE(row.lpProps[0].ulPropTag) != Platform::PT_I8)
            continue;
        const std::uint32_t rights = Platform::PROP_TYPE(row.lpProps[2].ulPropTag) == Platform::PT_LONG
                                         ? static_cast<std::uint32_t>(row.lpProps[2].Value.l)
                                         : NO_RIGHTS_VALUE;
        const std::int64_t member = row.lpProps[0].Value.li.QuadPart;
        if (member == 0) {
            defaultRights = rights;
        } else if (member == -1) {
            anonymousRights = rights;
        } else {
            const EntryIDPtr entryId(new EntryID(row.lpProps[1]));
            Vorsk::SmartPtr<Platform::IUnknown> entry;
            const std::uint32_t type = MAPIUtils::OpenEntry(addressBook.Get(), *entryId, entry);
            if (type == Platform::MAPI_MAILUSER) {
                users.push_back(entryId);
                userRights.push_back(rights);
            } else if (type == Platform::MAPI_DISTLIST) {
                lists.push_back(entryId);
                listRights.push_back(rights);
            }
        }
    }
}

void Folder::GetSecurityIDsFromDistList(SecurityIDSet& accounts, const Vorsk::SmartPtr<Platform::IDistList>& list,
                                        const Vorsk::SmartPtr<Platform::IAddrBook>& addressBook, const Session* session)
{
    ExpandedLists expanded(session);
    EntryID self;
    MAPIUtils::GetEntryIDProperty(list.Get(), Platform::PR_ENTRYID, self);
    if (self.Size() != 0)
        expanded.Enter(self);
    ExpandDistList(accounts, list, addressBook, expanded);
}

} // namespace VorskMAPI
