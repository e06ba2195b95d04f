#pragma once
// AdminIDCollection: the template of every collection of configuration
// objects of the administration object model (physical indexes,
// converters, sources...): the elements of one section type under one
// container section, keyed by display name (the element's "Name" value,
// else its section name; compared by Compare, case-insensitively for
// Vorsk::WNoCase) and by numeric ID (the element section's name).
//
// An element whose "Name" value is empty (the definitions' default) is
// known by its section name too.
//
// A class derives from AdminIDCollection<Class, CoClass, IThings, Item,
// IThing, Compare, 3, 0>, where Item is an AdminElement class, and lists
// in its dispatch table, in its interface's order, the operations the
// template implements:
//   get__NewEnum   an enumerator over a copy of the elements taken under
//                  the collection's lock (it holds the collection)
//   get_Item       the element of an ID (the interface's second slot)
//   get_ItemByName the element of a display name
//   get_Count      the number of elements, read under the lock
//   Remove         removes an element by ID, its section and records it
//   RemoveAll      the same for every element, in ascending ID order
// and its own Add, which creates the element through AddElement.
//
// The server's own code calls:
//   Load           once, right after creating the collection: binds it and
//                  builds its elements from the instance's configuration
//   AddElement     a new element section with a new ID, recorded
//   ChangesApplied the ChangesApplied hook of each element (after an apply)
//   Invalidate     the collection and its elements invalid, elements dropped
//
// Failures: an invalid collection answers message 8 "The object is
// invalid." (KYTOADMIN_E_OBJECT_INVALID) from get_Item, Remove and
// RemoveAll; bad arguments the bare E_POINTER or E_INVALIDARG; a name
// already used message 12 (KYTOADMIN_E_NAME_ALREADY_USED), checked before
// anything is created; an instance's error answer during a load E_FAIL
// with its text, the elements built so far kept. Every operation holds the
// collection's lock (a recursive mutex) and, inside it, each element's.
//
// IDs: sequential ones are the largest in use plus 1 (0 for none; a
// removed largest ID is used again; gaps are not filled; past INT32_MAX
// E_UNEXPECTED); random ones are drawn from the collection's random source
// (the C library's rand by default, never seeded here), (r mod 65535) - 1,
// never -1 and never one in use: after a bounded number of draws the lowest
// free one of 0..32766, E_FAIL when all are taken (ChooseRandomID).

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskCOMHelper/VorskCollections.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>

#include <Platform/ComString.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace KytoAdmin {

// A standard exception's narrow text, read as Windows-1252.
KYTOADMIN_EXPORT std::u16string WindowsTextToWide(const char* text);

template <class T, class CoClass, class Interface, class Item, class ItemInterface, class Compare = Vorsk::WNoCase,
          unsigned Major = 3, unsigned Minor = 0>
