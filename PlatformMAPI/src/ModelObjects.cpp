/*
 * Puts the MAPI interfaces over the entries of a world: a session opens the stores of its profile,
 * a store or folder opens entries of that store, a message opens its attachments and an attachment
 * its embedded message. Lists and the address book open users, lists and folders through one
 * shared helper. What an object lists is copied into property bags and handed to a MemoryTable, so
 * later changes do not show in a table already given out. Property calls share one template,
 * PropObject, which works on whatever bag the object's Bag() names. The usual order in a call is
 * the world's lock, the scripted failure, the arguments, then the work. Objects share ownership of
 * the world but refer to their entry by plain reference.
 */
#include "ModelObjects.h"

#include "ByteStream.h"
#include "MemoryTable.h"
#include "PlatformValues.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>
#include <PlatformMAPI/MAPITags.h>

#include <cstring>

namespace Platform::MailModel {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// An attachment has no entry of its own, so its message stands in as the one scripted failures are
// checked against, while the properties come from the attachment's bag.
class AttachObject : public PropObject<IAttach> {
public:
    AttachObject(std::shared_ptr<World> world, Message& message, Attachment& attachment)
        : PropObject(std::move(world), &message), m_Use(message), m_Attachment(attachment)
    {
    }

private:
    PropertyBag& Bag() override { return m_Attachment.properties; }
    HRESULT OpenObject(std::uint32_t tag, const IID& iid, IUnknown** object) override
    {
        // Reached from OpenProperty for interfaces other than IStream. Only the property's id is
        // compared, so the type in `tag` does not matter; an attachment without an embedded
        // message gives the same answer as a wrong property.
        if (PROP_ID(tag) != PROP_ID(PR_ATTACH_DATA_OBJ) || m_Attachment.embedded == nullptr)
            return MAPI_E_NOT_FOUND;
        if (iid != IID_IMessage)
            return MAPI_E_INTERFACE_NOT_SUPPORTED;
        IMessage* message = nullptr;
        (new MessageObject(m_World, *m_Attachment.embedded))->HandOut(&message);
        *object = message;
        return S_OK;
    }
    bool Offers(REFIID iid) const override { return iid == IID_IAttachment; }

    // The attachment is its message's: the message stays while the object lives.
    MessageUse m_Use;
    Attachment& m_Attachment;
};

// Leaves Bag as it is, since there is an entry to pass to the base; the profile section and the
// address book have none and must name a bag themselves.
class MailUserObject : public PropObject<IMailUser> {
public:
    MailUserObject(std::shared_ptr<World> world, Entry& user) : PropObject(std::move(world), &user) {}

private:
    bool Offers(REFIID iid) const override { return iid == IID_IMailUser; }
};

// The section belongs to a profile, not to an entry, so the base gets a null entry and scripted
// failures are checked without one.
class ProfileSectionObject : public PropObject<IProfSect> {
public:
    ProfileSectionObject(std::shared_ptr<World> world, Profile& profile)
        : PropObject(std::move(world), nullptr), m_Profile(profile)
    {
    }

private:
    PropertyBag& Bag() override { return m_Profile.section; }
    bool Offers(REFIID iid) const override { return iid == IID_IProfSect; }
    Profile& m_Profile;
};

// What opening PR_ACL_TABLE on a folder gives. FolderObject::OpenObject makes it only after it has
// seen that the folder has permissions, and GetTable relies on that: it dereferences them without
// a test of its own.
class PermissionsObject : public ComObject<IExchangeModifyTable> {
public:
    PermissionsObject(std::shared_ptr<World> world, Folder& folder) : m_World(std::move(world)), m_Folder(folder) {}

    HRESULT GetTable(std::uint32_t flags, IMAPITable** table) override
    {
        Guard guard(m_World->Lock());
        const HRESULT scripted = m_World->Check("GetTable", flags, &m_Folder);
        if (FAILED(scripted))
            return scripted;
        std::vector<PropertyBag> rows;
        for (const PermissionRow& member : *m_Folder.permissions) {
            PropertyBag row;
            row.Set(PR_MEMBER_ID, member.memberId);
            row.Set(PR_ENTRYID, member.entryId);
            row.Set(PR_MEMBER_RIGHTS, static_cast<std::int64_t>(member.rights));
            // The name comes from the member's entry as it is at the time of the call. A member
            // without a known entry, or whose entry has no name, is still listed, just without
            // PR_MEMBER_NAME_W.
            if (Entry* known = m_World->Find(member.entryId))
                if (const Value* name = known->properties.Find(PR_DISPLAY_NAME_W))
                    row.Set(PR_MEMBER_NAME_W, *name);
            rows.push_back(std::move(row));
        }
        return (new MemoryTable(m_World, &m_Folder, flags & MAPI_UNICODE, std::move(rows),
                                {PR_MEMBER_ID, PR_ENTRYID, PR_MEMBER_RIGHTS, PR_MEMBER_NAME_W}))
            ->HandOut(table);
    }

private:
    bool Answers(REFIID iid) const override { return iid == IID_IExchangeModifyTable; }
    std::shared_ptr<World> m_World;
    Folder& m_Folder;
};

// The list class and the function below need each other: a list opens entries through the
// function, and the function makes list objects.
class DistListObject;

// Opens an address book entry: mail users, lists, and folders that lists
// may name; entries taken out of the address book are not found.
HRESULT OpenAddressBookEntry(const std::shared_ptr<World>& world, Entry* entry, std::uint32_t* objectType,
                             IUnknown** object);

// A list holds only the identifiers of its members; their types and names are looked up in the
// world when a table is asked for.
class DistListObject : public PropObject<IDistList> {
public:
    DistListObject(std::shared_ptr<World> world, DistList& list) : PropObject(std::move(world), &list), m_List(list) {}

