// The highlight tags of a highlighter: numbering, numeric order, lookups by
// number and by name, the modified mark, and enumerators over a snapshot.

#include "SearchTestSupport.h"

#include "COMHighlightTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace HighlightTagsTest {

using namespace Platform;

// The answer of Remove and get_Item for a number that no tag has. get_ItemByName answers
// E_INVALIDARG for the same case.
constexpr HRESULT OUT_OF_RANGE = static_cast<HRESULT>(0x800706F5);

// Holds one tag collection and wraps its calls. The named methods check the result themselves and
// return plain values or a Ref, while the arrow reaches the object directly where a test wants to
// see the HRESULT.
class Tags {
public:
    Tags() : m_Made(COMHighlightTags::Create()) {}
    COMHighlightTags* operator->() const { return m_Made.Get(); }

    // Adds a tag and returns the number it was given. The reference from Add is released here, so
    // afterwards the tag is reached through the collection.
    std::int32_t Add(const char16_t* start = u"<b>", const char16_t* end = u"</b>")
    {
        IHighlightTag* tag = nullptr;
        EXPECT_EQ(m_Made->Add(Text(start), Text(end), &tag), S_OK);
        std::int32_t number = -1;
        tag->get_Index(&number);
        tag->Release();
        return number;
    }
    // Takes a new enumerator on each call, so the result shows the tags present now, in the order
    // the enumerator yields them.
    std::vector<std::int32_t> Enumerated() const
    {
        std::vector<std::int32_t> numbers;
        IUnknown* unknown = nullptr;
        EXPECT_EQ(m_Made->get__NewEnum(&unknown), S_OK);
        Ref<IUnknown> held(unknown);
        Ref<IEnumVARIANT> enumerator = held.As<IEnumVARIANT>();
        VARIANT item;
        std::uint32_t fetched = 0;
        while (enumerator->Next(1, &item, &fetched) == S_OK) {
            Ref<IHighlightTag> tag = TakeItem<IHighlightTag>(item);
            std::int32_t number = -1;
            tag->get_Index(&number);
            numbers.push_back(number);
        }
        return numbers;
    }
    Ref<IHighlightTag> Item(std::int32_t number, HRESULT expected = S_OK) const
    {
        VARIANT item;
        // The variant is passed on to TakeItem even when the lookup was refused, so it must hold a
        // valid empty value beforehand.
        VariantInit(&item);
        EXPECT_EQ(m_Made->get_Item(number, &item), expected) << number;
        return TakeItem<IHighlightTag>(item);
    }
    Ref<IHighlightTag> ByName(const char16_t* name, HRESULT expected = S_OK) const
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Made->get_ItemByName(Text(name), &item), expected) << Utf8(name);
        return TakeItem<IHighlightTag>(item);
    }

private:
    Vorsk::SmartPtr<COMHighlightTags> m_Made;
};

// An empty Ref gives -1, a number no tag has, so a failed lookup shows up as a wrong number
// instead of a call through null.
std::int32_t IndexOf(const Ref<IHighlightTag>& tag)
{
    std::int32_t number = -1;
    if (tag)
        tag->get_Index(&number);
    return number;
}