class AdminIDCollection
    : public VorskCOM::NamedDispatchCollection<T, CoClass, Interface, Item, ItemInterface, Compare, Major, Minor> {
public:
    using ItemPtr = Vorsk::SmartPtr<Item>;
    // Draws a number from 0 to 32767 (the C library's rand on the platform
    // the IDs were designed on).
    using RandomSource = std::function<std::int32_t()>;

    // ---- The server's operations ----

    void Load(const SectionPtr& section, bool isNew, const std::u16string& sectionType, COMAdmin* parent,
              const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        if (m_Section != section)
            m_Section = section;
        m_SectionType = sectionType;
        m_Parent = parent;
        m_Connection = connection;
        m_PendingChanges = changes;
        // Each exchange takes the connection's lock on its own: the lock of
        // the connection comes after every object's, the elements' made here
        // included.
        const T* self = static_cast<const T*>(this);
        const SectionPtr container =
            FetchSectionForLoad(isNew ? m_Section->DefaultPath() : m_Section->Path() + m_Section->UniqueID() + u"/",
                                isNew, self, m_Connection);
        CopyMissingSections(container, m_Section);
        CopyMissingValues(container, m_Section);
        std::vector<std::u16string> names;
        m_Section->EnumSections(names, m_SectionType);
        for (const std::u16string& name : names) {
            const std::int32_t id = Vorsk::StringToInt(name.data(), name.size(), 10);
            const SectionPtr element = m_Section->GetSection(name);
            if (!isNew) {
                const SectionPtr fetched = FetchSectionForLoad(element->Path() + name + u"/", false, self, m_Connection);
                CopyMissingValues(fetched, element);
                CopyMissingValues(m_Section, element);
            }
            // An element without a name of its own (none, or the empty
            // default) is known by its section name.
            std::u16string key = name;
            if (element->ValueExists(NAME, true) && !element->GetConstValue(NAME)->WSValue().empty())
                key = element->GetConstValue(NAME)->WSValue();
            const ItemPtr created = NewItem();
            const ItemPtr held = AddItem(key, created);
            held->Load(element, isNew, m_Parent, m_Connection, m_PendingChanges);
            m_IDs.emplace(id, key);
        }
    }

    // A new element named `name` (none when empty): a section of the
    // collection's type under a new ID, recorded (Action 1, then Action 4
    // on "Name" for a named element), loaded with the defaults of its kind
    // and given the container's values. `element` receives it with one
    // reference.
    void AddElement(Item** element, const std::u16string& name, bool randomID)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        VorskCOM::CheckPointer(element);
        *element = nullptr;
        // A used name changes nothing: it is refused before an ID is drawn.
        CheckNameFree(name);
        std::u16string made;
        AddElementRecorded(element, name, randomID ? RandomID() : SequentialID(), made);
    }

    // AddElement, then `more`(the new element) for the class's own steps
    // (its values, its child sections). When either fails once the new
    // section was made, the addition is undone as Remove undoes an
    // element (UndoAddition): the element leaves both indexes, Action 3 for
    // its section is recorded after the entries made so far, the section
    // goes, and `element` is released and set back to null. The failure
    // passes on.
    template <class More>
    void AddElementUndoable(Item** element, const std::u16string& name, bool randomID, More&& more)
    {
        AddElementUndoableAt(element, name, randomID ? RandomID() : SequentialID(), std::forward<More>(more));
    }
    // The same under the ID `id` the class chose (a section of that name
    // already there: message 12, nothing made).
    template <class More>
    void AddElementUndoableAt(Item** element, const std::u16string& name, std::int32_t id, More&& more)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        VorskCOM::CheckPointer(element);
        *element = nullptr;
        std::u16string made;
        try {
            AddElementRecorded(element, name, id, made);
            more(**element);
        } catch (...) {
            if (*element != nullptr) {
                (*element)->Release();
                *element = nullptr;
            }
            if (!made.empty())
                UndoAddition(Vorsk::StringToInt(made.data(), made.size(), 10), name.empty() ? made : name);
            throw;
        }
    }

    // One child collection a new element makes at once: its getter, and
    // the call's name for the message of a failed read.
    struct ChildRead {
        Platform::HRESULT (Item::*getter)(Platform::IDispatch**);
        const char16_t* call;
    };
    // Add(name, out) of a class whose new elements make child collections
    // at once: message 8 when the collection is invalid; E_POINTER for a
    // null name or out; KYTOADMIN_E_MISSING_NAME for an empty name; then
    // the element added under the next ID (AddElementUndoable) and each of
    // `children` read in its order, so that their sections' entries follow
    // the element's; a read that fails fails the addition with
    // COM_CALL_FAILED naming the call, the element taken back.
    template <class Out, std::size_t N>
    Platform::HRESULT AddWithChildren(Platform::BSTR name, Out** out, const ChildRead (&children)[N])
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            if (name == nullptr || out == nullptr)
                ThrowError(Platform::E_POINTER);
            if (*name == u'\0' || Platform::SysStringLen(name) == 0)
                ThrowError(KYTOADMIN_E_MISSING_NAME);
            *out = nullptr;
            Item* created = nullptr;
            AddElementUndoable(&created, std::u16string(name, Platform::SysStringLen(name)), false,
                               [&children](Item& added) {
                                   for (const ChildRead& child : children) {
                                       Platform::IDispatch* collection = nullptr;
                                       const Platform::HRESULT read = (added.*child.getter)(&collection);
                                       if (collection != nullptr)
                                           collection->Release();
                                       if (read != Platform::S_OK)
                                           KytoAdmin::ReportError<T>(
                                               KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, child.call), read);
                                   }
                               });
            *out = created;
            return Platform::S_OK;
        });
    }

    // The ChangesApplied hook of each element, in key order.
    void ChangesApplied()
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        for (const auto& [key, element] : this->m_coll) {
            std::lock_guard<std::recursive_mutex> elementLock(element->ObjectLock());
            element->ChangesApplied();
        }
    }

    // The collection invalid for good; each element invalidated and dropped.
    void Invalidate()
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        m_IsValid = false;
        const auto items = this->m_coll;
        for (const auto& [key, element] : items) {
            element->Invalidate();
            RemoveItem(key);
        }
        m_IDs.clear();
    }

    // Inserts `element` under `key` unless the key is held; the element held
    // under the key afterwards.
    ItemPtr AddItem(const std::u16string& key, const ItemPtr& element)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        return this->m_coll.emplace(key, element).first->second;
    }
    // Takes the element of `key` out; null when there is none.
    ItemPtr RemoveItem(const std::u16string& key)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        const auto found = this->m_coll.find(key);
        if (found == this->m_coll.end())
            return ItemPtr();
        ItemPtr element = found->second;
        this->m_coll.erase(found);
        return element;
    }

    // ---- The COM operations ----

    Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item)
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            const auto found = id >= 0 ? m_IDs.find(id) : m_IDs.end();
            if (found == m_IDs.end() || item == nullptr)
                ThrowError(Platform::E_INVALIDARG);
            const auto element = this->m_coll.find(found->second);
            if (element == this->m_coll.end())
                ThrowError(Platform::E_INVALIDARG);
            return VorskCOM::CopySmartPtr<ItemInterface>::Copy(*item, element->second);
        });
    }

    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item)
    {
        try {
            std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
            try {
                if (name == nullptr)
                    return Platform::E_POINTER;
                const std::u16string key(name, Platform::SysStringLen(name));
                if (key.empty() || item == nullptr)
                    return Platform::E_INVALIDARG;
                const auto element = this->m_coll.find(key);
                if (element == this->m_coll.end())
                    return Platform::E_INVALIDARG;
                return VorskCOM::CopySmartPtr<ItemInterface>::Copy(*item, element->second);
            } catch (const VorskCOM::Exception& error) {
                return error.Error();
            } catch (const Vorsk::BaseException& error) {
                KytoAdmin::ReportError<T>(error.What(), Platform::E_UNEXPECTED, 0, false);
                return Platform::E_UNEXPECTED;
            } catch (const std::exception& error) {
                KytoAdmin::ReportError<T>(WindowsTextToWide(error.what()), Platform::E_UNEXPECTED, 0, false);
                return Platform::E_UNEXPECTED;
            }
        } catch (...) {
            return Platform::E_UNEXPECTED;
        }
    }

    Platform::HRESULT get_Count(std::int32_t* count)
    {
        return MethodBoundary(*this, [&] {
            VorskCOM::CheckPointer(count);
            *count = static_cast<std::int32_t>(this->m_coll.size());
            return Platform::S_OK;
        });
    }

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator)
    {
        return MethodBoundary(*this, [&] {
            VorskCOM::CheckPointer(enumerator);
            *enumerator = nullptr;
            std::vector<ItemPtr> items;
            items.reserve(this->m_coll.size());
            for (const auto& [key, element] : this->m_coll)
                items.push_back(element);
            *enumerator = VorskCOM::NewSnapshotEnumerator<VorskCOM::CopySmartPtr<ItemInterface>>(std::move(items));
            return Platform::S_OK;
        });
    }

    Platform::HRESULT Remove(std::int32_t id)
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            if (id < 0 || m_IDs.count(id) == 0)
                ThrowError(Platform::E_INVALIDARG);
            RemoveOne(id);
            m_IDs.erase(id);
            return Platform::S_OK;
        });
    }

    Platform::HRESULT RemoveAll()
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            for (const auto& [id, key] : m_IDs)
                RemoveOne(id);
            m_IDs.clear();
            return Platform::S_OK;
        });
    }

    // ---- State ----

    const SectionPtr& Section() const { return m_Section; }
    const std::u16string& SectionType() const { return m_SectionType; }
    COMAdmin* Parent() const { return m_Parent; }
    const InstanceConnectionPtr& Connection() const { return m_Connection; }
    const ChangeRequestPtr& PendingChanges() const { return m_PendingChanges; }
    const std::map<std::int32_t, std::u16string>& IDs() const { return m_IDs; }
    bool IsValid() const { return m_IsValid; }
    void CheckValid() const
    {
        if (!m_IsValid)
            KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::OBJECT_INVALID), KYTOADMIN_E_OBJECT_INVALID);
    }
    // Replaces the source of random IDs (tests draw their own).
    void SetRandomSource(RandomSource source) { m_Random = std::move(source); }

    // The most draws a random ID takes before it settles for the lowest
    // free one.
    static constexpr std::int32_t RANDOM_DRAWS = 65536;
    // The largest random ID: (32767 mod 65535) - 1.
    static constexpr std::int32_t LARGEST_RANDOM_ID = 32766;
    // A random ID beside `taken`: (draw() mod 65535) - 1 drawn again while
    // it is negative or taken, at most RANDOM_DRAWS times; then the lowest
    // free ID of 0..LARGEST_RANDOM_ID; E_FAIL when every one is taken.
    static std::int32_t ChooseRandomID(const RandomSource& draw, const std::map<std::int32_t, std::u16string>& taken)
    {
        for (std::int32_t attempt = 0; attempt < RANDOM_DRAWS; ++attempt) {
            const std::int32_t id = (draw() % 65535) - 1;
            if (id >= 0 && taken.count(id) == 0)
                return id;
        }
        for (std::int32_t id = 0; id <= LARGEST_RANDOM_ID; ++id)
            if (taken.count(id) == 0)
                return id;
        ThrowError(Platform::E_FAIL);
    }