    HRESULT GetContentsTable(std::uint32_t flags, IMAPITable** table) override
    {
        Guard guard(m_World->Lock());
        const HRESULT scripted = m_World->Check("GetContentsTable", flags, &m_List);
        if (FAILED(scripted))
            return scripted;
        std::vector<PropertyBag> rows;
        for (const Bytes& member : m_List.members) {
            PropertyBag row;
            row.Set(PR_ENTRYID, member);
            // A member the world does not know keeps its row with the identifier alone, so the
            // table has as many rows as the list has members.
            if (Entry* known = m_World->Find(member)) {
                row.Set(PR_OBJECT_TYPE, static_cast<std::int64_t>(known->ObjectType()));
                if (const Value* name = known->properties.Find(PR_DISPLAY_NAME_W))
                    row.Set(PR_DISPLAY_NAME_W, *name);
            }
            rows.push_back(std::move(row));
        }
        return (new MemoryTable(m_World, &m_List, flags & MAPI_UNICODE, std::move(rows),
                                {PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_NAME_W}))
            ->HandOut(table);
    }
    HRESULT GetHierarchyTable(std::uint32_t flags, IMAPITable**) override
    {
        Guard guard(m_World->Lock());
        const HRESULT scripted = m_World->Check("GetHierarchyTable", flags, &m_List);
        // There is no hierarchy to give, yet a scripted failure still comes before the plain
        // refusal.
        return FAILED(scripted) ? scripted : MAPI_E_NO_SUPPORT;
    }
    HRESULT OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID*, std::uint32_t flags,
                      std::uint32_t* objectType, IUnknown** object) override
    {
        Guard guard(m_World->Lock());
        const HRESULT scripted = m_World->Check("OpenEntry", flags, &m_List);
        if (FAILED(scripted))
            return scripted;
        // The entry is looked up in the whole world and need not be a member of this list. An
        // unknown identifier arrives as null and is answered by the helper with MAPI_E_NOT_FOUND.
        return OpenAddressBookEntry(m_World, m_World->Find(entryIdSize, entryId), objectType, object);
    }

private:
    bool Offers(REFIID iid) const override { return AnyOf(iid, {IID_IMAPIContainer, IID_IDistList}); }
    DistList& m_List;
};

// Stands for no entry: its bag starts empty and belongs to this one object, so two address book
// objects do not share properties.
class AddressBookObject : public PropObject<IAddrBook> {
public:
    explicit AddressBookObject(std::shared_ptr<World> world) : PropObject(std::move(world), nullptr) {}

    HRESULT OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID*, std::uint32_t flags,
                      std::uint32_t* objectType, IUnknown** object) override
    {
        Guard guard(m_World->Lock());
        const HRESULT scripted = m_World->Check("OpenEntry", flags, nullptr);
        if (FAILED(scripted))
            return scripted;
        return OpenAddressBookEntry(m_World, m_World->Find(entryIdSize, entryId), objectType, object);
    }

private:
    PropertyBag& Bag() override { return m_Properties; }
    bool Offers(REFIID iid) const override { return iid == IID_IAddrBook; }
    PropertyBag m_Properties;
};

