/*
 * Keeps a mail tree in memory, with the services around it. The World owns stores and address book
 * entries, stores lead to folders and folders to messages, with their properties held in
 * PropertyBags ordered by identifier. Entries record their identifiers with the World, whose Find
 * turns an identifier back into an object. Folders and messages can be filled by a loader on first
 * need, and a message with a loader drops its content when its last use ends. Notifications are
 * matched to sinks under the world's lock, then delivered by a separate thread from a queue.
 */
#include <PlatformMAPI/MailModel.h>

#include "TextForms.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace Platform::MailModel {

std::u16string WideFrom1252(const std::string& text)
{
    std::u16string wide;
    VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_CP1252, text, wide);
    return wide;
}

std::string To1252(const std::u16string& text)
{
    std::string narrow;
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_CP1252, text, narrow);
    return narrow;
}

// ---- Values -----------------------------------------------------------------

Value IntegerValue(std::uint32_t type, std::int64_t integer)
{
    Value value;
    value.type = type;
    value.integer = integer;
    return value;
}

Value RealValue(std::uint32_t type, double real)
{
    Value value;
    value.type = type;
    value.real = real;
    return value;
}

Value TextValue(const std::u16string& text)
{
    Value value;
    value.type = PT_UNICODE;
    value.text = text;
    return value;
}

Value Text8Value(const Bytes& bytes)
{
    Value value;
    value.type = PT_STRING8;
    value.bytes = bytes;
    return value;
}

Value BinaryValue(const Bytes& bytes)
{
    Value value;
    value.type = PT_BINARY;
    value.bytes = bytes;
    return value;
}

// Joins the two halves into one 64-bit count: a high part of 1 and a low part of 5 give
// 0x100000005.
Value TimeValue(const FILETIME& time)
{
    return IntegerValue(PT_SYSTIME, static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                                              time.dwLowDateTime));
}

Value ErrorValue(HRESULT code) { return IntegerValue(PT_ERROR, code); }

namespace {

// The multi-value flag is masked off, so single texts and lists of texts both count.
bool IsTextType(std::uint32_t type) { return (type & ~MV_FLAG) == PT_STRING8 || (type & ~MV_FLAG) == PT_UNICODE; }

// A text value converted to the other form (`type` PT_STRING8 or PT_UNICODE).
Value ConvertedText(const Value& value, std::uint32_t type)
{
    if (value.type == type)
        return value;
    // An 8-bit value keeps its characters in bytes and a wide one in text, so each direction reads
    // the field that belongs to the stored type.
    return type == PT_UNICODE ? TextValue(WideFrom1252(value.bytes)) : Text8Value(To1252(value.text));
}

} // namespace

// ---- Property bags ----------------------------------------------------------------

namespace {

// The place of the identifier in values kept by identifier, or where it goes.
template <class Values>
auto PlaceOf(Values& values, std::uint16_t id)
{
    // Needs the values in ascending order of identifier. The result may be the end or a larger
    // identifier, so callers compare before using it. With 1, 5 and 9 held, looking for 6 gives
    // the place of 9, which is also where 6 would be inserted.
    return std::lower_bound(values.begin(), values.end(), id,
                            [](const auto& held, std::uint16_t wanted) { return held.first < wanted; });
}

} // namespace

// The tag's type replaces the one the value came with, but nothing is converted, so the caller
// must have filled the matching field. A bag holds one value per identifier: setting the same
// identifier with another type replaces the old value.
void PropertyBag::Set(std::uint32_t tag, Value value)
{
    value.type = PROP_TYPE(tag);
    if (value.type & MV_FLAG)
        for (Value& element : value.elements)
            element.type = value.type & ~MV_FLAG;
    const auto id = static_cast<std::uint16_t>(PROP_ID(tag));
    const auto place = PlaceOf(m_Values, id);
    if (place != m_Values.end() && place->first == id)
        place->second = std::move(value);
    else
        m_Values.emplace(place, id, std::move(value));
}

void PropertyBag::Set(std::uint32_t tag, std::int64_t integer) { Set(tag, IntegerValue(PROP_TYPE(tag), integer)); }

void PropertyBag::Set(std::uint32_t tag, const std::u16string& text)
{
    // Converted here because the general Set only relabels. Text passed on unconverted under an
    // 8-bit tag would leave bytes empty.
    Set(tag, PROP_TYPE(tag) == PT_STRING8 ? Text8Value(To1252(text)) : TextValue(text));
}

