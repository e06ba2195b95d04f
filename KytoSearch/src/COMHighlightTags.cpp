/*
 * Keeps an editable list of start and end markup pairs and records whether it was changed since it
 * was last loaded. Two maps hold it together: one from number to name, one from name to tag
 * object, and adding or removing a tag has to update both. Add and LoadTags both create tags
 * through AddTag, while Clear and LoadTags both empty the maps through RemoveAll. Each tag keeps a
 * plain back pointer to its collection, used just to set the modified flag, so it must be cut
 * before the tag leaves the collection or the collection dies.
 */
#include "COMHighlightTags.h"

#include "SearchValues.h"

#include <VorskCOMHelper/VorskCOMObject.h>

#include <Platform/Utf8.h>

#include <exception>
#include <new>

namespace KytoSearch {

namespace COMHighlightTagsDetail {

// Win32 error 1781, "the enumeration value is out of range", as an HRESULT.
constexpr Platform::HRESULT E_ENUMERATION_OUT_OF_RANGE = static_cast<Platform::HRESULT>(0x800706F5);

} // namespace COMHighlightTagsDetail

// ---- COMHighlightTag ----

const VorskCOM::DispatchTable& COMHighlightTag::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchPut;
    // The getter and setter of one markup share a name and a number, so a late-bound client sees a
    // single read-write property. Index has no setter.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IHighlightTag::get_Index>(u"Index", 1),
        DispatchGet<&IHighlightTag::get_StartTag>(u"StartTag", 2),
        DispatchPut<&IHighlightTag::put_StartTag>(u"StartTag", 2),
        DispatchGet<&IHighlightTag::get_EndTag>(u"EndTag", 3),
        DispatchPut<&IHighlightTag::put_EndTag>(u"EndTag", 3),
    };
    return table;
}

void COMHighlightTag::Initialize(COMHighlightTags* collection, std::int32_t number, const std::u16string& start,
                                 const std::u16string& end)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Collection = collection;
    m_Number = number;
    m_Start = start;
    m_End = end;
}

void COMHighlightTag::Detach()
{
    // PutMarkup reads the pointer under this same lock. A markup change in progress therefore
    // finishes before the link is cut, and the collection's destructor, which calls this for its
    // tags, can't complete between the null check and the use.
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Collection = nullptr;
}

Platform::HRESULT COMHighlightTag::get_Index(std::int32_t* number)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(number, m_Number); });
}

Platform::HRESULT COMHighlightTag::get_StartTag(Platform::BSTR* markup)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(markup, m_Start); });
}

Platform::HRESULT COMHighlightTag::get_EndTag(Platform::BSTR* markup)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(markup, m_End); });
}

// Shared by both setters, which pass the member to change and already hold the tag's lock. Null
// and empty markup are both refused with E_INVALIDARG, leaving the old text in place.
Platform::HRESULT COMHighlightTag::PutMarkup(std::u16string& markup, Platform::BSTR value)
{
    if (value == nullptr || Platform::SysStringLen(value) == 0)
        ThrowError(Platform::E_INVALIDARG);
    const std::u16string text = TextOf(value);
    // The same markup: nothing changes.
    if (text == markup)
        return Platform::S_OK;
    // The text is stored before the collection is marked, so a copy that throws doesn't report a
    // change. A detached tag still takes the new text but has nothing to mark.
    markup = text;
    if (m_Collection != nullptr)
        m_Collection->MarkModified();
    return Platform::S_OK;
}

Platform::HRESULT COMHighlightTag::put_StartTag(Platform::BSTR markup)
{
    return MethodBoundary(ObjectLock(), [&] { return PutMarkup(m_Start, markup); });
}

Platform::HRESULT COMHighlightTag::put_EndTag(Platform::BSTR markup)
{
    return MethodBoundary(ObjectLock(), [&] { return PutMarkup(m_End, markup); });
}

// ---- COMHighlightTags ----

