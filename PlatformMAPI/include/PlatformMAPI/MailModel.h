#pragma once
// The object model behind the library's providers: a world of profiles,
// stores with folder trees, messages with properties, bodies and
// attachments, an address book of mail users and distribution lists, and
// the permission tables of folders. The in-memory provider serves a world
// that a program builds (InMemoryMail.h); the Maildir provider builds one
// from the file system as it is read.
//
// Every object keeps its properties by property identifier, in their
// stored type; reads convert between the 8-bit and the Unicode forms of a
// text (Windows-1252 for 8-bit text). Entry identifiers are byte strings:
// a long-term one for every object (first byte 0) and, for the in-memory
// provider, a short-term one (first byte MAPI_SHORTTERM) that names the
// same object. Every identifier a world hands out opens its object again
// (an embedded message's, while the message it is attached to is held).
//
// A world is shared by the library objects opened from it; all access
// goes through its lock (Lock()), and notifications are delivered on a
// thread of its own.
//
// A message a provider reads lazily (its `loader` set) holds what it read
// only while it is used: the library's objects over the message, its
// attachments, their tables and its embedded messages each count as a use,
// and when the last ends the message lets go of its properties, bodies and
// attachments and is read again when it is next opened. Streams and table
// rows hold copies of their own, so they outlive the use they came from.

#include <PlatformMAPI/PlatformMAPIExport.h>
#include <PlatformMAPI/MAPIInterfaces.h>

#include <Platform/ComGuid.h>
#include <Platform/OleTime.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform::MailModel {

using Bytes = std::string;

// One stored property value. Integers of every width (PT_I2, PT_LONG,
// PT_BOOLEAN, PT_I8, PT_ERROR codes, PT_SYSTIME as 100-ns units) live in
// `integer`, floating values in `real`, 8-bit text and binary values in
// `bytes`, Unicode text in `text`; a multi-valued property keeps its values
// in `elements`, each of the single type.
struct PLATFORMMAPI_EXPORT Value {
    std::uint32_t type = PT_ERROR;
    std::int64_t integer = 0;
    double real = 0;
    Bytes bytes;
    std::u16string text;
    std::vector<Value> elements;
};

PLATFORMMAPI_EXPORT Value IntegerValue(std::uint32_t type, std::int64_t integer);
PLATFORMMAPI_EXPORT Value RealValue(std::uint32_t type, double real);
PLATFORMMAPI_EXPORT Value TextValue(const std::u16string& text);
PLATFORMMAPI_EXPORT Value Text8Value(const Bytes& bytes);
PLATFORMMAPI_EXPORT Value BinaryValue(const Bytes& bytes);
PLATFORMMAPI_EXPORT Value TimeValue(const FILETIME& time);
PLATFORMMAPI_EXPORT Value ErrorValue(HRESULT code);

class PLATFORMMAPI_EXPORT PropertyBag {
public:
    // Stores `value` under the tag's identifier, with the tag's type.
    void Set(std::uint32_t tag, Value value);
    void Set(std::uint32_t tag, std::int64_t integer);
    void Set(std::uint32_t tag, const std::u16string& text);
    void Set(std::uint32_t tag, const char16_t* text) { Set(tag, std::u16string(text)); }
    // 8-bit text or binary bytes, by the tag's type.
    void Set(std::uint32_t tag, const Bytes& bytes);
    void Set(std::uint32_t tag, const FILETIME& time);
    void SetReal(std::uint32_t tag, double real);
    void SetMulti(std::uint32_t tag, const std::vector<std::int64_t>& values);
    void SetMulti(std::uint32_t tag, const std::vector<std::u16string>& values);
    void SetMulti(std::uint32_t tag, const std::vector<Bytes>& values);
    void Remove(std::uint32_t tag);
    // Moves every value of `other` in, over the value held under the same
    // identifier; `other` is left empty.
    void Take(PropertyBag&& other);

    // The bytes the values hold, their records included (an estimate of
    // the memory they take).
    std::uint64_t HeldBytes() const;

    // The stored value of the tag's identifier, whatever its type; null when absent.
    const Value* Find(std::uint32_t tag) const;
    // The value as read with `tag`: the stored one when the types agree or
    // the tag's type is PT_UNSPECIFIED (texts in Unicode with `unicode`),
    // texts converted between their forms, an error value MAPI_E_NOT_FOUND
    // otherwise. With `eightBitOnly` texts always come in their 8-bit form.
    Value Read(std::uint32_t tag, bool unicode, bool eightBitOnly) const;
    // Every stored tag, by identifier.
    std::vector<std::uint32_t> Tags() const;

private:
    using Values = std::vector<std::pair<std::uint16_t, Value>>;
    // By identifier, in order: one block for a message's properties, which
    // are read, put into the model and let go of once each.
    Values m_Values;
};