void PropertyBag::Set(std::uint32_t tag, const Bytes& bytes)
{
    Value value;
    value.bytes = bytes;
    Set(tag, std::move(value));
}

void PropertyBag::Set(std::uint32_t tag, const FILETIME& time) { Set(tag, TimeValue(time)); }

void PropertyBag::SetReal(std::uint32_t tag, double real) { Set(tag, RealValue(PROP_TYPE(tag), real)); }

void PropertyBag::SetMulti(std::uint32_t tag, const std::vector<std::int64_t>& values)
{
    Value multi;
    // The type 0 does not last: Set gives each element the tag's type without the multi-value
    // flag.
    for (std::int64_t integer : values)
        multi.elements.push_back(IntegerValue(0, integer));
    Set(tag, std::move(multi));
}

void PropertyBag::SetMulti(std::uint32_t tag, const std::vector<std::u16string>& values)
{
    Value multi;
    for (const std::u16string& text : values)
        multi.elements.push_back(PROP_TYPE(tag) == PT_MV_STRING8 ? Text8Value(To1252(text)) : TextValue(text));
    Set(tag, std::move(multi));
}

void PropertyBag::SetMulti(std::uint32_t tag, const std::vector<Bytes>& values)
{
    Value multi;
    for (const Bytes& bytes : values)
        multi.elements.push_back(BinaryValue(bytes));
    Set(tag, std::move(multi));
}

void PropertyBag::Remove(std::uint32_t tag)
{
    const auto id = static_cast<std::uint16_t>(PROP_ID(tag));
    const auto place = PlaceOf(m_Values, id);
    if (place != m_Values.end() && place->first == id)
        m_Values.erase(place);
}

// Merges in one pass and leaves the other bag empty. With 1 and 3 here and 3 and 4 there, the
// result is 1, the other's 3, and 4.
void PropertyBag::Take(PropertyBag&& other)
{
    if (m_Values.empty()) {
        m_Values.swap(other.m_Values);
        other.m_Values.clear();
        return;
    }
    // Both in order: merged, the other's value where both hold one.
    Values merged;
    merged.reserve(m_Values.size() + other.m_Values.size());
    auto mine = m_Values.begin();
    auto theirs = other.m_Values.begin();
    while (mine != m_Values.end() || theirs != other.m_Values.end()) {
        if (theirs == other.m_Values.end() || (mine != m_Values.end() && mine->first < theirs->first)) {
            merged.push_back(std::move(*mine++));
        } else {
            // Both hold this identifier, so the own value is skipped and the other's is taken.
            // Keeping both would break the rule of one value per identifier that the search relies
            // on.
            if (mine != m_Values.end() && mine->first == theirs->first)
                ++mine;
            merged.push_back(std::move(*theirs++));
        }
    }
    m_Values.swap(merged);
    other.m_Values.clear();
}

// Matches by identifier alone; the tag's type is ignored, and Read deals with it. The pointer
// leads into the bag, so it must not be kept across a change to the bag.
const Value* PropertyBag::Find(std::uint32_t tag) const
{
    const auto id = static_cast<std::uint16_t>(PROP_ID(tag));
    const auto place = PlaceOf(m_Values, id);
    return place != m_Values.end() && place->first == id ? &place->second : nullptr;
}

// Failures come back as a PT_ERROR value, not as a thrown error. An unspecified type gives the
// stored one, except that text follows the unicode argument. Text is converted between its two
// forms on the way out, while other types must match exactly.
Value PropertyBag::Read(std::uint32_t tag, bool unicode, bool eightBitOnly) const
{
    const Value* stored = Find(tag);
    if (stored == nullptr)
        return ErrorValue(MAPI_E_NOT_FOUND);
    std::uint32_t wanted = PROP_TYPE(tag);
    if (wanted == PT_UNSPECIFIED) {
        if (!IsTextType(stored->type))
            return *stored;
        wanted = (stored->type & MV_FLAG) | (unicode && !eightBitOnly ? PT_UNICODE : PT_STRING8);
    }
    // Single and multiple texts are not turned into each other. Asking for one text where a list
    // is stored falls through to the type comparison below and gives MAPI_E_NOT_FOUND.
    if (IsTextType(wanted) && IsTextType(stored->type) && (wanted & MV_FLAG) == (stored->type & MV_FLAG)) {
        // Overrides even a tag that asks for PT_UNICODE, so the answer's type may differ from the
        // one requested.
        if (eightBitOnly)
            wanted = (wanted & MV_FLAG) | PT_STRING8;
        if (!(wanted & MV_FLAG))
            return ConvertedText(*stored, wanted);
        Value multi;
        multi.type = wanted;
        for (const Value& element : stored->elements)
            multi.elements.push_back(ConvertedText(element, wanted & ~MV_FLAG));
        return multi;
    }
    if (wanted != stored->type)
        return ErrorValue(MAPI_E_NOT_FOUND);
    return *stored;
}

