// The Maildir provider: profiles from the profile file, stores over
// Maildir++ trees, the machine's accounts as the address book.

#include <PlatformMAPI/MaildirProvider.h>

#include "MaildirFolders.h"
#include "MaildirReadAhead.h"
#include "Provider.h"
#include "TextForms.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <Platform/Accounts.h>
#include <Platform/FileAccessList.h>
#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>
#include <Platform/WalkedFolder.h>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace Platform {

std::string MaildirProfilesPath()
{
    if (const char* path = std::getenv("KYTO_MAPI_PROFILES"); path != nullptr && *path != '\0')
        return path;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::string(config) + "/kyto/mail-profiles.conf";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/kyto/mail-profiles.conf";
}

namespace MailModel {

namespace {

// Messages larger than this are listed but not read.
constexpr std::uint64_t MAXIMUM_MAILDIR_MESSAGE = 256u << 20;
// Member identifiers of permission rows: users and groups kept apart.
constexpr std::int64_t USER_MEMBER = std::int64_t{1} << 32;
constexpr std::int64_t GROUP_MEMBER = std::int64_t{2} << 32;
constexpr std::uint32_t READ_RIGHTS = frightsReadAny | frightsVisible;
// The message files read ahead of the one opened last: as many threads as
// keep up with a reader that does more than open messages, this many files
// ahead, and no more file read while those read and not yet opened hold
// more than this many bytes.
constexpr unsigned READ_AHEAD_THREADS = 2;
constexpr std::size_t READ_AHEAD_WINDOW = 16;
constexpr std::uint64_t READ_AHEAD_BYTES = 64u << 20;

unsigned ReadAheadThreads()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return processors <= 1 ? 1 : std::min(READ_AHEAD_THREADS, processors - 1);
}

struct StoreSpec {
    std::u16string name;
    std::string root;
};

struct ProfileSpec {
    std::u16string name;
    bool isDefault = false;
    std::vector<StoreSpec> stores;
};

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<ProfileSpec> ReadProfileFile(const std::string& path)
{
    std::vector<ProfileSpec> profiles;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            profiles.push_back(ProfileSpec{WidenUtf8(Trimmed(line.substr(1, line.size() - 2))), false, {}});
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos || profiles.empty())
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Trimmed(line.substr(equals + 1));
        if (key == "default") {
            profiles.back().isDefault = value == "yes" || value == "true" || value == "1";
        } else if (key == "store") {
            const auto bar = value.find('|');
            if (bar == std::string::npos)
                continue;
            const std::string root = Trimmed(value.substr(bar + 1));
            if (!root.empty() && root[0] == '/')
                profiles.back().stores.push_back(StoreSpec{WidenUtf8(Trimmed(value.substr(0, bar))), root});
        }
    }
    return profiles;
}

// 16 bytes naming a text: two 64-bit FNV-1a hashes of different bases.
Bytes KeyOf(const std::string& text)
{
    Bytes key;
    for (std::uint64_t hash : {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull}) {
        for (unsigned char byte : text)
            hash = (hash ^ byte) * 0x100000001B3ull;
        for (int shift = 0; shift < 64; shift += 8)
            key.push_back(static_cast<char>((hash >> shift) & 0xFF));
    }
    return key;
}

Bytes IdentifierOf(const Bytes& key, char kind, const std::string& tail)
{
    return Bytes(4, '\0') + key + kind + tail;
}

// Folder names longer than this are named in identifiers by a digest.
constexpr std::size_t NAMED_IN_FULL = 32;

// How identifiers name a folder: by its directory name, or past
// NAMED_IN_FULL bytes by "#" and the hexadecimal of 8 bytes of its key. A
// message's address joins the identifiers of every folder above it, and a
// directory name holds the names of every level, so full names would make
// the address of a deep folder's message grow with the square of its depth;
// digests keep it in proportion. Folders of shorter names keep the
// identifiers they always had. No directory name of a folder starts with
// "#" ("INBOX", or a dot).
std::string IdentifierNameOf(const std::string& dirName)
{
    if (dirName.size() <= NAMED_IN_FULL)
        return dirName;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string name = "#";
    for (const char byte : KeyOf(dirName).substr(0, 8)) {
        name += HEX[(static_cast<unsigned char>(byte) >> 4) & 0xF];
        name += HEX[static_cast<unsigned char>(byte) & 0xF];
    }
    return name;
}