class World;
class Store;
class Folder;
class Message;

// An object with an entry identifier and properties.
class PLATFORMMAPI_EXPORT Entry {
public:
    virtual ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    std::uint32_t ObjectType() const { return m_ObjectType; }
    World& GetWorld() const { return m_World; }
    const Bytes& EntryID() const { return m_LongTermID; }
    // The short-term form; the long-term one where the world gives none.
    const Bytes& ShortTermEntryID() const { return m_ShortTermID.empty() ? m_LongTermID : m_ShortTermID; }

    PropertyBag properties;
    // Serves texts in their 8-bit form only: a Unicode tag reads the 8-bit
    // value, and a Unicode text cannot be opened as a stream.
    bool eightBitOnly = false;
    // Answers MAPI_E_BAD_CHARWIDTH to every call on it that asks for Unicode.
    bool refuseUnicode = false;

    template <class V>
    Entry& Set(std::uint32_t tag, const V& value)
    {
        properties.Set(tag, value);
        return *this;
    }

protected:
    Entry(World& world, std::uint32_t objectType);
    // Sets the identifiers (the world's own when `longTerm` is empty) and
    // records them with the world.
    void Identify(const Bytes& longTerm = {});

private:
    friend class World;
    World& m_World;
    std::uint32_t m_ObjectType;
    Bytes m_LongTermID;
    Bytes m_ShortTermID;
};

// One row of a folder's permission table.
struct PLATFORMMAPI_EXPORT PermissionRow {
    std::int64_t memberId;  // 0 the default member, -1 the anonymous one
    Bytes entryId;          // the member's address book entry
    std::uint32_t rights;
};

class PLATFORMMAPI_EXPORT Attachment {
public:
    explicit Attachment(std::uint32_t number);
    std::uint32_t Number() const { return m_Number; }

    PropertyBag properties;
    // The message of an embedded attachment (PR_ATTACH_DATA_OBJ).
    std::unique_ptr<Message> embedded;

private:
    std::uint32_t m_Number;
};

class PLATFORMMAPI_EXPORT Message : public Entry {
public:
    Message(World& world, Store& store, Folder* parent, const Bytes& entryId = {});

    Store& GetStore() const { return m_Store; }
    Folder* Parent() const { return m_Parent; }
    // A new attachment numbered after the last, of the given method.
    Attachment& AddAttachment(std::uint32_t method);
    // Runs the loader when what it fills in is not loaded.
    void Load();
    const std::vector<std::unique_ptr<Attachment>>& Attachments();
    Attachment* FindAttachment(std::uint32_t number);

    // What Load runs; set by a provider that reads lazily (LoadLater). A
    // message with a loader is let go of when its last use ends.
    std::function<void(Message&)> loader;
    // Has `load` fill the message in when it is used. Until then, and once
    // let go of, the message holds its identifiers and no property: those
    // it is made with are set again when it is loaded.
    void LoadLater(std::function<void(Message&)> load);

    // Makes this message an embedded one of `container` (the message one
    // of whose attachments holds it): its uses are uses of that message.
    void SetContainer(Message& container) { m_Container = &container; }
    // The message uses count on: the outermost container, else this one.
    Message& Holder();
    // A use of what the message holds, under the world's lock: the first
    // loads it, the end of the last lets go of what the loader read.
    void AddUse();
    void EndUse();
    // Whether what the loader fills in is held now.
    bool Loaded() const { return m_Loaded; }

private:
    // Sets what the message is made with.
    void SetMadeWith();
    // Lets go of what was loaded (the world's count follows when `counted`).
    void Unload(bool counted);

    Store& m_Store;
    Folder* m_Parent;
    Message* m_Container = nullptr;
    std::vector<std::unique_ptr<Attachment>> m_Attachments;
    bool m_Loaded = false;
    std::size_t m_Uses = 0;
    std::uint64_t m_LoadedBytes = 0;
};

class PLATFORMMAPI_EXPORT Folder : public Entry {
public:
    // The top folder is its own parent (`parent` null).
    Folder(World& world, Store& store, Folder* parent, const std::u16string& name, const Bytes& entryId = {});