namespace {

// Counts sizes in use, not reserved capacity, so the figure is an estimate. A wide text of three
// characters counts as sizeof(Value) plus 6 bytes.
std::uint64_t HeldBytesOf(const Value& value)
{
    std::uint64_t held = sizeof(Value) + value.bytes.size() + value.text.size() * sizeof(char16_t);
    for (const Value& element : value.elements)
        held += HeldBytesOf(element);
    return held;
}

} // namespace

std::uint64_t PropertyBag::HeldBytes() const
{
    std::uint64_t held = 0;
    for (const auto& [id, value] : m_Values)
        held += sizeof id + HeldBytesOf(value);
    return held;
}

std::vector<std::uint32_t> PropertyBag::Tags() const
{
    std::vector<std::uint32_t> tags;
    tags.reserve(m_Values.size());
    for (const auto& [id, value] : m_Values)
        tags.push_back(PROP_TAG(value.type, id));
    return tags;
}

// ---- Entries ----------------------------------------------------------------------

Entry::Entry(World& world, std::uint32_t objectType) : m_World(world), m_ObjectType(objectType)
{
    properties.Set(PR_OBJECT_TYPE, static_cast<std::int64_t>(objectType));
}

// Forget uses the world's lock and identifier map, so an entry must be destroyed while its world's
// members still exist. The world's destructor clears its entries itself for this reason.
Entry::~Entry() { m_World.Forget(*this); }

// An entry given an identifier is recorded under that one alone and its short-term identifier is
// not set. Otherwise two are made, equal except for the first byte that marks the short-term one,
// and both lead to the same entry.
void Entry::Identify(const Bytes& longTerm)
{
    if (longTerm.empty()) {
        // Flags, the world's identifier, a serial number.
        const std::uint32_t serial = World::NextSerial();
        Bytes tail = m_World.Uid();
        // The lowest byte comes first: serial 0x0102 is stored as 02 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            tail.push_back(static_cast<char>((serial >> shift) & 0xFF));
        m_LongTermID = Bytes(4, '\0') + tail;
        m_ShortTermID = Bytes(1, static_cast<char>(MAPI_SHORTTERM)) + Bytes(3, '\0') + tail;
        m_World.Record(m_ShortTermID, this);
    } else {
        m_LongTermID = longTerm;
    }
    m_World.Record(m_LongTermID, this);
    properties.Set(PR_ENTRYID, m_LongTermID);
}

Attachment::Attachment(std::uint32_t number) : m_Number(number)
{
    properties.Set(PR_ATTACH_NUM, static_cast<std::int64_t>(number));
    properties.Set(PR_OBJECT_TYPE, static_cast<std::int64_t>(MAPI_ATTACH));
}

// Identify must come first, since SetMadeWith copies the identifier it makes into the properties.
Message::Message(World& world, Store& store, Folder* parent, const Bytes& entryId)
    : Entry(world, MAPI_MESSAGE), m_Store(store), m_Parent(parent)
{
    Identify(entryId);
    SetMadeWith();
}

// Sets the properties that are known without the loader. Load calls this first, because LoadLater
// and Unload empty the whole bag, these included.
void Message::SetMadeWith()
{
    properties.Set(PR_OBJECT_TYPE, static_cast<std::int64_t>(MAPI_MESSAGE));
    properties.Set(PR_ENTRYID, EntryID());
    if (m_Parent != nullptr)
        properties.Set(PR_PARENT_ENTRYID, m_Parent->EntryID());
    properties.Set(PR_STORE_ENTRYID, m_Store.EntryID());
}