protected:
    AdminIDCollection() = default;

    // For the collections with a load, add or remove of their own
    // (schedules, tasks): binds the collection without fetching, gives the
    // ID map to change, and turns the collection invalid while its elements
    // stay as they are.
    void Bind(const SectionPtr& section, const std::u16string& sectionType, COMAdmin* parent,
              const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        if (m_Section != section)
            m_Section = section;
        m_SectionType = sectionType;
        m_Parent = parent;
        m_Connection = connection;
        m_PendingChanges = changes;
    }
    std::map<std::int32_t, std::u16string>& MutableIDs() { return m_IDs; }

    // Takes an addition out again after a later step of an Add failed: the
    // element of `id` as Remove takes it (its BeforeRemove, the removal
    // recorded after the addition's entries); or, when the addition
    // stopped before the ID was entered, the element under `key` and the
    // section of `id`, its removal recorded the same way.
    void UndoAddition(std::int32_t id, const std::u16string& key)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        if (m_IDs.count(id) != 0) {
            RemoveOne(id);
            m_IDs.erase(id);
            return;
        }
        const std::u16string text = IDText(id);
        if (!m_Section->SectionExists(text))
            return;
        const auto held = this->m_coll.find(key);
        if (held != this->m_coll.end() && held->second->Section() == m_Section->GetSection(text))
            RemoveItem(key);
        const SectionPtr section = m_Section->GetSection(text);
        Tolvan::RequestChangeConfig::ChangeConfig change;
        change.Action(Tolvan::RequestChangeConfig::RemoveSection);
        change.Name(section->UniqueID());
        change.Path(section->Path());
        change.Type(section->Type());
        m_PendingChanges->AddChange(change);
        m_Section->RemoveSection(text);
    }
    // Runs `steps`, the part of an Add from the making of the element of
    // `id` under `key` on: when a step fails, the addition is taken out
    // again (UndoAddition) and the failure passes on with its code
    // (E_UNEXPECTED for anything but a VorskCOM::Exception), the error
    // information it left kept.
    template <class Steps>
    void RunAddition(std::int32_t id, const std::u16string& key, Steps&& steps)
    {
        const auto undo = [&] {
            try {
                UndoAddition(id, key);
            } catch (...) {
            }
        };
        try {
            steps();
        } catch (const VorskCOM::Exception& error) {
            undo();
            ThrowError(error.Error());
        } catch (...) {
            undo();
            ThrowError(Platform::E_UNEXPECTED);
        }
    }
    void MarkInvalid() { m_IsValid = false; }

    static std::u16string IDText(std::int32_t id)
    {
        const std::string digits = std::to_string(id);
        return std::u16string(digits.begin(), digits.end());
    }

    static ItemPtr NewItem()
    {
        Item* created = nullptr;
        VorskCOM::Check(Item::CreateInstance(&created));
        return ItemPtr(created, false);
    }

    std::int32_t SequentialID() const
    {
        if (m_IDs.empty())
            return 0;
        const std::int32_t largest = m_IDs.rbegin()->first;
        if (largest == INT32_MAX)
            ThrowError(Platform::E_UNEXPECTED);
        return largest + 1;
    }