const VorskCOM::DispatchTable& COMHighlightTags::Table()
{
    using I = IHighlightTags;
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<I>(),
                                               {DispatchMethod<&I::Add>(u"Add", 2),
                                                DispatchMethod<&I::Remove>(u"Remove", 3),
                                                DispatchMethod<&I::Clear>(u"Clear", 4),
                                                DispatchGet<&I::get_ItemByName>(u"ItemByName", 5)});
    return table;
}

Vorsk::SmartPtr<COMHighlightTags> COMHighlightTags::Create()
{
    return MakeObject<COMHighlightTags>();
}

COMHighlightTags::~COMHighlightTags()
{
    // The tags that clients still hold mark nothing once the collection is gone.
    for (auto& entry : m_coll)
        entry.second->Detach();
}

std::vector<Vorsk::SmartPtr<COMHighlightTag>> COMHighlightTags::Snapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    std::vector<Vorsk::SmartPtr<COMHighlightTag>> tags;
    tags.reserve(m_coll.size());
    for (const auto& entry : m_coll)
        tags.push_back(entry.second);
    return tags;
}

Platform::HRESULT COMHighlightTags::get__NewEnum(Platform::IUnknown** enumerator)
{
    // The lock is held just while Snapshot copies the list, not while the enumerator is built or
    // walked.
    if (enumerator == nullptr)
        return Platform::E_POINTER;
    *enumerator = nullptr;
    try {
        *enumerator = VorskCOM::NewSnapshotEnumerator<VorskCOM::CopySmartPtr<IHighlightTag>>(Snapshot());
        return Platform::S_OK;
    } catch (const std::bad_alloc&) {
        return Platform::E_OUTOFMEMORY;
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

Platform::HRESULT COMHighlightTags::get_Count(std::int32_t* count)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(count, static_cast<std::int32_t>(m_coll.size())); });
}

Platform::HRESULT COMHighlightTags::get_Item(std::int32_t number, Platform::VARIANT* tag)
{
    return MethodBoundary(ObjectLock(), [&] {
        // Negative numbers skip the lookup and count as not found. The search comes before the
        // check of the out pointer, so an unknown number gives the range error even when that
        // pointer is null.
        const auto found = number < 0 ? m_Numbers.end() : m_Numbers.find(number);
        if (found == m_Numbers.end())
            return COMHighlightTagsDetail::E_ENUMERATION_OUT_OF_RANGE;
        CheckOut(tag);
        // The result is built in a local variant first. If that throws, the caller's variant keeps
        // its old content; otherwise VariantClear frees that content before it is overwritten,
        // which requires the caller to pass an initialized variant.
        Platform::VARIANT copy;
        Platform::VariantInit(&copy);
        VorskCOM::CopySmartPtr<IHighlightTag>::Copy(copy, m_coll.at(found->second));
        Platform::VariantClear(tag);
        *tag = copy;
        return Platform::S_OK;
    });
}

// The caller must hold the collection's lock. LoadTags passes null for the out pointer because it
// needs no reference back.
Platform::HRESULT COMHighlightTags::AddTag(const std::u16string& start, const std::u16string& end,
                                           IHighlightTag** tag)
{
    // The next number follows the largest one still present. With 0, 1 and 2, removing 1 makes the
    // next tag 3, but removing 2 instead makes the next tag 2 again.
    const std::int32_t number = m_Numbers.empty() ? 0 : m_Numbers.rbegin()->first + 1;
    const std::u16string name = Platform::WidenUtf8(std::to_string(number));
    const Vorsk::SmartPtr<COMHighlightTag> made = MakeObject<COMHighlightTag>();
    made->Initialize(this, number, start, end);
    m_coll.emplace(name, made);
    m_Numbers.emplace(number, name);
    m_Modified = true;
    if (tag != nullptr)
        return HandOut(made, tag);
    return Platform::S_OK;
}