namespace {

// Declared ahead because messages and attachments measure each other: an attachment may embed a
// message, which has attachments of its own.
std::uint64_t HeldBytesOf(const std::vector<std::unique_ptr<Attachment>>& attachments);

std::uint64_t HeldBytesOf(Message& message)
{
    return message.properties.HeldBytes() + HeldBytesOf(message.Attachments());
}

std::uint64_t HeldBytesOf(const std::vector<std::unique_ptr<Attachment>>& attachments)
{
    std::uint64_t held = 0;
    for (const auto& attachment : attachments) {
        held += sizeof(Attachment) + attachment->properties.HeldBytes();
        if (attachment->embedded)
            held += sizeof(Message) + HeldBytesOf(*attachment->embedded);
    }
    return held;
}

} // namespace

Attachment& Message::AddAttachment(std::uint32_t method)
{
    // One past the last number, not the list's length, so a gap earlier in the list does not lead
    // to a number being used twice. After 0 and 2 comes 3.
    const std::uint32_t number = m_Attachments.empty() ? 0 : m_Attachments.back()->Number() + 1;
    m_Attachments.push_back(std::make_unique<Attachment>(number));
    m_Attachments.back()->properties.Set(PR_ATTACH_METHOD, static_cast<std::int64_t>(method));
    return *m_Attachments.back();
}

// A message not yet loaded loses its properties until Load brings them back. One already loaded
// keeps its content, and the new loader serves the next load after an Unload.
void Message::LoadLater(std::function<void(Message&)> load)
{
    loader = std::move(load);
    if (!m_Loaded)
        properties = PropertyBag();
}

void Message::Load()
{
    if (m_Loaded || !loader)
        return;
    // Set before the loader runs, because the loader may call Attachments, which calls Load again
    // and would otherwise recurse without end.
    m_Loaded = true;
    SetMadeWith();
    try {
        loader(*this);
    } catch (...) {
        // Drops what a failed loader left half done and clears m_Loaded, so the next call tries
        // again. This load has not been counted yet, so nothing may be subtracted.
        Unload(false);
        throw;
    }
    // The size is remembered so that Unload subtracts exactly what was added, even if the content
    // has changed size in between.
    m_LoadedBytes = properties.HeldBytes() + HeldBytesOf(m_Attachments);
    GetWorld().CountLoaded(1, static_cast<std::int64_t>(m_LoadedBytes));
}

void Message::Unload(bool counted)
{
    // Embedded messages forget their identifiers as they go; the list's
    // room goes too.
    m_Attachments = std::vector<std::unique_ptr<Attachment>>();
    properties = PropertyBag();
    m_Loaded = false;
    if (counted)
        GetWorld().CountLoaded(-1, -static_cast<std::int64_t>(m_LoadedBytes));
    m_LoadedBytes = 0;
}

// Climbs from an embedded message to the outermost one. Unloading that one destroys its
// attachments and the messages inside them, so uses are counted there and an open embedded message
// keeps the whole chain loaded.
Message& Message::Holder()
{
    Message* holder = this;
    while (holder->m_Container != nullptr)
        holder = holder->m_Container;
    return *holder;
}

void Message::AddUse()
{
    Message& holder = Holder();
    // Loaded before the use is counted, so a loader that throws leaves the count unchanged.
    holder.Load();
    ++holder.m_Uses;
}

void Message::EndUse()
{
    Message& holder = Holder();
    // The test for zero keeps a surplus EndUse from wrapping the count. Otherwise only the last
    // use to end goes on.
    if (holder.m_Uses == 0 || --holder.m_Uses != 0)
        return;
    // Without a loader the content could not be brought back, so it stays. With one, changes made
    // to the loaded properties and attachments are dropped here.
    if (holder.m_Loaded && holder.loader)
        holder.Unload(true);
}

const std::vector<std::unique_ptr<Attachment>>& Message::Attachments()
{
    Load();
    return m_Attachments;
}

Attachment* Message::FindAttachment(std::uint32_t number)
{
    for (const auto& attachment : Attachments())
        if (attachment->Number() == number)
            return attachment.get();
    return nullptr;
}