// One store's Maildir tree and how its identifiers map to its objects.
class MaildirStore {
public:
    MaildirStore(World& world, const StoreSpec& spec, const Bytes& addressBookKey)
        : m_Root(spec.root), m_Key(KeyOf(spec.root)), m_AddressBookKey(addressBookKey),
          m_Store(world.AddStore(spec.name, IdentifierOf(m_Key, 'S', ""), IdentifierOf(m_Key, 'T', ""))),
          m_Folders(std::make_shared<MaildirFolders>(spec.root)),
          m_ReadAhead(std::make_shared<MaildirReadAhead>(ReadAheadThreads(), READ_AHEAD_WINDOW, READ_AHEAD_BYTES,
                                                         MAXIMUM_MAILDIR_MESSAGE))
    {
        m_Store.notifications = false;
        m_Store.Root().properties.Set(PR_DISPLAY_NAME_W, spec.name);
        m_Store.Root().refresh = [this](Folder& folder) { Describe(folder, "INBOX"); };
        if (m_Folders->IsOpen())
            m_Store.properties.Set(PR_MAILBOX_OWNER_ENTRYID,
                                   IdentifierOf(m_AddressBookKey, 'U', std::to_string(m_Folders->Root()->Status().st_uid)));
        AddFolder(m_Store.Root(), u"Inbox", "INBOX");
        // The dot-named folders, parents before their children: folders of
        // the root's own (a link is passed over) that hold a cur/ folder.
        std::vector<std::string> names;
        if (m_Folders->IsOpen()) {
            std::vector<WalkedFolder::Entry> entries;
            m_Folders->Root()->List(entries);
            for (const WalkedFolder::Entry& entry : entries) {
                if (entry.name.size() <= 1 || entry.name[0] != '.' || entry.name == "..")
                    continue;
                if (entry.kind == WalkedFolder::Kind::LINK) {
                    m_Folders->LinkPassedOver(m_Folders->Root()->Path(), entry.name);
                    continue;
                }
                WalkedFolder::Ptr folder;
                WalkedFolder::Kind cur;
                if (entry.kind == WalkedFolder::Kind::FOLDER &&
                    m_Folders->Open(entry.name, MaildirFolders::FOLDER, folder) == 0 && folder->KindOf("cur", cur) == 0 &&
                    cur == WalkedFolder::Kind::FOLDER)
                    names.push_back(entry.name);
            }
        }
        m_Folders->ReportLinks();
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const auto last = name.rfind('.');
            const auto parent = m_FolderObjects.find(last == 0 ? std::string() : name.substr(0, last));
            Folder& under = parent != m_FolderObjects.end() ? *parent->second : m_Store.Root();
            AddFolder(under, WidenUtf8(name.substr(last + 1)), name);
        }
    }

    Store& GetStore() { return m_Store; }

    // The object an identifier of this store names, loading its folder.
    Entry* Resolve(const Bytes& id)
    {
        const Bytes prefix = Bytes(4, '\0') + m_Key;
        if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0)
            return nullptr;
        if (id[prefix.size()] != 'M')
            return nullptr;
        const std::string tail = id.substr(prefix.size() + 1);
        const auto slash = tail.find('/');
        const auto folder = m_FolderByIdentifier.find(slash == std::string::npos ? tail : tail.substr(0, slash));
        if (folder == m_FolderByIdentifier.end())
            return nullptr;
        // Lists the folder's messages when they are not yet.
        folder->second->Messages();
        const auto message = m_Messages.find(std::string_view(id));
        return message != m_Messages.end() ? message->second : nullptr;
    }