HRESULT OpenAddressBookEntry(const std::shared_ptr<World>& world, Entry* entry, std::uint32_t* objectType,
                             IUnknown** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    if (entry == nullptr)
        return MAPI_E_NOT_FOUND;
    IUnknown* opened = nullptr;
    // The type reported by the entry also decides the static_cast, so ObjectType must agree with
    // the entry's real class.
    switch (entry->ObjectType()) {
    case MAPI_MAILUSER:
        if (!world->InAddressBook(*entry))
            return MAPI_E_NOT_FOUND;
        opened = new MailUserObject(world, *entry);
        break;
    case MAPI_DISTLIST:
        if (!world->InAddressBook(*entry))
            return MAPI_E_NOT_FOUND;
        opened = new DistListObject(world, static_cast<DistList&>(*entry));
        break;
    // Not asked whether it is in the address book, unlike users and lists. Making the object also
    // runs the folder's refresh.
    case MAPI_FOLDER:
        opened = new FolderObject(world, static_cast<Folder&>(*entry));
        break;
    default:
        return MAPI_E_NOT_FOUND;
    }
    // This reference is the caller's, who must release it.
    opened->AddRef();
    *object = opened;
    if (objectType != nullptr)
        *objectType = entry->ObjectType();
    return S_OK;
}

// Opens a folder or message of `store`.
HRESULT OpenStoreEntry(const std::shared_ptr<World>& world, const Store& store, Entry* entry,
                       std::uint32_t* objectType, IUnknown** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    IUnknown* opened = nullptr;
    if (entry != nullptr && entry->ObjectType() == MAPI_FOLDER) {
        auto& folder = static_cast<Folder&>(*entry);
        // The entry was found among those of the whole world, so it may belong to another store.
        // The stores are compared by address, and a foreign entry is left unopened.
        if (&folder.GetStore() == &store)
            opened = new FolderObject(world, folder);
    } else if (entry != nullptr && entry->ObjectType() == MAPI_MESSAGE) {
        // The store is compared before the object is made, because a MessageObject takes a use of
        // its message, which loads it.
        auto& message = static_cast<Message&>(*entry);
        if (&message.GetStore() == &store)
            opened = new MessageObject(world, message);
    }
    // An unknown identifier, an entry that is neither folder nor message and one of another store
    // all end here and look the same to the caller.
    if (opened == nullptr)
        return MAPI_E_NOT_FOUND;
    opened->AddRef();
    *object = opened;
    if (objectType != nullptr)
        *objectType = entry->ObjectType();
    return S_OK;
}

// The identifier a table lists for an entry.
const Bytes& TableID(const Store& store, const Entry& entry)
{
    // A store can list short-term identifiers in PR_ENTRYID; the folder tables then still carry
    // the full one in PR_LONGTERM_ENTRYID_FROM_TABLE.
    return store.shortTermIDsInTables ? entry.ShortTermEntryID() : entry.EntryID();
}

} // namespace

// ---- Properties --------------------------------------------------------------------

template <class Interface>
HRESULT PropObject<Interface>::GetProps(const SPropTagArray* tags, std::uint32_t flags, std::uint32_t* count,
                                        SPropValue** values)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetProps", flags, m_Entry);
    if (FAILED(scripted))
        return scripted;
    if (count == nullptr || values == nullptr)
        return E_INVALIDARG;
    std::vector<std::uint32_t> wanted = TagsOf(tags);
    // No tags means all the bag has. Their types are dropped to PT_UNSPECIFIED so that Read is not
    // held to the type each is listed with.
    if (tags == nullptr)
        for (std::uint32_t tag : Bag().Tags())
            wanted.push_back(CHANGE_PROP_TYPE(tag, PT_UNSPECIFIED));
    std::vector<Value> read;
    bool missing = false;
    // One value is read for each tag, in order, so values and tags match by position. What cannot
    // be read keeps its place as a PT_ERROR value and turns the result into a warning: two tags
    // with one missing give a count of 2 and MAPI_W_ERRORS_RETURNED, which is a success code.
    for (std::uint32_t tag : wanted) {
        read.push_back(Bag().Read(tag, flags & MAPI_UNICODE, EightBitOnly()));
        missing = missing || read.back().type == PT_ERROR;
    }
    const HRESULT result = NewValueArray(wanted, read, values);
    if (FAILED(result))
        return result;
    *count = static_cast<std::uint32_t>(wanted.size());
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

template <class Interface>
HRESULT PropObject<Interface>::GetPropList(std::uint32_t flags, SPropTagArray** tags)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetPropList", flags, m_Entry);
    if (FAILED(scripted))
        return scripted;
    if (tags == nullptr)
        return E_INVALIDARG;
    std::vector<std::uint32_t> list = Bag().Tags();
    for (std::uint32_t& tag : list) {
        const std::uint32_t type = PROP_TYPE(tag);
        // MV_FLAG is masked out for the test and put back in the new tag, so a multi-valued text
        // stays multi-valued: PT_MV_UNICODE is listed as PT_MV_STRING8 without MAPI_UNICODE. Tags
        // that are not text keep their type.
        if ((type & ~MV_FLAG) == PT_STRING8 || (type & ~MV_FLAG) == PT_UNICODE)
            tag = CHANGE_PROP_TYPE(tag, (type & MV_FLAG) | ((flags & MAPI_UNICODE) ? PT_UNICODE : PT_STRING8));
    }
    return NewTagArray(list, tags);
}