Folder::Folder(World& world, Store& store, Folder* parent, const std::u16string& name, const Bytes& entryId)
    : Entry(world, MAPI_FOLDER), m_Store(store), m_Parent(parent)
{
    Identify(entryId);
    properties.Set(PR_DISPLAY_NAME_W, name);
    // A folder without a parent names itself as its parent.
    properties.Set(PR_PARENT_ENTRYID, parent != nullptr ? parent->EntryID() : EntryID());
}

Folder& Folder::AddFolder(const std::u16string& name, const Bytes& entryId)
{
    m_SubFolders.push_back(std::make_unique<Folder>(GetWorld(), m_Store, this, name, entryId));
    return *m_SubFolders.back();
}

Message& Folder::AddMessage(const Bytes& entryId)
{
    // Each message is a separate allocation, so references handed out stay valid while the list
    // grows.
    m_Messages.push_back(std::make_unique<Message>(GetWorld(), m_Store, this, entryId));
    return *m_Messages.back();
}

void Folder::Load()
{
    if (!m_Loaded) {
        // Marked first, so that a loader calling SubFolders or Messages on this folder does not
        // start itself again.
        m_Loaded = true;
        if (loader)
            loader(*this);
    }
}

const std::vector<std::unique_ptr<Folder>>& Folder::SubFolders()
{
    Load();
    return m_SubFolders;
}

const std::vector<std::unique_ptr<Message>>& Folder::Messages()
{
    Load();
    return m_Messages;
}

// Destroys the child, whose identifiers leave the world's map with it. The caller's reference is
// dead afterwards.
void Folder::Remove(const Entry& child)
{
    std::erase_if(m_SubFolders, [&](const auto& folder) { return folder.get() == &child; });
    std::erase_if(m_Messages, [&](const auto& message) { return message.get() == &child; });
}

Store::Store(World& world, const std::u16string& name, const Bytes& entryId, const Bytes& rootId)
    : Entry(world, MAPI_STORE)
{
    Identify(entryId);
    properties.Set(PR_DISPLAY_NAME_W, name);
    properties.Set(PR_STORE_ENTRYID, EntryID());
    // Made after Identify, so the store has its identifier before the root folder is built on it.
    // The root also serves as the IPM subtree.
    m_Root = std::make_unique<Folder>(world, *this, nullptr, u"", rootId);
    properties.Set(PR_IPM_SUBTREE_ENTRYID, m_Root->EntryID());
}

MailUser::MailUser(World& world, const std::u16string& name, const Bytes& entryId) : Entry(world, MAPI_MAILUSER)
{
    Identify(entryId);
    properties.Set(PR_DISPLAY_NAME_W, name);
}

DistList::DistList(World& world, const std::u16string& name, const Bytes& entryId) : Entry(world, MAPI_DISTLIST)
{
    Identify(entryId);
    properties.Set(PR_DISPLAY_NAME_W, name);
}

// ---- The world ----------------------------------------------------------------------

// The notification thread's queue of work: deliveries and sink releases.
struct World::DeliveryQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    // True from taking a job off the queue until it has ended. An empty queue alone would not show
    // that the last job is done.
    bool delivering = false;
    bool stopping = false;

    void Push(std::function<void()> job)
    {
        std::lock_guard<std::mutex> guard(lock);
        jobs.push_back(std::move(job));
        // Wakes all waiters because the delivery thread and WaitForNotifications share one
        // condition variable with different conditions.
        changed.notify_all();
    }

    // Runs jobs until stopped with nothing left. The queue outlives the
    // world when a job drops the world's last reference.
    static void Run(const std::shared_ptr<DeliveryQueue>& queue)
    {
        std::unique_lock<std::mutex> guard(queue->lock);
        for (;;) {
            queue->changed.wait(guard, [&] { return queue->stopping || !queue->jobs.empty(); });
            // Stopping alone does not end the thread; jobs still queued are run first, so the
            // sinks they hold get their Release.
            if (queue->jobs.empty())
                return;
            std::function<void()> job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
            queue->delivering = true;
            // Jobs run unlocked, so a sink may cause further jobs to be pushed without a deadlock.
            guard.unlock();
            job();
            // Destroys what the job captured before the lock is taken again and before the queue
            // counts as idle.
            job = nullptr;
            guard.lock();
            queue->delivering = false;
            queue->changed.notify_all();
        }
    }
};

std::shared_ptr<World> World::Create() { return std::shared_ptr<World>(new World()); }