Platform::HRESULT COMHighlightTags::Add(Platform::BSTR startTag, Platform::BSTR endTag, IHighlightTag** tag)
{
    return MethodBoundary(ObjectLock(), [&] {
        // Null arguments give E_POINTER before empty strings give E_INVALIDARG. The out pointer is
        // set to null once both checks have passed, so a refused call leaves it untouched.
        if (startTag == nullptr || endTag == nullptr || tag == nullptr)
            ThrowError(Platform::E_POINTER);
        if (Platform::SysStringLen(startTag) == 0 || Platform::SysStringLen(endTag) == 0)
            ThrowError(Platform::E_INVALIDARG);
        *tag = nullptr;
        return AddTag(TextOf(startTag), TextOf(endTag), tag);
    });
}

Platform::HRESULT COMHighlightTags::Remove(std::int32_t number)
{
    return MethodBoundary(ObjectLock(), [&] {
        const auto found = number < 0 ? m_Numbers.end() : m_Numbers.find(number);
        if (found == m_Numbers.end())
            return COMHighlightTagsDetail::E_ENUMERATION_OUT_OF_RANGE;
        const auto entry = m_coll.find(found->second);
        if (entry != m_coll.end()) {
            // A client that holds the tag keeps a working object of no collection.
            entry->second->Detach();
            m_coll.erase(entry);
        }
        // This entry goes last because its name was needed to find the tag in the other map.
        m_Numbers.erase(found);
        m_Modified = true;
        return Platform::S_OK;
    });
}

// The caller must hold the lock and decide the modified flag itself, since this leaves it alone:
// Clear sets it, LoadTags resets it. Tags are detached before they are erased, as clients may
// still hold them.
void COMHighlightTags::RemoveAll()
{
    for (const auto& [number, name] : m_Numbers) {
        const auto entry = m_coll.find(name);
        if (entry != m_coll.end()) {
            entry->second->Detach();
            m_coll.erase(entry);
        }
    }
    m_Numbers.clear();
    m_coll.clear();
}

Platform::HRESULT COMHighlightTags::Clear()
{
    return MethodBoundary(ObjectLock(), [&] {
        RemoveAll();
        // Also when it was empty: the highlighter then sends an empty list.
        m_Modified = true;
        return Platform::S_OK;
    });
}

// Unlike get_Item, an unknown name gives E_INVALIDARG rather than the range error. A null name
// gives E_POINTER, while a null out pointer gives E_INVALIDARG.
Platform::HRESULT COMHighlightTags::get_ItemByName(Platform::BSTR name, Platform::VARIANT* tag)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        if (name == nullptr)
            return Platform::E_POINTER;
        if (Platform::SysStringLen(name) == 0 || tag == nullptr)
            return Platform::E_INVALIDARG;
        const auto found = m_coll.find(TextOf(name));
        if (found == m_coll.end())
            return Platform::E_INVALIDARG;
        Platform::VARIANT copy;
        Platform::VariantInit(&copy);
        VorskCOM::CopySmartPtr<IHighlightTag>::Copy(copy, found->second);
        Platform::VariantClear(tag);
        *tag = copy;
        return Platform::S_OK;
    } catch (const VorskCOM::Exception& error) {
        // The code carried by the exception is returned as it is; the next two handlers report the
        // error's text along with E_UNEXPECTED.
        return error.Error();
    } catch (const Vorsk::BaseException& error) {
        return ReportError(error.What(), Platform::E_UNEXPECTED);
    } catch (const std::exception& error) {
        return ReportError(Platform::WidenUtf8(error.what()), Platform::E_UNEXPECTED);
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

void COMHighlightTags::LoadTags(const Tolvan::HighlightQueryUserPrefs::TagList& tags)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    // Emptying the maps first makes AddTag start again at 0. For the pairs (a, b), (empty, c), (d,
    // e), the first becomes 0 and the third becomes 1.
    RemoveAll();
    for (const auto& [start, end] : tags) {
        // A pair with an empty markup is refused, and leaves no gap.
        if (start.empty() || end.empty())
            continue;
        AddTag(start, end, nullptr);
    }
    // AddTag sets the flag for each pair, so it has to be reset after the loop, not before.
    m_Modified = false;
}

} // namespace KytoSearch
