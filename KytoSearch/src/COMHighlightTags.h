#pragma once
// The highlight tags of a query highlighter's preferences as an editable
// collection: COMHighlightTags (IHighlightTags) of COMHighlightTag
// (IHighlightTag), each a pair of markup strings the instance writes around
// a term group (group k takes the tag at position k modulo their number).
//
// Tags are filed under their number (0, 1, 2...: the largest + 1, gaps
// left by Remove stay), named by its decimal text and ordered by the
// names' integer values, so enumeration is in numeric order and any name
// spelling a number ("07") finds that tag. Add, Remove, Clear and a changed
// markup mark the collection modified, which tells the highlighter to send
// its own tag list; LoadTags (from the preferences) clears the mark.
//
// Locks: the collection's for its members, then a tag's. A tag marks its
// collection through a flag without the collection's lock; the collection
// cuts a tag's link when it drops the tag. Enumerators walk a snapshot of
// counted tags: an edit while one is in use never yields a freed tag.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include <InstanceHelper/HighlightQueryUserPrefs.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskString.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace KytoSearch {

class COMHighlightTags;

class KYTOSEARCH_EXPORT COMHighlightTag
    : public VorskCOM::DispatchObject<COMHighlightTag, HighlightTag, IHighlightTag, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Set by Add, right after the tag is made.
    void Initialize(COMHighlightTags* collection, std::int32_t number, const std::u16string& start,
                    const std::u16string& end);
    // The collection lets the tag go: it marks nothing any more.
    void Detach();

    Platform::HRESULT get_Index(std::int32_t* number) override;
    Platform::HRESULT get_StartTag(Platform::BSTR* markup) override;
    Platform::HRESULT put_StartTag(Platform::BSTR markup) override;
    Platform::HRESULT get_EndTag(Platform::BSTR* markup) override;
    Platform::HRESULT put_EndTag(Platform::BSTR markup) override;

private:
    Platform::HRESULT PutMarkup(std::u16string& markup, Platform::BSTR value);

    COMHighlightTags* m_Collection = nullptr;
    std::int32_t m_Number = 0;
    std::u16string m_Start;
    std::u16string m_End;
};

// Names ordered by the integer each spells in decimal (Vorsk::StringToInt):
// names of one value are one key.
struct KYTOSEARCH_EXPORT NumericNameLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const
    {
        return Vorsk::StringToInt(a.data(), a.size(), 10) < Vorsk::StringToInt(b.data(), b.size(), 10);
    }
};

class KYTOSEARCH_EXPORT COMHighlightTags
    : public VorskCOM::NamedDispatchCollection<COMHighlightTags, HighlightTags, IHighlightTags, COMHighlightTag,
                                               IHighlightTag, NumericNameLess> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMHighlightTags> Create();

    ~COMHighlightTags();

    // Replaces the tags by the list's pairs (those with an empty markup
    // left out), numbered from 0 in list order, and clears the mark.
    void LoadTags(const Tolvan::HighlightQueryUserPrefs::TagList& tags);
    bool Modified() const noexcept { return m_Modified.load(); }
    void MarkModified() noexcept { m_Modified = true; }
    void ClearModified() noexcept { m_Modified = false; }
    // The tags in numeric order, counted.
    std::vector<Vorsk::SmartPtr<COMHighlightTag>> Snapshot() const;

    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) override;
    Platform::HRESULT get_Item(std::int32_t number, Platform::VARIANT* tag) override;
    Platform::HRESULT get_Count(std::int32_t* count) override;
    Platform::HRESULT Add(Platform::BSTR startTag, Platform::BSTR endTag, IHighlightTag** tag) override;
    Platform::HRESULT Remove(std::int32_t number) override;
    Platform::HRESULT Clear() override;
    Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* tag) override;

private:
    Platform::HRESULT AddTag(const std::u16string& start, const std::u16string& end, IHighlightTag** tag);
    void RemoveAll();

    // Number to name; the names' map is the base's m_coll.
    std::map<std::int32_t, std::u16string> m_Numbers;
    std::atomic<bool> m_Modified{false};
};

} // namespace KytoSearch