World::World()
{
    // A world identifier unique in the process: its address and a serial.
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(this);
    const std::uint64_t serial = NextSerial();
    for (int shift = 0; shift < 64; shift += 8)
        m_Uid.push_back(static_cast<char>((address >> shift) & 0xFF));
    for (int shift = 0; shift < 64; shift += 8)
        m_Uid.push_back(static_cast<char>((serial >> shift) & 0xFF));
    m_Delivery = std::make_shared<DeliveryQueue>();
    // The thread captures its share of the queue and not the world, so it can finish after the
    // world is gone.
    m_Thread = std::thread([queue = m_Delivery] { DeliveryQueue::Run(queue); });
}

World::~World()
{
    {
        // The flag is set under the queue's lock. Set outside it, the change could fall between
        // the thread's test and its wait, and the wake-up would be lost.
        std::lock_guard<std::mutex> guard(m_Delivery->lock);
        m_Delivery->stopping = true;
    }
    m_Delivery->changed.notify_all();
    // The last reference may go on the delivery thread itself (a sink that
    // held the last library object): that thread then ends on its own.
    if (m_Thread.get_id() == std::this_thread::get_id())
        m_Thread.detach();
    else
        m_Thread.join();
    for (auto& [connection, sink] : m_Sinks)
        sink.sink->Release();
    m_Sinks.clear();
    // Entries forget their identifiers as they go; the map goes first.
    m_Identifiers.clear();
    m_AddressBook.clear();
    m_Stores.clear();
}

// One counter for the whole process, shared by worlds and entries, and atomic because no lock is
// held for it.
std::uint32_t World::NextSerial()
{
    static std::atomic<std::uint32_t> serial{1};
    return serial++;
}

Profile& World::AddProfile(const std::u16string& name, bool isDefault)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Profiles.push_back(Profile{name, isDefault, {}, {}});
    m_Profiles.back().section.Set(PR_PROFILE_NAME_W, name);
    return m_Profiles.back();
}

Store& World::AddStore(const std::u16string& name, const Bytes& entryId, const Bytes& rootId)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Stores.push_back(std::make_unique<Store>(*this, name, entryId, rootId));
    return *m_Stores.back();
}

MailUser& World::AddUser(const std::u16string& name, const Bytes& entryId)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    auto user = std::make_unique<MailUser>(*this, name, entryId);
    MailUser& added = *user;
    m_AddressBook.push_back(std::move(user));
    return added;
}

DistList& World::AddDistList(const std::u16string& name, const Bytes& entryId)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    auto list = std::make_unique<DistList>(*this, name, entryId);
    DistList& added = *list;
    m_AddressBook.push_back(std::move(list));
    return added;
}

// The entry is only noted by address. It stays owned by the address book and can still be found by
// its identifier, while InAddressBook answers false for it.
void World::RemoveFromAddressBook(const Entry& entry)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_RemovedFromAddressBook.push_back(&entry);
}

bool World::InAddressBook(const Entry& entry) const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (std::find(m_RemovedFromAddressBook.begin(), m_RemovedFromAddressBook.end(), &entry) !=
        m_RemovedFromAddressBook.end())
        return false;
    for (const auto& held : m_AddressBook)
        if (held.get() == &entry)
            return true;
    return false;
}

std::uint16_t World::MapName(const GUID& propertySet, std::int32_t id)
{
    return NamedID(propertySet, MNID_ID, id, {}, true);
}

std::uint16_t World::MapName(const GUID& propertySet, const std::u16string& name)
{
    return NamedID(propertySet, MNID_STRING, 0, name, true);
}

// Numbers are given in order from 0x8000: the first name gets 0x8000, the third 0x8002. At most
// 0x7FFE names fit, so the last is 0xFFFD. The result 0 means the name is unknown or the table is
// full.
std::uint16_t World::NamedID(const GUID& propertySet, std::uint32_t kind, std::int32_t id, const std::u16string& name,
                             bool create)
{
    // The name's key: its set, its kind, and its number or its text.
    std::string key(reinterpret_cast<const char*>(&propertySet), sizeof propertySet);
    // The kind is part of the key so that a number and a text made of the same bytes stay two
    // names.
    key.append(reinterpret_cast<const char*>(&kind), sizeof kind);
    if (kind == MNID_ID)
        key.append(reinterpret_cast<const char*>(&id), sizeof id);
    else
        key.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (const auto found = m_NameIndex.find(key); found != m_NameIndex.end())
        return found->second;
    if (!create || m_Names.size() >= 0x7FFE)
        return 0;
    m_Names.push_back(NamedEntry{propertySet, kind, id, name});
    const auto mapped = static_cast<std::uint16_t>(0x8000 + m_Names.size() - 1);
    m_NameIndex.emplace(std::move(key), mapped);
    return mapped;
}