template <class Interface>
HRESULT PropObject<Interface>::OpenProperty(std::uint32_t tag, const IID* iid, std::uint32_t, std::uint32_t flags,
                                            IUnknown** object)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("OpenProperty", flags, m_Entry);
    if (FAILED(scripted))
        return scripted;
    if (iid == nullptr || object == nullptr)
        return E_INVALIDARG;
    *object = nullptr;
    // Interfaces other than a stream are left to the object's own OpenObject. `*object` is already
    // null here, so a failure from now on leaves the caller no stale pointer.
    if (*iid != IID_IStream)
        return OpenObject(tag, *iid, object);
    // An object limited to 8-bit text answers a Unicode tag as if the property were missing,
    // before anything is read.
    if (EightBitOnly() && PROP_TYPE(tag) == PT_UNICODE)
        return MAPI_E_NOT_FOUND;
    // The value read is a copy of its own: the stream takes its bytes.
    Value value = Bag().Read(tag, true, EightBitOnly());
    auto bytes = std::make_shared<std::string>();
    switch (value.type) {
    case PT_BINARY:
    case PT_STRING8:
        *bytes = std::move(value.bytes);
        break;
    // The length is in bytes and no closing null is added: a text of three UTF-16 units gives a
    // stream of 6 bytes.
    case PT_UNICODE:
        // UTF-16 in the machine's (little-endian) order, as the platform streams it.
        bytes->assign(reinterpret_cast<const char*>(value.text.data()), value.text.size() * sizeof(char16_t));
        break;
    case PT_ERROR:
        return MAPI_E_NOT_FOUND;
    // The property exists but is of a type, such as a number, that has no stream form here; hence
    // the interface is refused rather than the property reported missing.
    default:
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    IStream* stream = nullptr;
    (new ByteStream(std::move(bytes)))->HandOut(&stream);
    *object = stream;
    return S_OK;
}

template <class Interface>
HRESULT PropObject<Interface>::OpenObject(std::uint32_t, const IID&, IUnknown**)
{
    // The answer for objects that open nothing but streams; AttachObject and FolderObject override
    // it.
    return MAPI_E_NO_SUPPORT;
}

template <class Interface>
HRESULT PropObject<Interface>::GetNamesFromIDs(SPropTagArray** tags, const GUID* propertySet, std::uint32_t flags,
                                               std::uint32_t* count, MAPINAMEID*** names)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetNamesFromIDs", flags, m_Entry);
    if (FAILED(scripted))
        return scripted;
    if (tags == nullptr || count == nullptr || names == nullptr)
        return E_INVALIDARG;
    std::vector<std::uint32_t> wanted = TagsOf(*tags);
    // Without tags, the names of the object's own named properties are wanted; MAPI gives these
    // the ids from 0x8000 up. The tags chosen go back to the caller, who needs them to tell which
    // name belongs to which property.
    if (*tags == nullptr) {
        for (std::uint32_t tag : Bag().Tags())
            if (PROP_ID(tag) >= 0x8000)
                wanted.push_back(tag);
        const HRESULT made = NewTagArray(wanted, tags);
        if (FAILED(made))
            return made;
    }
    void* block = nullptr;
    // One pointer more than needed keeps the size above zero when no names are wanted. The
    // records, GUIDs and texts are allocated as parts of this block, so the caller frees
    // everything with one MAPIFreeBuffer of the array.
    HRESULT result = MAPIAllocateBuffer(static_cast<std::uint32_t>(sizeof(MAPINAMEID*) * (wanted.size() + 1)), &block);
    if (FAILED(result))
        return result;
    auto** array = static_cast<MAPINAMEID**>(block);
    bool missing = false;
    for (std::size_t index = 0; index < wanted.size(); ++index) {
        array[index] = nullptr;
        // Declared inside the loop so that nothing of the previous name is left when the next one
        // is looked up.
        GUID set{};
        std::uint32_t kind = 0;
        std::int32_t number = 0;
        std::u16string name;
        // An id without a name, or with a name from another set than the one asked for, leaves a
        // null pointer in its place. Positions still match the tags, and the result becomes a
        // warning.
        if (!m_World->NameOf(static_cast<std::uint16_t>(PROP_ID(wanted[index])), set, kind, number, name) ||
            (propertySet != nullptr && !(*propertySet == set))) {
            missing = true;
            continue;
        }
        void* record = nullptr;
        void* guid = nullptr;
        if (FAILED(result = MAPIAllocateMore(sizeof(MAPINAMEID), block, &record)) ||
            FAILED(result = MAPIAllocateMore(sizeof(GUID), block, &guid))) {
            // Frees the records already linked to the block as well; `count` and `names` have not
            // been written yet.
            MAPIFreeBuffer(block);
            return result;
        }
        auto* entry = static_cast<MAPINAMEID*>(record);
        std::memcpy(guid, &set, sizeof set);
        entry->lpguid = static_cast<GUID*>(guid);
        entry->ulKind = kind;
        // `ulKind` tells the caller which member of the union holds the name, so exactly the
        // matching one is set.
        if (kind == MNID_ID) {
            entry->Kind.lID = number;
        } else {
            void* text = nullptr;
            // The closing null is counted: a name of 4 units takes 10 bytes.
            if (FAILED(result = MAPIAllocateMore(static_cast<std::uint32_t>((name.size() + 1) * sizeof(char16_t)),
                                                 block, &text))) {
                MAPIFreeBuffer(block);
                return result;
            }
            std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(char16_t));
            entry->Kind.lpwstrName = static_cast<char16_t*>(text);
        }
        array[index] = entry;
    }
    *count = static_cast<std::uint32_t>(wanted.size());
    *names = array;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

