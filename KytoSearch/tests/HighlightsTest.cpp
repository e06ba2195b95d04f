// Highlights as COM objects: the collection of spans, its items, its
// enumerator and the spans' units (UTF-16 code units).

#include "SearchTestSupport.h"

#include "COMHighlights.h"

#include <VorskCOMHelper/VorskCOMObject.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace HighlightsTest {

using namespace Platform;

// Each pair is a position and a length, in that order.
Tolvan::HighlightList Spans(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans)
{
    Tolvan::HighlightList list;
    for (const auto& [position, length] : spans)
        list.push_back(Tolvan::Highlight{position, length});
    return list;
}

// The collection as a client holds it.
Ref<IHighlights> Collection(const Tolvan::HighlightList& list)
{
    const Vorsk::SmartPtr<COMHighlights> made = COMHighlights::Create(list);
    IHighlights* face = made.Get();
    // The smart pointer gives up its reference on return, so the Ref needs one of its own.
    face->AddRef();
    return Ref<IHighlights>(face);
}

// Indices count from 1; a refused one gives an empty Ref, which must not be passed on to SpanOf.
Ref<IHighlight> ItemOf(IHighlights* collection, std::int32_t index)
{
    VARIANT item;
    VariantInit(&item);
    if (collection->get_Item(index, &item) != S_OK)
        return {};
    return TakeItem<IHighlight>(item);
}

// Offset and length as the signed numbers a client reads. Both start at -1, so a value that was
// not written stands out in most comparisons.
std::pair<std::int32_t, std::int32_t> SpanOf(IHighlight* highlight)
{
    std::int32_t offset = -1;
    std::int32_t length = -1;
    EXPECT_EQ(highlight->get_Offset(&offset), S_OK);
    EXPECT_EQ(highlight->get_Length(&length), S_OK);
    return {offset, length};
}

// The collection hands out its enumerator as a plain IUnknown. The Ref takes that reference over,
// and the enumerator interface is then asked for separately.
Ref<IEnumVARIANT> EnumeratorOf(IHighlights* collection)
{
    IUnknown* unknown = nullptr;
    if (collection->get__NewEnum(&unknown) != S_OK)
        return {};
    Ref<IUnknown> held(unknown);
    return held.As<IEnumVARIANT>();
}