bool World::NameOf(std::uint16_t id, GUID& propertySet, std::uint32_t& kind, std::int32_t& number,
                   std::u16string& name) const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The reverse of NamedID: 0x8002 is index 2. When the identifier is unmapped, the out
    // parameters are left untouched.
    if (id < 0x8000 || id - 0x8000u >= m_Names.size())
        return false;
    const NamedEntry& entry = m_Names[id - 0x8000u];
    propertySet = entry.set;
    kind = entry.kind;
    number = entry.number;
    name = entry.name;
    return true;
}

void World::Fail(const ScriptedFailure& failure)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Failures.push_back(failure);
}

std::vector<std::uint32_t> World::Calls(const std::string& call) const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    std::vector<std::uint32_t> flags;
    for (const auto& [name, passed] : m_Calls)
        if (name == call)
            flags.push_back(passed);
    return flags;
}

void World::ClearCalls()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Calls.clear();
}

// The first scripted failure that fits wins, and it goes before the refusal of Unicode. A failure
// fits when its call matches, its flags are all among those passed, and it names either no entry
// or this one. A negative times lasts, a positive one counts down, and zero is skipped.
HRESULT World::Check(const char* call, std::uint32_t flags, const Entry* on)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (recordCalls)
        m_Calls.emplace_back(call, flags);
    for (auto failure = m_Failures.begin(); failure != m_Failures.end(); ++failure) {
        if (failure->call != call || (flags & failure->whenFlags) != failure->whenFlags ||
            (failure->on != nullptr && failure->on != on) || failure->times == 0)
            continue;
        // Copied before the erase below, which destroys the failure it is read from.
        const HRESULT result = failure->result;
        if (failure->times > 0 && --failure->times == 0)
            m_Failures.erase(failure);
        return result;
    }
    if ((flags & MAPI_UNICODE) && (refuseUnicode || (on != nullptr && on->refuseUnicode)))
        return MAPI_E_BAD_CHARWIDTH;
    return S_OK;
}

void World::Record(const Bytes& entryId, Entry* entry)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Identifiers[entryId] = entry;
}

void World::Forget(const Entry& entry)
{
    // An entry is recorded under its own identifiers only (Identify).
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    for (const Bytes* id : {&entry.m_LongTermID, &entry.m_ShortTermID}) {
        if (id->empty())
            continue;
        const auto found = m_Identifiers.find(*id);
        // If another entry has since been recorded under the same identifier, the map's place
        // belongs to that one and must stay.
        if (found != m_Identifiers.end() && found->second == &entry)
            m_Identifiers.erase(found);
    }
}

LoadedMessages World::Loaded() const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_Loaded;
}

void World::CountLoaded(std::int64_t messages, std::int64_t bytes)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Added as signed numbers, since unloading passes negative amounts.
    m_Loaded.messages = static_cast<std::size_t>(static_cast<std::int64_t>(m_Loaded.messages) + messages);
    m_Loaded.bytes = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_Loaded.bytes) + bytes);
}

Entry* World::Find(const Bytes& entryId)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    const auto found = m_Identifiers.find(entryId);
    if (found != m_Identifiers.end())
        return found->second;
    // The resolver is asked only for identifiers the map does not hold, and it runs with the
    // world's lock held.
    return resolver ? resolver(entryId) : nullptr;
}

Entry* World::Find(std::uint32_t size, const ENTRYID* entryId)
{
    if (entryId == nullptr || size == 0)
        return nullptr;
    return Find(Bytes(reinterpret_cast<const char*>(entryId), size));
}

// ---- Notifications ----------------------------------------------------------------------

std::uint32_t World::Advise(Store& store, const Bytes& watched, IMAPIAdviseSink* sink)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The list of sinks holds one reference of its own, which Unadvise or the world's destructor
    // gives back.
    sink->AddRef();
    const std::uint32_t connection = m_NextConnection++;
    m_Sinks[connection] = Sink{&store, watched, sink};
    return connection;
}