template <class Interface>
HRESULT PropObject<Interface>::GetIDsFromNames(std::uint32_t count, MAPINAMEID** names, std::uint32_t flags,
                                               SPropTagArray** tags)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetIDsFromNames", flags, m_Entry);
    if (FAILED(scripted))
        return scripted;
    // A count of 0 may come with null names and gives an empty array.
    if (tags == nullptr || (count != 0 && names == nullptr))
        return E_INVALIDARG;
    std::vector<std::uint32_t> found;
    bool missing = false;
    for (std::uint32_t index = 0; index < count; ++index) {
        const MAPINAMEID* name = names[index];
        std::uint16_t id = 0;
        // A null name, or one without a property set, is not looked up and keeps id 0, which
        // counts as not found.
        if (name != nullptr && name->lpguid != nullptr)
            id = m_World->NamedID(*name->lpguid, name->ulKind, name->ulKind == MNID_ID ? name->Kind.lID : 0,
                                  name->ulKind == MNID_STRING && name->Kind.lpwstrName != nullptr
                                      ? std::u16string(name->Kind.lpwstrName)
                                      : std::u16string(),
                                  flags & MAPI_CREATE);
        // A name says nothing of the property's type, so a found id comes back untyped: 0x8001
        // gives 0x80010000. A name without an id holds its place with 0x0000000A, PT_ERROR and id
        // 0, so the array lines up with the names given.
        found.push_back(id != 0 ? PROP_TAG(PT_UNSPECIFIED, id) : PROP_TAG(PT_ERROR, 0));
        missing = missing || id == 0;
    }
    const HRESULT result = NewTagArray(found, tags);
    if (FAILED(result))
        return result;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// ---- Folders ----------------------------------------------------------------------------

FolderObject::FolderObject(std::shared_ptr<World> world, Folder& folder)
    : PropObject(std::move(world), &folder), m_Folder(folder)
{
    // OpenStoreEntry and OpenAddressBookEntry come here with the lock already held, which works
    // because it is recursive. `world` has been moved from by now, so the member must be used.
    Guard guard(m_World->Lock());
    // The hook is optional. It runs whenever an object is made over the folder, so the lists read
    // through this object come after it; asking the same object for another table does not run it
    // again.
    if (m_Folder.refresh)
        m_Folder.refresh(m_Folder);
}

HRESULT FolderObject::GetContentsTable(std::uint32_t flags, IMAPITable** table)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetContentsTable", flags, &m_Folder);
    if (FAILED(scripted))
        return scripted;
    const Store& store = m_Folder.GetStore();
    std::vector<PropertyBag> rows;
    // Only identifiers are copied and no use of a message is taken, so a folder can be listed
    // without keeping its messages loaded.
    for (const auto& message : m_Folder.Messages()) {
        PropertyBag row;
        row.Set(PR_ENTRYID, TableID(store, *message));
        row.Set(PR_LONGTERM_ENTRYID_FROM_TABLE, message->EntryID());
        row.Set(PR_PARENT_ENTRYID, m_Folder.EntryID());
        row.Set(PR_OBJECT_TYPE, static_cast<std::int64_t>(MAPI_MESSAGE));
        rows.push_back(std::move(row));
    }
    std::vector<std::uint32_t> columns = {PR_ENTRYID, PR_PARENT_ENTRYID, PR_OBJECT_TYPE};
    // Decides only whether the column is among those shown by default. The rows carry the value in
    // any case, so a client that names the column through SetColumns can read it from a store that
    // does not list it.
    if (store.longTermColumn)
        columns.push_back(PR_LONGTERM_ENTRYID_FROM_TABLE);
    return (new MemoryTable(m_World, &m_Folder, flags & MAPI_UNICODE, std::move(rows), std::move(columns)))
        ->HandOut(table);
}