TEST(Highlights, AnEmptyListGivesAnEmptyCollection)
{
    Ref<IHighlights> collection = Collection({});
    std::int32_t count = -1;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(collection->get_Item(1, &item), E_FAIL);
    Ref<IEnumVARIANT> enumerator = EnumeratorOf(collection.Get());
    ASSERT_TRUE(enumerator);
    // Starts at 9 to show that Next writes 0 even when there is nothing to give. S_FALSE means
    // fewer items than asked for.
    std::uint32_t fetched = 9;
    EXPECT_EQ(enumerator->Next(1, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(collection->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(collection->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(collection->get__NewEnum(nullptr), E_POINTER);
}

TEST(Highlights, ItemsCountFromOneAndAreTheSameObjects)
{
    Ref<IHighlights> collection = Collection(Spans({{0, 4}, {12, 5}, {30, 2}}));
    std::int32_t count = 0;
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);
    VARIANT item;
    VariantInit(&item);
    for (std::int32_t bad : {0, -1, count + 1}) {
        // A marker type: it must still be there after the call, which shows that a refused index
        // leaves the caller's variant untouched.
        item.vt = VT_I2;
        EXPECT_EQ(collection->get_Item(bad, &item), E_FAIL) << bad;
        EXPECT_EQ(item.vt, VT_I2);
    }
    Ref<IHighlight> first = ItemOf(collection.Get(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(SpanOf(first.Get()), std::make_pair(0, 4));
    EXPECT_EQ(SpanOf(ItemOf(collection.Get(), count).Get()), std::make_pair(30, 2));
    // Repeated reads give the same object, and different indices give different ones. The
    // temporaries live to the end of the expression, so both addresses belong to live objects.
    EXPECT_EQ(ItemOf(collection.Get(), 2).Get(), ItemOf(collection.Get(), 2).Get());
    EXPECT_NE(ItemOf(collection.Get(), 1).Get(), ItemOf(collection.Get(), 2).Get());
    EXPECT_EQ(first->get_Offset(nullptr), E_POINTER);
    EXPECT_EQ(first->get_Length(nullptr), E_POINTER);
}

TEST(Highlights, SpansCountUtf16CodeUnits)
{
    // "abcdefghijk, world": the span of "world" starts at the 13th unit.
    const std::u16string text = u"abcdefghijk, world";
    ASSERT_EQ(text.find(u"world"), 13u);
    Ref<IHighlights> plain = Collection(Spans({{12, 5}}));
    EXPECT_EQ(SpanOf(ItemOf(plain.Get(), 1).Get()), std::make_pair(12, 5));

    // A character outside the basic plane counts two, before and inside a span.
    const std::u16string music = u"\U0001D11E note \U0001D11E";
    const std::size_t note = music.find(u"note");
    // The first character takes units 0 and 1 and the blank unit 2, so "note" starts at 3. It ends
    // at 6, a blank follows at 7, and the last character fills 8 and 9.
    ASSERT_EQ(note, 3u);
    Ref<IHighlights> wide = Collection(Spans({{static_cast<std::uint32_t>(note), 4}, {8, 2}}));
    EXPECT_EQ(SpanOf(ItemOf(wide.Get(), 1).Get()), std::make_pair(3, 4));
    EXPECT_EQ(SpanOf(ItemOf(wide.Get(), 2).Get()), std::make_pair(8, 2));
    EXPECT_EQ(music.substr(8, 2), u"\U0001D11E");
    // Unsigned values stay as they are.
    Ref<IHighlights> large = Collection(Spans({{0xFFFFFFFFu, 0x80000000u}}));
    // The getters return signed 32-bit numbers, so the same bits read back as -1 and as the lowest
    // negative value; nothing is clipped or refused.
    EXPECT_EQ(SpanOf(ItemOf(large.Get(), 1).Get()), std::make_pair(-1, static_cast<std::int32_t>(0x80000000u)));
}

TEST(Highlights, EnumeratorsCloneAndWalkApart)
{
    Ref<IHighlights> collection = Collection(Spans({{1, 1}, {2, 2}, {3, 3}}));
    Ref<IEnumVARIANT> enumerator = EnumeratorOf(collection.Get());
    ASSERT_TRUE(enumerator);
    VARIANT values[3];
    std::uint32_t fetched = 0;
    // Asking for more than one item needs a place for the count. The refused call must not move
    // the enumerator either, as the next one still gives the first span.
    EXPECT_EQ(enumerator->Next(2, values, nullptr), E_POINTER);
    ASSERT_EQ(enumerator->Next(1, values, &fetched), S_OK);
    EXPECT_EQ(SpanOf(TakeItem<IHighlight>(values[0]).Get()), std::make_pair(1, 1));
    IEnumVARIANT* cloned = nullptr;
    // The clone starts where the original stands, at the second span, and from then on each keeps
    // its own position.
    ASSERT_EQ(enumerator->Clone(&cloned), S_OK);
    Ref<IEnumVARIANT> clone(cloned);
    ASSERT_EQ(clone->Next(1, values, &fetched), S_OK);
    EXPECT_EQ(SpanOf(TakeItem<IHighlight>(values[0]).Get()), std::make_pair(2, 2));
    ASSERT_EQ(clone->Next(1, values, &fetched), S_OK);
    // The third span is not looked at, but the variant holds a reference to it that has to be
    // given back before the slot is filled again.
    VariantClear(&values[0]);
    // The original is where it was.
    ASSERT_EQ(enumerator->Next(3, values, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(SpanOf(TakeItem<IHighlight>(values[0]).Get()), std::make_pair(2, 2));
    EXPECT_EQ(SpanOf(TakeItem<IHighlight>(values[1]).Get()), std::make_pair(3, 3));
    // The enumerator keeps its collection alive.
    collection.Reset();
    // This winds the enumerator back to the first span, whereas the Reset before it dropped the
    // test's own reference to the collection.
    ASSERT_EQ(enumerator->Reset(), S_OK);
    ASSERT_EQ(enumerator->Next(1, values, &fetched), S_OK);
    EXPECT_EQ(SpanOf(TakeItem<IHighlight>(values[0]).Get()), std::make_pair(1, 1));
}

// The source list is emptied, and the test's reference to the collection ends with the inner
// block. The item kept from it must still know its span, so it cannot depend on the list.
TEST(Highlights, TheCollectionOutlivesWhatMadeIt)
{
    Ref<IHighlight> kept;
    {
        Tolvan::HighlightList list = Spans({{5, 6}});
        Ref<IHighlights> collection = Collection(list);
        list.clear();
        kept = ItemOf(collection.Get(), 1);
    }
    EXPECT_EQ(SpanOf(kept.Get()), std::make_pair(5, 6));
}

TEST(Highlights, NamesAndErrorSupportOfTheDispatchInterfaces)
{
    Ref<IHighlights> collection = Collection(Spans({{1, 2}}));
    for (const char16_t* name : {u"Count", u"Item", u"_NewEnum"}) {
        // GetIDsOfNames takes an array of non-const strings, hence the cast.
        OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(collection->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << Utf8(name);
    }
    // Clients ask for this interface to learn whether a failed call of IHighlights leaves error
    // details; S_OK means it does.
    Ref<ISupportErrorInfo> support = collection.As<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IHighlights), S_OK);
    Ref<IHighlight> item = ItemOf(collection.Get(), 1);
    for (const char16_t* name : {u"Offset", u"Length"}) {
        OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(item->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << Utf8(name);
    }
}

} // namespace HighlightsTest
} // namespace KytoSearch::Testing