// A new tag is expected to get the highest present number plus one. With 0, 1 and 2, removing 2
// makes 2 come again; removing 0 leaves 1 and 2, so the next is 3.
TEST(HighlightTags, NumbersAfterAddsAndRemoves)
{
    Tags tags;
    EXPECT_EQ(tags.Add(), 0);
    EXPECT_EQ(tags.Add(), 1);
    EXPECT_EQ(tags.Add(), 2);
    // The highest removed: its number comes again.
    EXPECT_EQ(tags->Remove(2), S_OK);
    EXPECT_EQ(tags.Add(), 2);
    // A lower one: the gap stays.
    EXPECT_EQ(tags->Remove(0), S_OK);
    EXPECT_EQ(tags.Add(), 3);
    EXPECT_EQ(tags.Enumerated(), (std::vector<std::int32_t>{1, 2, 3}));
    std::int32_t count = 0;
    ASSERT_EQ(tags->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    // One number below the range, one in the gap left by the removal, and one just past the
    // highest.
    for (std::int32_t missing : {-1, 0, 4})
        EXPECT_EQ(tags->Remove(missing), OUT_OF_RANGE) << missing;
    tags.Item(-1, OUT_OF_RANGE);
    tags.Item(0, OUT_OF_RANGE);
    EXPECT_EQ(IndexOf(tags.Item(3)), 3);
    EXPECT_EQ(tags.Item(1).Get(), tags.Item(1).Get());
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(tags->get_Item(1, nullptr), E_POINTER);
    // Add's own checks.
    IHighlightTag* tag = nullptr;
    EXPECT_EQ(tags->Add(nullptr, Text(u"</b>"), &tag), E_POINTER);
    EXPECT_EQ(tags->Add(Text(u"<b>"), Text(u"</b>"), nullptr), E_POINTER);
    EXPECT_EQ(tags->Add(Text(u""), Text(u"</b>"), &tag), E_INVALIDARG);
    EXPECT_EQ(tags->Add(Text(u"<b>"), Text(u""), &tag), E_INVALIDARG);
    // The refused calls left the out pointer alone, so there is no reference to release.
    EXPECT_EQ(tag, nullptr);
}

// Eleven is the smallest count that tells the orders apart: sorted as text, "10" would come
// between "1" and "2", while 0 to 9 look the same either way.
TEST(HighlightTags, ElevenTagsComeInNumericOrder)
{
    Tags tags;
    for (int i = 0; i < 11; ++i)
        tags.Add();
    EXPECT_EQ(tags.Enumerated(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(HighlightTags, NamesFindTheTagOfTheirNumber)
{
    Tags tags;
    for (int i = 0; i < 8; ++i)
        tags.Add();
    EXPECT_EQ(IndexOf(tags.ByName(u"07")), 7);
    EXPECT_EQ(IndexOf(tags.ByName(u"7")), 7);
    // A name that is no number reads as 0.
    EXPECT_EQ(IndexOf(tags.ByName(u"abc")), 0);
    // With tag 0 gone, "abc" still reads as 0 but finds nothing. "8" is one past the last of the
    // eight tags.
    ASSERT_EQ(tags->Remove(0), S_OK);
    tags.ByName(u"abc", E_INVALIDARG);
    tags.ByName(u"8", E_INVALIDARG);
    tags.ByName(u"", E_INVALIDARG);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(tags->get_ItemByName(nullptr, &item), E_POINTER);
    // A null result pointer is answered with E_INVALIDARG here, unlike get_Item, which answers
    // E_POINTER.
    EXPECT_EQ(tags->get_ItemByName(Text(u"3"), nullptr), E_INVALIDARG);
}

TEST(HighlightTags, TheModifiedMark)
{
    Tags tags;
    // Loading does not set the mark. The second pair has an empty start tag and is dropped, so the
    // "<i>" pair becomes number 1.
    tags->LoadTags({{u"<b>", u"</b>"}, {u"", u"</x>"}, {u"<i>", u"</i>"}});
    EXPECT_FALSE(tags->Modified());
    // The refused pair leaves no gap.
    EXPECT_EQ(tags.Enumerated(), (std::vector<std::int32_t>{0, 1}));
    Ref<IHighlightTag> tag = tags.Item(1);
    BSTR text = nullptr;
    ASSERT_EQ(tag->get_StartTag(&text), S_OK);
    EXPECT_EQ(Take(text), u"<i>");
    // The same markup again changes nothing.
    EXPECT_EQ(tag->put_EndTag(Text(u"</i>")), S_OK);
    EXPECT_FALSE(tags->Modified());
    // An empty or null markup is refused and changes nothing.
    EXPECT_EQ(tag->put_StartTag(Text(u"")), E_INVALIDARG);
    EXPECT_EQ(tag->put_StartTag(nullptr), E_INVALIDARG);
    ASSERT_EQ(tag->get_StartTag(&text), S_OK);
    EXPECT_EQ(Take(text), u"<i>");
    EXPECT_FALSE(tags->Modified());
    EXPECT_EQ(tag->put_EndTag(Text(u"</em>")), S_OK);
    EXPECT_TRUE(tags->Modified());
    // The mark is cleared before each further change, so every check shows the effect of that one
    // change and not of an earlier one.
    tags->ClearModified();
    tags.Add();
    EXPECT_TRUE(tags->Modified());
    tags->ClearModified();
    // Tag 2 is the one just added, as loading had left 0 and 1.
    EXPECT_EQ(tags->Remove(2), S_OK);
    EXPECT_TRUE(tags->Modified());
    // Clear on an empty collection still marks it.
    Tags empty;
    EXPECT_FALSE(empty->Modified());
    EXPECT_EQ(empty->Clear(), S_OK);
    EXPECT_TRUE(empty->Modified());
    // A removed tag works on and marks nothing.
    tags->ClearModified();
    EXPECT_EQ(tags->Remove(1), S_OK);
    // The removal itself set the mark. It has to be cleared again, or the check below could not
    // show that the removed tag, kept alive by its Ref, leaves the mark alone.
    tags->ClearModified();
    EXPECT_EQ(tag->put_EndTag(Text(u"</strong>")), S_OK);
    EXPECT_FALSE(tags->Modified());
    EXPECT_EQ(tag->get_Index(nullptr), E_POINTER);
    EXPECT_EQ(tag->get_EndTag(nullptr), E_POINTER);
}

// One tag is taken before the collection is cleared, so the enumerator is caught midway through
// its walk.
TEST(HighlightTags, EnumeratorsWalkASnapshot)
{
    Tags tags;
    for (int i = 0; i < 3; ++i)
        tags.Add();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(tags->get__NewEnum(&unknown), S_OK);
    Ref<IUnknown> held(unknown);
    Ref<IEnumVARIANT> enumerator = held.As<IEnumVARIANT>();
    VARIANT item;
    std::uint32_t fetched = 0;
    ASSERT_EQ(enumerator->Next(1, &item, &fetched), S_OK);
    EXPECT_EQ(IndexOf(TakeItem<IHighlightTag>(item)), 0);
    // Every tag goes while the enumerator is in use: it still yields the
    // tags it began with, alive.
    ASSERT_EQ(tags->Clear(), S_OK);
    // The new tag gets number 0 in the emptied collection. The old enumerator must not show it and
    // goes on with 1 and 2, while a new enumerator sees just this tag.
    tags.Add();
    std::vector<std::int32_t> rest;
    while (enumerator->Next(1, &item, &fetched) == S_OK)
        rest.push_back(IndexOf(TakeItem<IHighlightTag>(item)));
    EXPECT_EQ(rest, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(tags.Enumerated(), (std::vector<std::int32_t>{0}));
}

} // namespace HighlightTagsTest
} // namespace KytoSearch::Testing