HRESULT FolderObject::GetHierarchyTable(std::uint32_t flags, IMAPITable** table)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetHierarchyTable", flags, &m_Folder);
    if (FAILED(scripted))
        return scripted;
    const Store& store = m_Folder.GetStore();
    std::vector<PropertyBag> rows;
    // One level only: a client walks deeper by opening a subfolder and asking that one for its
    // table.
    for (const auto& folder : m_Folder.SubFolders()) {
        PropertyBag row;
        row.Set(PR_ENTRYID, TableID(store, *folder));
        row.Set(PR_LONGTERM_ENTRYID_FROM_TABLE, folder->EntryID());
        row.Set(PR_PARENT_ENTRYID, m_Folder.EntryID());
        row.Set(PR_OBJECT_TYPE, static_cast<std::int64_t>(MAPI_FOLDER));
        // Set under the type the value really has, so that tag and value agree when the name is
        // held as 8-bit text. A folder without a name gets a row without one.
        if (const Value* name = folder->properties.Find(PR_DISPLAY_NAME_W))
            row.Set(CHANGE_PROP_TYPE(PR_DISPLAY_NAME_W, name->type), *name);
        rows.push_back(std::move(row));
    }
    std::vector<std::uint32_t> columns = {PR_ENTRYID, PR_PARENT_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_NAME_W};
    if (store.longTermColumn)
        columns.push_back(PR_LONGTERM_ENTRYID_FROM_TABLE);
    return (new MemoryTable(m_World, &m_Folder, flags & MAPI_UNICODE, std::move(rows), std::move(columns)))
        ->HandOut(table);
}

HRESULT FolderObject::OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID*, std::uint32_t flags,
                                std::uint32_t* objectType, IUnknown** object)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("OpenEntry", flags, &m_Folder);
    if (FAILED(scripted))
        return scripted;
    // Opens whatever folder or message the same store holds, not only what lies in this folder.
    return OpenStoreEntry(m_World, m_Folder.GetStore(), m_World->Find(entryIdSize, entryId), objectType, object);
}

HRESULT FolderObject::OpenObject(std::uint32_t tag, const IID& iid, IUnknown** object)
{
    // The whole tag is compared, type included, unlike the attachment's data object, where the id
    // is enough.
    if (tag != PR_ACL_TABLE)
        return MAPI_E_NO_SUPPORT;
    // A store without permissions offers no permission table.
    if (!m_Folder.permissions || iid != IID_IExchangeModifyTable)
        return E_NOINTERFACE;
    IExchangeModifyTable* permissions = nullptr;
    (new PermissionsObject(m_World, m_Folder))->HandOut(&permissions);
    *object = permissions;
    return S_OK;
}

// ---- Messages -----------------------------------------------------------------------------

MessageObject::MessageObject(std::shared_ptr<World> world, Message& message)
    : PropObject(std::move(world), &message), m_Message(message), m_Use(message)
{
}

HRESULT MessageObject::GetAttachmentTable(std::uint32_t flags, IMAPITable** table)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetAttachmentTable", flags, &m_Message);
    if (FAILED(scripted))
        return scripted;
    std::vector<PropertyBag> rows;
    for (const auto& attachment : m_Message.Attachments()) {
        // Every property but the attachment's data, which is not copied.
        PropertyBag row;
        for (const std::uint32_t tag : attachment->properties.Tags())
            if (PROP_ID(tag) != PROP_ID(PR_ATTACH_DATA_BIN))
                row.Set(tag, *attachment->properties.Find(tag));
        rows.push_back(std::move(row));
    }
    auto* attachments = new MemoryTable(m_World, &m_Message, flags & MAPI_UNICODE, std::move(rows),
                                        {PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_DISPLAY_NAME_W, PR_RECORD_KEY});
    // The rows are copies, but the table goes on asking its owner for scripted failures and for
    // the text form. Its own use keeps what the message holds after this object is released.
    attachments->Keep(MessageUse(m_Message));
    return attachments->HandOut(table);
}

HRESULT MessageObject::OpenAttach(std::uint32_t number, const IID*, std::uint32_t flags, IAttach** attachment)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("OpenAttach", flags, &m_Message);
    if (FAILED(scripted))
        return scripted;
    if (attachment == nullptr)
        return E_INVALIDARG;
    // This is a plain pointer into what the message holds. It stays good because this object keeps
    // a use of the message until AttachObject has taken its own.
    Attachment* found = m_Message.FindAttachment(number);
    if (found == nullptr)
        return MAPI_E_NOT_FOUND;
    return (new AttachObject(m_World, m_Message, *found))->HandOut(attachment);
}

