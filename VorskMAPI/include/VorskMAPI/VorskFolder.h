#pragma once
// One opened folder of a store: its sub-folders and messages, listed by
// entry identifier, and its permission table turned into access rights.
//
// Listings read the long-term identifier column of the folder's tables
// when the table offers it (server stores put short-term identifiers in
// PR_ENTRYID, which stop working when the table goes), else PR_ENTRYID.
// They append, and stop early when another thread sets the stop flag.

#include <VorskMAPI/VorskMAPIExport.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskMAPIUtils.h>
#include <VorskMAPI/VorskMessage.h>

#include <PlatformMAPI/MAPIInterfaces.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <atomic>
#include <set>
#include <string>

namespace VorskMAPI {

class AddressBook;
class Session;

// Orders shared security identifiers by their identifiers.
struct VORSKMAPI_EXPORT SecurityIDPtrLess {
    bool operator()(const VorskSecurity::SecurityIDPtr& a, const VorskSecurity::SecurityIDPtr& b) const
    {
        return *a < *b;
    }
};
using SecurityIDSet = std::set<VorskSecurity::SecurityIDPtr, SecurityIDPtrLess>;

class VORSKMAPI_EXPORT Folder : public Vorsk::RefCounted {
public:
    // Rights of permission table members (PR_MEMBER_RIGHTS). These two
    // values mean: no value (a bit no right uses), and every right, given to
    // the default member of a folder whose store keeps no permissions.
    static constexpr std::uint32_t NO_RIGHTS_VALUE = 2048;
    static constexpr std::uint32_t ALL_RIGHTS = 2043;

    explicit Folder(const Vorsk::SmartPtr<Platform::IMAPIFolder>& folder);
    Folder(const Folder&) = default;
    Folder& operator=(const Folder&) = default;
    ~Folder() override;

    Folder OpenSubFolder(const EntryID& entryId) const;
    // The first direct sub-folder of that display name; MAPI_E_NOT_FOUND
    // when there is none (deeper folders do not count).
    Folder OpenSubFolder(const std::u16string& name) const;
    Message OpenMessage(const EntryID& entryId) const;

    void GetName(std::u16string& name) const;
    void GetEntryID(EntryID& entryId) const;
    void GetEntryID(std::u16string& text) const;
    void GetParentEntryID(EntryID& entryId) const;
    Vorsk::DateTime GetLastModificationTime() const;

    void GetMessages(const std::atomic<bool>& stop, EntryIDVector& messages) const;
    void GetSubFolders(const std::atomic<bool>& stop, EntryIDVector& folders) const;
    void GetSubFolders(const std::atomic<bool>& stop, EntryIDAndStringVector& folders) const;

    // The permission table: members split into mail users and distribution
    // lists with their rights, index for index; the rights of the default
    // and anonymous members (NO_RIGHTS_VALUE when the table has no such
    // row) and of the logged-on account. A store without permissions gives
    // no member, default ALL_RIGHTS, anonymous and own NO_RIGHTS_VALUE. A
    // member that the address book cannot open fails the whole call.
    void GetAccessRights(EntryIDVector& users, EntryIDVector& lists, Vorsk::FastVector<std::uint32_t>& userRights,
                         Vorsk::FastVector<std::uint32_t>& listRights, std::uint32_t& defaultRights,
                         std::uint32_t& anonymousRights, std::uint32_t& ownRights,
                         const AddressBook& addressBook) const;

    // Adds the accounts of every user of a distribution list, nested lists
    // expanded, to `accounts`. A list met again (by its long-term identifier
    // bytes, or one that `session`, when given, calls the same) is passed
    // over, so lists that contain each other end.
    static void GetSecurityIDsFromDistList(SecurityIDSet& accounts, const Vorsk::SmartPtr<Platform::IDistList>& list,
                                           const Vorsk::SmartPtr<Platform::IAddrBook>& addressBook,
                                           const Session* session = nullptr);

    const Vorsk::SmartPtr<Platform::IMAPIFolder>& Get() const { return m_Folder; }

private:
    // The contents or hierarchy table and whether its texts are Unicode.
    TablePtr Table(bool hierarchy, bool& unicode) const;
    // The identifier column of a table.
    static std::uint32_t IdentifierColumn(const TablePtr& table);

    Vorsk::SmartPtr<Platform::IMAPIFolder> m_Folder;
};

} // namespace VorskMAPI