    Store& GetStore() const { return m_Store; }
    Folder* Parent() const { return m_Parent; }
    Folder& AddFolder(const std::u16string& name, const Bytes& entryId = {});
    Message& AddMessage(const Bytes& entryId = {});
    const std::vector<std::unique_ptr<Folder>>& SubFolders();
    const std::vector<std::unique_ptr<Message>>& Messages();
    // Removes a direct sub-folder or message (its identifiers stop opening it).
    void Remove(const Entry& child);
    void Load();

    // The permission table; none: the store keeps no permissions.
    std::optional<std::vector<PermissionRow>> permissions;
    // What Load runs, once, before the folder's contents are first read.
    std::function<void(Folder&)> loader;
    // What runs each time the folder is opened (a provider refreshes the
    // properties and permissions it reads from outside).
    std::function<void(Folder&)> refresh;

private:
    Store& m_Store;
    Folder* m_Parent;
    std::vector<std::unique_ptr<Folder>> m_SubFolders;
    std::vector<std::unique_ptr<Message>> m_Messages;
    bool m_Loaded = false;
};

class PLATFORMMAPI_EXPORT Store : public Entry {
public:
    Store(World& world, const std::u16string& name, const Bytes& entryId = {}, const Bytes& rootId = {});

    // The top of the folder tree (PR_IPM_SUBTREE_ENTRYID).
    Folder& Root() { return *m_Root; }

    // Tables list short-term identifiers in PR_ENTRYID.
    bool shortTermIDsInTables = false;
    // Tables offer PR_LONGTERM_ENTRYID_FROM_TABLE.
    bool longTermColumn = false;
    // Advise accepts a registration for the whole store; otherwise only for objects.
    bool wholeStoreAdvise = true;
    // Advise accepts registrations at all (MAPI_E_NO_SUPPORT otherwise).
    bool notifications = true;

private:
    std::unique_ptr<Folder> m_Root;
};

class PLATFORMMAPI_EXPORT MailUser : public Entry {
public:
    MailUser(World& world, const std::u16string& name, const Bytes& entryId = {});
};

class PLATFORMMAPI_EXPORT DistList : public Entry {
public:
    DistList(World& world, const std::u16string& name, const Bytes& entryId = {});
    // The direct members' entry identifiers, in order.
    std::vector<Bytes> members;
};

// What the messages a world's provider read hold now.
struct PLATFORMMAPI_EXPORT LoadedMessages {
    std::size_t messages = 0;
    std::uint64_t bytes = 0;  // as PropertyBag::HeldBytes counts them, attachments included
};

struct PLATFORMMAPI_EXPORT Profile {
    std::u16string name;
    bool isDefault = false;
    std::vector<Store*> stores;
    // The global profile section's properties (PR_PROFILE_NAME is set).
    PropertyBag section;
};

// One notification, as the program raises it.
struct PLATFORMMAPI_EXPORT Notification {
    std::uint32_t eventType = fnevObjectCreated;
    std::uint32_t objectType = MAPI_MESSAGE;
    Bytes entryId;
    Bytes parentId;
    Bytes oldId;
    Bytes oldParentId;
    std::vector<std::uint32_t> tags;
    bool withTags = false;
};

// A failure that a call answers instead of doing its work.
struct PLATFORMMAPI_EXPORT ScriptedFailure {
    std::string call;            // the operation's name, as "GetProps" or "MAPIInitialize"
    HRESULT result;
    std::uint32_t whenFlags = 0; // only when every one of these flags is passed
    int times = -1;              // how many calls fail (-1: every one)
    const Entry* on = nullptr;   // only on this object (null: on any)
};

class PLATFORMMAPI_EXPORT World : public std::enable_shared_from_this<World> {
public:
    static std::shared_ptr<World> Create();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::recursive_mutex& Lock() const { return m_Lock; }

    // ---- Building ----
    Profile& AddProfile(const std::u16string& name, bool isDefault = false);
    Store& AddStore(const std::u16string& name, const Bytes& entryId = {}, const Bytes& rootId = {});
    MailUser& AddUser(const std::u16string& name, const Bytes& entryId = {});
    DistList& AddDistList(const std::u16string& name, const Bytes& entryId = {});
    // Takes an entry out of the address book: its identifiers stop opening it.
    void RemoveFromAddressBook(const Entry& entry);
    // The property identifier of a named property (mapped on first use).
    std::uint16_t MapName(const GUID& propertySet, std::int32_t id);
    std::uint16_t MapName(const GUID& propertySet, const std::u16string& name);