// ---- Stores ---------------------------------------------------------------------------------

StoreObject::StoreObject(std::shared_ptr<World> world, Store& store)
    : PropObject(std::move(world), &store), m_Store(store)
{
}

HRESULT StoreObject::Advise(std::uint32_t entryIdSize, const ENTRYID* entryId, std::uint32_t eventMask,
                            IMAPIAdviseSink* sink, std::uint32_t* connection)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("Advise", eventMask, &m_Store);
    if (FAILED(scripted))
        return scripted;
    if (sink == nullptr || connection == nullptr)
        return E_INVALIDARG;
    // A store without notifications refuses before the identifier is looked at, so even an unknown
    // entry gives MAPI_E_NO_SUPPORT here.
    if (!m_Store.notifications)
        return MAPI_E_NO_SUPPORT;
    // Left empty when no entry is named, which stands for the whole store and is accepted only
    // with wholeStoreAdvise. Otherwise it takes the entry's own EntryID, whichever identifier the
    // caller used to name it.
    Bytes watched;
    if (entryIdSize != 0 && entryId != nullptr) {
        Entry* entry = m_World->Find(entryIdSize, entryId);
        if (entry == nullptr)
            return MAPI_E_NOT_FOUND;
        watched = entry->EntryID();
    } else if (!m_Store.wholeStoreAdvise) {
        return MAPI_E_NO_SUPPORT;
    }
    *connection = m_World->Advise(m_Store, watched, sink);
    return S_OK;
}

HRESULT StoreObject::Unadvise(std::uint32_t connection)
{
    {
        // The inner block gives the lock back before World::Unadvise is called, where Advise keeps
        // it to the end. Widening the block would make that call run, and wait for anything it
        // waits for, with the lock held.
        Guard guard(m_World->Lock());
        const HRESULT scripted = m_World->Check("Unadvise", 0, &m_Store);
        if (FAILED(scripted))
            return scripted;
    }
    return m_World->Unadvise(connection) ? S_OK : MAPI_E_NOT_FOUND;
}

HRESULT StoreObject::OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID*, std::uint32_t flags,
                               std::uint32_t* objectType, IUnknown** object)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("OpenEntry", flags, &m_Store);
    if (FAILED(scripted))
        return scripted;
    // An empty identifier means the root folder, the usual way into a store. Others are looked up
    // in the whole world, and OpenStoreEntry turns away what is not of this store.
    Entry* entry = entryIdSize == 0 ? &m_Store.Root() : m_World->Find(entryIdSize, entryId);
    return OpenStoreEntry(m_World, m_Store, entry, objectType, object);
}

// ---- Sessions and profiles -------------------------------------------------------------------

SessionObject::SessionObject(std::shared_ptr<World> world, Profile& profile)
    : m_World(std::move(world)), m_Profile(profile)
{
}

HRESULT SessionObject::GetMsgStoresTable(std::uint32_t flags, IMAPITable** table)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetMsgStoresTable", flags, nullptr);
    if (FAILED(scripted))
        return scripted;
    std::vector<PropertyBag> rows;
    for (const Store* store : m_Profile.stores) {
        PropertyBag row;
        // The store is given twice: once as the one that decides which kind of identifier is
        // listed, once as the entry listed.
        row.Set(PR_ENTRYID, TableID(*store, *store));
        if (const Value* name = store->properties.Find(PR_DISPLAY_NAME_W))
            row.Set(CHANGE_PROP_TYPE(PR_DISPLAY_NAME_W, name->type), *name);
        if (const Value* resource = store->properties.Find(PR_RESOURCE_FLAGS))
            row.Set(PR_RESOURCE_FLAGS, *resource);
        row.Set(PR_OBJECT_TYPE, static_cast<std::int64_t>(MAPI_STORE));
        rows.push_back(std::move(row));
    }
    // The table spans several stores, so it has no owner: its scripted failures are checked
    // without an entry, and no store's 8-bit limit applies to its texts.
    return (new MemoryTable(m_World, nullptr, flags & MAPI_UNICODE, std::move(rows),
                            {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_RESOURCE_FLAGS, PR_OBJECT_TYPE}))
        ->HandOut(table);
}