// Deliveries queued earlier hold their own references and still reach the sink after this returns.
// The Release is queued behind them.
bool World::Unadvise(std::uint32_t connection)
{
    IMAPIAdviseSink* sink = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        const auto found = m_Sinks.find(connection);
        if (found == m_Sinks.end())
            return false;
        sink = found->second.sink;
        m_Sinks.erase(found);
    }
    // The store lets go of the sink later, on its own thread.
    m_Delivery->Push([sink] { sink->Release(); });
    return true;
}

namespace {

// A notification with the platform's layout over bytes it owns.
struct DeliveredNotification {
    // The platform structure points into this object's own copies of the bytes, so the object must
    // stay where it was built. A plain copy would point into the bytes of its source.
    explicit DeliveredNotification(const Notification& source) : data(source)
    {
        std::memset(&platform, 0, sizeof platform);
        platform.ulEventType = data.eventType;
        if (data.eventType == fnevNewMail) {
            auto& mail = platform.info.newmail;
            mail.cbEntryID = Size(data.entryId);
            mail.lpEntryID = Pointer(data.entryId);
            mail.cbParentID = Size(data.parentId);
            mail.lpParentID = Pointer(data.parentId);
            return;
        }
        auto& object = platform.info.obj;
        object.ulObjType = data.objectType;
        object.cbEntryID = Size(data.entryId);
        object.lpEntryID = Pointer(data.entryId);
        object.cbParentID = Size(data.parentId);
        object.lpParentID = Pointer(data.parentId);
        object.cbOldID = Size(data.oldId);
        object.lpOldID = Pointer(data.oldId);
        object.cbOldParentID = Size(data.oldParentId);
        object.lpOldParentID = Pointer(data.oldParentId);
        if (data.withTags) {
            // Laid out as an SPropTagArray, the count first and then the tags: two tags take three
            // elements, the first of which is 2.
            tags.resize(1 + data.tags.size());
            tags[0] = static_cast<std::uint32_t>(data.tags.size());
            std::copy(data.tags.begin(), data.tags.end(), tags.begin() + 1);
            object.lpPropTagArray = reinterpret_cast<SPropTagArray*>(tags.data());
        }
    }
    static std::uint32_t Size(const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); }
    static ENTRYID* Pointer(Bytes& bytes)
    {
        return bytes.empty() ? nullptr : reinterpret_cast<ENTRYID*>(bytes.data());
    }

    Notification data;
    std::vector<std::uint32_t> tags;
    NOTIFICATION platform;
};

} // namespace

void World::Notify(Store& store, const Notification& notification)
{
    std::vector<IMAPIAdviseSink*> sinks;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        const Bytes* concerned[] = {&notification.entryId, &notification.parentId, &notification.oldId,
                                    &notification.oldParentId};
        for (const auto& [connection, sink] : m_Sinks) {
            if (sink.store != &store)
                continue;
            // A sink without a watched identifier gets each notification of its store.
            bool wanted = sink.watched.empty();
            const Entry* watched = wanted ? nullptr : Find(sink.watched);
            for (const Bytes* id : concerned)
                if (!wanted && !id->empty() && (Find(*id) == watched || *id == sink.watched))
                    wanted = true;
            if (wanted) {
                // This reference belongs to the queued job, so an Unadvise before the delivery
                // cannot destroy the sink under it.
                sink.sink->AddRef();
                sinks.push_back(sink.sink);
            }
        }
    }
    // The jobs share one notification, which goes with the last of them. Sinks get a pointer into
    // it, so its bytes live at least until OnNotify returns.
    auto delivered = std::make_shared<DeliveredNotification>(notification);
    for (IMAPIAdviseSink* sink : sinks)
        m_Delivery->Push([sink, delivered] {
            sink->OnNotify(1, &delivered->platform);
            sink->Release();
        });
}

// Must not be called from a sink's OnNotify: the delivery then counts as running and the wait
// would not end. A caller that holds the world's lock would likewise block a job that needs it.
void World::WaitForNotifications()
{
    std::unique_lock<std::mutex> guard(m_Delivery->lock);
    m_Delivery->changed.wait(guard, [this] { return m_Delivery->jobs.empty() && !m_Delivery->delivering; });
}

} // namespace Platform::MailModel