private:
    void AddFolder(Folder& parent, const std::u16string& name, const std::string& dirName)
    {
        std::string named = IdentifierNameOf(dirName);
        // Two names of one digest (a store's owner may make them): the
        // later folder is named in full.
        if (m_FolderByIdentifier.contains(named))
            named = dirName;
        Folder& folder = parent.AddFolder(name, IdentifierOf(m_Key, 'F', named));
        m_FolderObjects[dirName] = &folder;
        m_FolderByIdentifier[named] = &folder;
        m_IdentifierNames[dirName] = named;
        folder.refresh = [this, dirName](Folder& opened) { Describe(opened, dirName); };
        folder.loader = [this, dirName](Folder& loaded) { LoadMessages(loaded, dirName); };
    }

    // The folder's times, own rights and permission rows from its
    // directory, reached by descriptors. The rows say who may read the
    // folder's directory; a message's readers are its own (PR_KYTO_READERS).
    void Describe(Folder& folder, const std::string& dirName)
    {
        folder.permissions.reset();
        WalkedFolder::Ptr opened;
        if (m_Folders->Open(dirName, MaildirFolders::FOLDER, opened) != 0) {
            folder.properties.Set(PR_RIGHTS, std::int64_t{0});
            return;
        }
        // The directory as it is now (the folder may have been open a while).
        struct stat status {};
        if (::fstat(opened->Descriptor(), &status) != 0) {
            folder.properties.Set(PR_RIGHTS, std::int64_t{0});
            return;
        }
        folder.properties.Set(PR_LAST_MODIFICATION_TIME, FileTimeOfUnixSeconds(status.st_mtime));
        // Root reads every folder; the process's own right is its read of
        // the directory, as the kernel answers it.
        const OwnedDescriptor readable(::openat(opened->Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.properties.Set(PR_RIGHTS, static_cast<std::int64_t>(readable.IsOpen() ? READ_RIGHTS : 0));
        FileAccessList list;
        if (ReadFileAccessList(opened->Descriptor(), status, list) != 0)
            return;
        std::uint16_t mask = 7;
        for (const AclEntry& entry : list.entries)
            if (entry.tag == ACL_TAG_MASK)
                mask = entry.permissions;
        std::vector<PermissionRow> rows;
        std::uint32_t others = 0;
        for (const AclEntry& entry : list.entries) {
            const bool masked = entry.tag == ACL_TAG_USER || entry.tag == ACL_TAG_GROUP || entry.tag == ACL_TAG_GROUP_OBJ;
            const bool reads = ((masked ? entry.permissions & mask : entry.permissions) & 4) != 0;
            switch (entry.tag) {
            case ACL_TAG_USER_OBJ:
            case ACL_TAG_USER: {
                const std::uint32_t uid = entry.tag == ACL_TAG_USER_OBJ ? list.ownerUid : entry.id;
                if (reads)
                    rows.push_back({USER_MEMBER | uid, IdentifierOf(m_AddressBookKey, 'U', std::to_string(uid)),
                                    READ_RIGHTS});
                break;
            }
            case ACL_TAG_GROUP_OBJ:
            case ACL_TAG_GROUP: {
                const std::uint32_t gid = entry.tag == ACL_TAG_GROUP_OBJ ? list.ownerGid : entry.id;
                if (reads)
                    rows.push_back({GROUP_MEMBER | gid, IdentifierOf(m_AddressBookKey, 'G', std::to_string(gid)),
                                    READ_RIGHTS});
                break;
            }
            case ACL_TAG_OTHER:
                others = reads ? READ_RIGHTS : 0;
                break;
            default:
                break;
            }
        }
        rows.push_back({0, {}, others});
        rows.push_back({-1, {}, 0});
        folder.permissions = std::move(rows);
    }

    // Lists the messages of cur/ and new/, each folder opened by
    // descriptors; a name that is a link is passed over (and logged), and
    // so is anything but a regular file.
    void LoadMessages(Folder& folder, const std::string& dirName)
    {
        auto files = std::make_shared<std::vector<MessageFileName>>();
        const std::string base = dirName == "INBOX" ? m_Root : m_Root + "/" + dirName;
        for (const MaildirFolders::Part part : {MaildirFolders::CUR, MaildirFolders::NEW}) {
            WalkedFolder::Ptr opened;
            if (m_Folders->Open(dirName, part, opened) != 0)
                continue;
            std::vector<WalkedFolder::Entry> entries;
            opened->List(entries);
            for (WalkedFolder::Entry& entry : entries) {
                if (entry.name.empty() || entry.name[0] == '.')
                    continue;
                if (entry.kind == WalkedFolder::Kind::LINK) {
                    m_Folders->LinkPassedOver(opened->Path(), entry.name);
                    continue;
                }
                if (entry.kind != WalkedFolder::Kind::FILE)
                    continue;
                std::string path = base + "/" + MaildirFolders::PartName(part) + "/" + entry.name;
                std::string unique = MaildirUniquePart(entry.name);
                files->push_back(MessageFileName{m_Folders, dirName, part, std::move(entry.name), std::move(unique),
                                                 std::move(path)});
            }
        }
        // The links of this listing, and those the read-ahead met since the
        // last one.
        m_Folders->ReportLinks();
        std::sort(files->begin(), files->end(), [](const MessageFileName& a, const MessageFileName& b) {
            return a.unique != b.unique ? a.unique < b.unique : a.path < b.path;
        });
        const MaildirReadAhead::FileList listed = files;
        const std::string& named = m_IdentifierNames[dirName];
        for (std::size_t index = 0; index < listed->size(); ++index) {
            Message& message = folder.AddMessage(IdentifierOf(m_Key, 'M', named + "/" + (*listed)[index].unique));
            m_Messages[std::string_view(message.EntryID())] = &message;
            // The message's file is read when it is opened, or before, by
            // the read-ahead, when the one before it is; it is read again
            // when it is opened after it was let go of.
            message.LoadLater([readAhead = m_ReadAhead, listed, index](Message& loaded) {
                PutMessageFile(loaded, readAhead->Take(listed, index));
            });
        }
    }

    std::string m_Root;
    Bytes m_Key;
    Bytes m_AddressBookKey;
    Store& m_Store;
    // The store's directories, reached by descriptors from its root.
    std::shared_ptr<MaildirFolders> m_Folders;
    std::map<std::string, Folder*> m_FolderObjects;  // by directory name
    // By how identifiers name them, and those names by directory name.
    std::map<std::string, Folder*> m_FolderByIdentifier;
    std::map<std::string, std::string> m_IdentifierNames;
    // The messages of the folders listed, by their own identifier (which
    // lives as long as they do).
    std::unordered_map<std::string_view, Message*> m_Messages;
    std::shared_ptr<MaildirReadAhead> m_ReadAhead;
};

// A world over the profile file, with the machine's accounts as its
// address book.
class MaildirWorld {
public:
    explicit MaildirWorld(const std::shared_ptr<World>& world) : m_BookKey(KeyOf("kyto address book"))
    {
        std::map<std::string, MaildirStore*> byRoot;
        for (const ProfileSpec& spec : ReadProfileFile(MaildirProfilesPath())) {
            Profile& profile = world->AddProfile(spec.name, spec.isDefault);
            for (const StoreSpec& store : spec.stores) {
                auto& held = byRoot[store.root];
                if (held == nullptr) {
                    m_Stores.push_back(std::make_unique<MaildirStore>(*world, store, m_BookKey));
                    held = m_Stores.back().get();
                }
                profile.stores.push_back(&held->GetStore());
                // A profile's first store is its default one.
                if (profile.stores.size() == 1)
                    held->GetStore().Set(PR_RESOURCE_FLAGS, std::int64_t{STATUS_DEFAULT_STORE});
            }
        }
        AddAccounts(*world);
    }

    Entry* Resolve(const Bytes& id)
    {
        for (const auto& store : m_Stores)
            if (Entry* found = store->Resolve(id))
                return found;
        return nullptr;
    }

private:
    void AddAccounts(World& world)
    {
        std::vector<UserAccount> users;
        std::vector<GroupAccount> groups;
        if (ListUsers(users) != 0 || ListGroups(groups) != 0)
            return;
        std::map<std::string, const UserAccount*> byName;
        for (const UserAccount& user : users) {
            MailUser& entry = world.AddUser(WidenUtf8(user.name), IdentifierOf(m_BookKey, 'U', std::to_string(user.uid)));
            const SidBytes sid = UserSid(user.uid);
            entry.Set(PR_EMS_AB_ASSOC_NT_ACCOUNT, Bytes(sid.begin(), sid.end()));
            entry.Set(PR_EMAIL_ADDRESS_W, WidenUtf8(user.name));
            entry.Set(PR_ADDRTYPE_W, u"UNIX");
            byName[user.name] = &user;
        }
        for (const GroupAccount& group : groups) {
            DistList& list = world.AddDistList(WidenUtf8(group.name), IdentifierOf(m_BookKey, 'G', std::to_string(group.gid)));
            std::set<std::uint32_t> members;
            for (const UserAccount& user : users)
                if (user.gid == group.gid)
                    members.insert(user.uid);
            for (const std::string& name : group.members)
                if (const auto found = byName.find(name); found != byName.end())
                    members.insert(found->second->uid);
            for (std::uint32_t uid : members)
                list.members.push_back(IdentifierOf(m_BookKey, 'U', std::to_string(uid)));
        }
    }

    Bytes m_BookKey;
    std::vector<std::unique_ptr<MaildirStore>> m_Stores;
};

class MaildirProvider : public Provider {
public:
    std::shared_ptr<World> OpenWorld(HRESULT&) override
    {
        std::shared_ptr<World> world = World::Create();
        world->recordCalls = false;
        auto maildir = std::make_shared<MaildirWorld>(world);
        // The world keeps its Maildir index for as long as it lives.
        world->resolver = [maildir](const Bytes& id) { return maildir->Resolve(id); };
        return world;
    }
};

} // namespace

std::unique_ptr<Provider> NewMaildirProvider() { return std::make_unique<MaildirProvider>(); }

} // namespace MailModel

} // namespace Platform