HRESULT SessionObject::OpenMsgStore(std::uintptr_t, std::uint32_t entryIdSize, const ENTRYID* entryId, const IID*,
                                    std::uint32_t flags, IMsgStore** store)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("OpenMsgStore", flags, nullptr);
    if (FAILED(scripted))
        return scripted;
    if (store == nullptr)
        return E_INVALIDARG;
    Entry* entry = m_World->Find(entryIdSize, entryId);
    // Only stores of this profile open. They are compared by address with the entry found, so an
    // unknown identifier, a folder's or that of a store outside the profile matches none and gives
    // MAPI_E_NOT_FOUND.
    for (Store* held : m_Profile.stores)
        if (held == entry)
            return (new StoreObject(m_World, *held))->HandOut(store);
    return MAPI_E_NOT_FOUND;
}

HRESULT SessionObject::OpenAddressBook(std::uintptr_t, const IID*, std::uint32_t flags, IAddrBook** addressBook)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("OpenAddressBook", flags, nullptr);
    if (FAILED(scripted))
        return scripted;
    if (addressBook == nullptr)
        return E_INVALIDARG;
    return (new AddressBookObject(m_World))->HandOut(addressBook);
}

HRESULT SessionObject::OpenProfileSection(const MAPIUID* section, const IID*, std::uint32_t flags,
                                          IProfSect** profileSection)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("OpenProfileSection", flags, nullptr);
    if (FAILED(scripted))
        return scripted;
    if (section == nullptr || profileSection == nullptr)
        return E_INVALIDARG;
    // The global section is the one that can be opened, and it always shows this session's
    // profile.
    if (std::memcmp(section->ab, pbGlobalProfileSectionGuid.ab, sizeof section->ab) != 0)
        return MAPI_E_NOT_FOUND;
    return (new ProfileSectionObject(m_World, m_Profile))->HandOut(profileSection);
}

HRESULT SessionObject::CompareEntryIDs(std::uint32_t entryIdSize1, const ENTRYID* entryId1, std::uint32_t entryIdSize2,
                                       const ENTRYID* entryId2, std::uint32_t flags, std::uint32_t* result)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("CompareEntryIDs", flags, nullptr);
    if (FAILED(scripted))
        return scripted;
    if (result == nullptr)
        return E_INVALIDARG;
    const Entry* first = m_World->Find(entryIdSize1, entryId1);
    const Entry* second = m_World->Find(entryIdSize2, entryId2);
    // Compared by the entries they lead to, not by their bytes, so two different identifiers that
    // the world resolves to one entry are the same.
    bool same = first != nullptr && first == second;
    // Bytes count only when neither identifier is known; one known and one unknown are different.
    // Two empty ones are the same, and memcmp is then skipped because their pointers may be null.
    if (!same && first == nullptr && second == nullptr && entryIdSize1 == entryIdSize2)
        same = entryIdSize1 == 0 || std::memcmp(entryId1, entryId2, entryIdSize1) == 0;
    *result = same ? 1 : 0;
    return S_OK;
}

HRESULT SessionObject::Logoff(std::uintptr_t, std::uint32_t flags, std::uint32_t)
{
    Guard guard(m_World->Lock());
    // Nothing is closed here: the answer is that of the scripted check alone, and objects opened
    // earlier still hold the world.
    return m_World->Check("Logoff", flags, nullptr);
}

// Tries the kinds of object one after the other. A null object fails each dynamic_cast and gives
// null, as do kinds not listed, such as tables and attachments, so callers must be ready for an
// empty pointer.
std::shared_ptr<World> WorldOf(IUnknown* object)
{
    if (const auto* session = dynamic_cast<const SessionObject*>(object))
        return session->GetWorld();
    if (const auto* store = dynamic_cast<const PropObject<IMsgStore>*>(object))
        return store->GetWorld();
    if (const auto* folder = dynamic_cast<const PropObject<IMAPIFolder>*>(object))
        return folder->GetWorld();
    if (const auto* message = dynamic_cast<const PropObject<IMessage>*>(object))
        return message->GetWorld();
    return nullptr;
}

HRESULT ProfileAdminObject::GetProfileTable(std::uint32_t flags, IMAPITable** table)
{
    Guard guard(m_World->Lock());
    const HRESULT scripted = m_World->Check("GetProfileTable", flags, nullptr);
    if (FAILED(scripted))
        return scripted;
    std::vector<PropertyBag> rows;
    // The profiles are read anew on each call. A table has no owner here either, since a profile
    // is not an entry.
    for (const Profile& profile : m_World->Profiles()) {
        PropertyBag row;
        row.Set(PR_DISPLAY_NAME_W, profile.name);
        row.Set(PR_DEFAULT_PROFILE, static_cast<std::int64_t>(profile.isDefault ? 1 : 0));
        rows.push_back(std::move(row));
    }
    return (new MemoryTable(m_World, nullptr, flags & MAPI_UNICODE, std::move(rows),
                            {PR_DISPLAY_NAME_W, PR_DEFAULT_PROFILE}))
        ->HandOut(table);
}

} // namespace Platform::MailModel