    // Profiles keep their places as others are added.
    std::deque<Profile>& Profiles() { return m_Profiles; }

    // ---- Scripting ----
    // Every call that asks for Unicode answers MAPI_E_BAD_CHARWIDTH.
    bool refuseUnicode = false;
    // The most rows one QueryRows gives (0: no limit).
    std::uint32_t queryRowsBatch = 0;
    // Every call is recorded for Calls (a world a provider reads from
    // outside, which no program scripts, records none: its calls would
    // pile up for as long as it lives).
    bool recordCalls = true;
    void Fail(const ScriptedFailure& failure);
    // Flags of each recorded call of that name, in order.
    std::vector<std::uint32_t> Calls(const std::string& call) const;
    std::size_t CallCount(const std::string& call) const { return Calls(call).size(); }
    void ClearCalls();

    // ---- Notifications ----
    // Queued to the world's notification thread, which calls every sink
    // registered for the whole store or for one of the notification's
    // objects or parents.
    void Notify(Store& store, const Notification& notification);
    // Returns when every queued notification was delivered and every sink
    // released after Unadvise.
    void WaitForNotifications();

    // ---- Used by the library's objects ----
    // Records the call and answers the scripted failure or the Unicode
    // refusal that applies, else S_OK.
    HRESULT Check(const char* call, std::uint32_t flags, const Entry* on);
    // The object an identifier names (null: none), in any form.
    Entry* Find(const Bytes& entryId);
    Entry* Find(std::uint32_t size, const ENTRYID* entryId);
    // Whether the address book holds the entry.
    bool InAddressBook(const Entry& entry) const;
    // Named properties: identifier of a name (0 when unmapped and not
    // created), and the name of an identifier (false when none).
    std::uint16_t NamedID(const GUID& propertySet, std::uint32_t kind, std::int32_t id, const std::u16string& name,
                          bool create);
    bool NameOf(std::uint16_t id, GUID& propertySet, std::uint32_t& kind, std::int32_t& number,
                std::u16string& name) const;
    // Advise registrations; a connection number is never 0.
    std::uint32_t Advise(Store& store, const Bytes& watched, IMAPIAdviseSink* sink);
    bool Unadvise(std::uint32_t connection);
    // A counter that makes identifiers unique in the process.
    static std::uint32_t NextSerial();
    // Lets a provider resolve identifiers it has not loaded yet.
    std::function<Entry*(const Bytes&)> resolver;

    // Records one of the entry's own identifiers; called by Entry.
    void Record(const Bytes& entryId, Entry* entry);
    // Forgets the identifiers of an entry that goes (a look-up each).
    void Forget(const Entry& entry);
    // The messages read by a loader held now; Message counts them.
    LoadedMessages Loaded() const;
    void CountLoaded(std::int64_t messages, std::int64_t bytes);
    const Bytes& Uid() const { return m_Uid; }

private:
    World();

    struct Sink {
        Store* store;
        Bytes watched;
        IMAPIAdviseSink* sink;
    };
    struct NamedEntry {
        GUID set;
        std::uint32_t kind;
        std::int32_t number;
        std::u16string name;
    };
    struct DeliveryQueue;

    mutable std::recursive_mutex m_Lock;
    Bytes m_Uid;
    std::deque<Profile> m_Profiles;
    std::vector<std::unique_ptr<Store>> m_Stores;
    std::vector<std::unique_ptr<Entry>> m_AddressBook;
    std::vector<const Entry*> m_RemovedFromAddressBook;
    std::map<Bytes, Entry*> m_Identifiers;
    std::vector<NamedEntry> m_Names;  // identifier 0x8000 + index
    std::unordered_map<std::string, std::uint16_t> m_NameIndex;  // identifiers of m_Names by set, kind and name
    std::vector<ScriptedFailure> m_Failures;
    std::vector<std::pair<std::string, std::uint32_t>> m_Calls;
    std::map<std::uint32_t, Sink> m_Sinks;
    std::uint32_t m_NextConnection = 1;
    LoadedMessages m_Loaded;
    // Shared with the delivery thread, which may outlive the world.
    std::shared_ptr<DeliveryQueue> m_Delivery;
    std::thread m_Thread;
};

// The world a session, store, folder or message of this library works on;
// null for any other object.
PLATFORMMAPI_EXPORT std::shared_ptr<World> WorldOf(IUnknown* object);

} // namespace Platform::MailModel