private:
    static inline const std::u16string NAME = u"Name";

    // AddElement's steps; `made` receives the new section's name once it
    // exists.
    void CheckNameFree(const std::u16string& name) const
    {
        if (!name.empty() && this->m_coll.count(name) != 0)
            KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::NAME_ALREADY_USED, name), KYTOADMIN_E_NAME_ALREADY_USED);
    }

    void AddElementRecorded(Item** element, const std::u16string& name, std::int32_t id, std::u16string& made)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        VorskCOM::CheckPointer(element);
        *element = nullptr;
        // A used name changes nothing: it is refused before anything is made.
        CheckNameFree(name);
        const std::u16string text = IDText(id);
        // So is a section name the container holds already (another
        // collection over the same container made it).
        if (m_Section->SectionExists(text))
            KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::NAME_ALREADY_USED, text), KYTOADMIN_E_NAME_ALREADY_USED);
        const SectionPtr section = m_Section->CreateSection(text, m_SectionType);
        made = text;
        {
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::CreateSection);
            change.Name(text);
            change.Path(section->Path());
            change.Type(m_SectionType);
            m_PendingChanges->AddChange(change);
        }
        const ItemPtr held = AddItem(name.empty() ? text : name, NewItem());
        held->Load(section, true, m_Parent, m_Connection, m_PendingChanges);
        CopyMissingValues(m_Section, section);
        if (!name.empty()) {
            // A name the value's rule refuses: E_INVALIDARG with its text.
            const ValuePtr value = section->GetValue(NAME);
            if (AssignConfigValue<T>(*value, [&](VorskConfig::XMLConfig::Value& target) { target = name; }))
                RecordValueUpdate(m_PendingChanges, *value);
        }
        m_IDs[id] = name.empty() ? text : name;
        // Handed out once whole: a failed step leaves no reference behind.
        held->AddRef();
        *element = held.Get();
    }

    std::int32_t RandomID() const
    {
        // The C library's numbers in the range of a draw, 0 to 32767 (glibc's
        // rand reaches 2^31 - 1).
        return ChooseRandomID(m_Random ? m_Random : RandomSource([] { return std::rand() % 32768; }), m_IDs);
    }

    // Takes the element of `id` out with its section, recording the
    // removal. The entry names the section that goes: when two IDs share
    // one key, the second removal finds no element and still removes its
    // own section.
    void RemoveOne(std::int32_t id)
    {
        const std::u16string text = IDText(id);
        const ItemPtr element = RemoveItem(m_IDs.at(id));
        SectionPtr section;
        if (m_Section->SectionExists(text))
            section = m_Section->GetSection(text);
        if (!element.IsNull()) {
            std::lock_guard<std::recursive_mutex> lock(element->ObjectLock());
            element->BeforeRemove();
            if (section.IsNull())
                section = element->Section();
        }
        if (!section.IsNull()) {
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::RemoveSection);
            change.Name(section->UniqueID());
            change.Path(section->Path());
            change.Type(section->Type());
            m_PendingChanges->AddChange(change);
        }
        if (m_Section->SectionExists(text))
            m_Section->RemoveSection(text);
    }

    std::u16string m_SectionType;
    SectionPtr m_Section;
    COMAdmin* m_Parent = nullptr;
    InstanceConnectionPtr m_Connection;
    ChangeRequestPtr m_PendingChanges;
    std::map<std::int32_t, std::u16string> m_IDs;
    bool m_IsValid = true;
    RandomSource m_Random;
};

// The dispatch table entries of the operations the template implements,
// under their usual names; `first` is the DISPID of the first of them.
template <class Interface>
std::vector<VorskCOM::DispatchMember> AdminCollectionMembers()
{
    return {VorskCOM::DispatchGet<&Interface::get__NewEnum>(u"_NewEnum", Platform::DISPID_NEWENUM),
            VorskCOM::DispatchGet<&Interface::get_Item>(u"Item", Platform::DISPID_VALUE),
            VorskCOM::DispatchGet<&Interface::get_ItemByName>(u"ItemByName", 2),
            VorskCOM::DispatchGet<&Interface::get_Count>(u"Count", 3),
            VorskCOM::DispatchMethod<&Interface::Remove>(u"Remove", 4),
            VorskCOM::DispatchMethod<&Interface::RemoveAll>(u"RemoveAll", 5)};
}

} // namespace KytoAdmin
