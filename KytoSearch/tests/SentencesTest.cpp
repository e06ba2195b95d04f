// Sentences, concepts and excerpts as COM objects: copies of what they
// show, the excerpt's choice of sentences and its spans, cached highlight
// collections.

#include "SearchTestSupport.h"

#include "COMSentences.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace KytoSearch::Testing {
namespace SentencesTest {

using namespace Platform;

// Feeds hand-made Tolvan sentences and concepts to the COM wrapper classes and reads them back
// through their interfaces, without a running instance. MakeSentence supplies the input, Held
// turns a SmartPtr into a counted interface pointer, and SpansOf flattens a highlight collection
// into pairs that compare with ==. The tests pin which sentences an excerpt keeps and how it moves
// their spans, that objects keep their data once the source list is cleared, and that a sentence
// hands out one shared highlight collection, even to several threads at once.
Tolvan::Sentence MakeSentence(const std::u16string& text, std::uint32_t score,
                              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans = {})
{
    Tolvan::Sentence sentence;
    sentence.text = text;
    sentence.score = score;
    for (const auto& [position, length] : spans)
        sentence.highlights.push_back(Tolvan::Highlight{position, length});
    return sentence;
}

template <class I, class T>
Ref<I> Held(const Vorsk::SmartPtr<T>& object)
{
    I* face = object.Get();
    face->AddRef();
    return Ref<I>(face);
}

// Reads a whole collection through its one-based get_Item, so the loop runs from 1 to count
// inclusive. If get_Count fails, count stays 0 and the result is empty, with the failure already
// recorded.
std::vector<std::pair<std::int32_t, std::int32_t>> SpansOf(IHighlights* collection)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    std::int32_t count = 0;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    for (std::int32_t i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(collection->get_Item(i, &item), S_OK);
        Ref<IHighlight> highlight = TakeItem<IHighlight>(item);
        std::int32_t offset = 0;
        std::int32_t length = 0;
        highlight->get_Offset(&offset);
        highlight->get_Length(&length);
        spans.emplace_back(offset, length);
    }
    return spans;
}

// The rule under test: the highest scores are kept up to the maximum, a tie goes to the earlier
// sentence, and the kept ones are joined by one space in their input order. A span moves by the
// length of the text in front of it. "One." is 4 units and the space 1, so {4, 3} in "Two two."
// becomes {9, 3}.
TEST(Excerpts, KeepTheBestSentencesInInputOrder)
{
    using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        const char* name;
        std::uint32_t maximum;
        Tolvan::SentenceList sentences;
        std::u16string text;
        Spans spans;
    };
    const Tolvan::SentenceList three = {MakeSentence(u"One.", 3, {{0, 3}}), MakeSentence(u"Two two.", 1, {{4, 3}}),
                                        MakeSentence(u"Three.", 2)};
    // More shifts worked out: "Alpha beta." is 11 units plus a space, so {0, 5} in "Gamma."
    // becomes {12, 5}. The character U+1D11E takes 2 units plus a space, so {2, 1} in "x y"
    // becomes {5, 1}. The maximum -1 arrives as 0xFFFFFFFF and thus keeps everything.
    const Case cases[] = {
        {"maximum 0", 0, three, u"", {}},
        {"above the count", 5, three, u"One. Two two. Three.", {{0, 3}, {9, 3}}},
        {"negative", static_cast<std::uint32_t>(-1), three, u"One. Two two. Three.", {{0, 3}, {9, 3}}},
        {"equal scores keep the first", 1, {MakeSentence(u"First.", 4), MakeSentence(u"Second.", 4)}, u"First.", {}},
        {"5 9 9 1 keep the second and third",
         2,
         {MakeSentence(u"a", 5), MakeSentence(u"b", 9), MakeSentence(u"c", 9), MakeSentence(u"d", 1)},
         u"b c",
         {}},
        {"an empty first kept sentence adds no space",
         2,
         {MakeSentence(u"", 9), MakeSentence(u"Next.", 8, {{0, 4}}), MakeSentence(u"Low.", 1)},
         u"Next.",
         {{0, 4}}},
        {"a span at 0 of the second kept sentence",
         2,
         {MakeSentence(u"Alpha beta.", 9, {{6, 4}}), MakeSentence(u"Low.", 0), MakeSentence(u"Gamma.", 8, {{0, 5}})},
         u"Alpha beta. Gamma.",
         {{6, 4}, {12, 5}}},
        {"no sentences", 3, {}, u"", {}},
        {"unsigned scores", 1, {MakeSentence(u"small", 1), MakeSentence(u"large", 0x80000000u)}, u"large", {}},
        {"surrogates count two",
         2,
         {MakeSentence(u"\U0001D11E", 5), MakeSentence(u"x y", 5, {{2, 1}})},
         u"\U0001D11E x y",
         {{5, 1}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const Vorsk::SmartPtr<COMExcerpt> excerpt = COMExcerpt::Create(each.maximum, each.sentences);
        Ref<IExcerpt> held = Held<IExcerpt>(excerpt);
        BSTR text = nullptr;
        ASSERT_EQ(held->get_Text(&text), S_OK);
        // An excerpt without sentences still has to give an empty BSTR, not a null one. Take would
        // turn null into "(null)".
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Take(text), each.text);
        IHighlights* spans = nullptr;
        ASSERT_EQ(held->get_Highlights(&spans), S_OK);
        // get_Highlights hands over a counted reference, which the Ref adopts and releases at the
        // end of the pass.
        Ref<IHighlights> collection(spans);
        EXPECT_EQ(SpansOf(collection.Get()), each.spans);
    }
}

TEST(Sentences, EachCopiesItsTextSpansAndScore)
{
    Tolvan::SentenceList sentences = {MakeSentence(u"The first, with a span.", 7, {{4, 5}}),
                                      MakeSentence(u"Plain.", 0xFFFFFFFFu)};
    const Vorsk::SmartPtr<COMSentences> made = COMSentences::Create(sentences);
    // The source list is emptied before anything is read, so whatever the getters return below
    // must come from the objects' own copies.
    sentences.clear();
    Ref<ISentences> collection = Held<ISentences>(made);
    std::int32_t count = 0;
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    VARIANT item;
    VariantInit(&item);
    // Items are numbered 1 to 2 here, so 0 and 3 are the nearest indexes outside on either side.
    EXPECT_EQ(collection->get_Item(0, &item), E_FAIL);
    EXPECT_EQ(collection->get_Item(3, &item), E_FAIL);
    ASSERT_EQ(collection->get_Item(1, &item), S_OK);
    Ref<ISentence> first = TakeItem<ISentence>(item);
    ASSERT_EQ(collection->get_Item(1, &item), S_OK);
    // Asking twice for one index must give the same object. Comparing addresses is meaningful
    // because first still holds its reference, so the address cannot have been reused.
    EXPECT_EQ(TakeItem<ISentence>(item).Get(), first.Get());
    BSTR text = nullptr;
    ASSERT_EQ(first->get_Text(&text), S_OK);
    EXPECT_EQ(Take(text), u"The first, with a span.");
    std::int32_t score = 0;
    ASSERT_EQ(first->get_Score(&score), S_OK);
    EXPECT_EQ(score, 7);
    IHighlights* spans = nullptr;
    ASSERT_EQ(first->get_Highlights(&spans), S_OK);
    Ref<IHighlights> highlights(spans);
    EXPECT_EQ(SpansOf(highlights.Get()), (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 5}}));

    ASSERT_EQ(collection->get_Item(2, &item), S_OK);
    Ref<ISentence> second = TakeItem<ISentence>(item);
    ASSERT_EQ(second->get_Score(&score), S_OK);
    // The score is unsigned inside and signed in the interface: 0xFFFFFFFF keeps its bits and
    // reads as -1.
    EXPECT_EQ(score, -1);
    // No spans: an empty collection, the same one twice.
    ASSERT_EQ(second->get_Highlights(&spans), S_OK);
    Ref<IHighlights> none(spans);
    EXPECT_TRUE(SpansOf(none.Get()).empty());
    ASSERT_EQ(second->get_Highlights(&spans), S_OK);
    EXPECT_EQ(spans, none.Get());
    // The second call added a reference that no Ref has adopted, so it is given back by hand.
    spans->Release();
    EXPECT_EQ(second->get_Highlights(nullptr), E_POINTER);
    EXPECT_EQ(second->get_Text(nullptr), E_POINTER);
    EXPECT_EQ(second->get_Score(nullptr), E_POINTER);

    // The spans outlive the sentence objects.
    collection.Reset();
    first.Reset();
    EXPECT_EQ(SpansOf(highlights.Get()), (std::vector<std::pair<std::int32_t, std::int32_t>>{{4, 5}}));
}

// Four threads may all be the first to ask for the highlights. Whichever builds the collection,
// all four must receive the same pointer, and each must own a reference to it.
TEST(Sentences, ConcurrentFirstCallsShareOneHighlightCollection)
{
    const Vorsk::SmartPtr<COMSentence> made = COMSentence::Create(MakeSentence(u"word word", 1, {{0, 4}, {5, 4}}));
    Ref<ISentence> sentence = Held<ISentence>(made);
    // Sized before the threads start: each thread writes its own slot, and the vector never grows
    // while they hold references into it.
    std::vector<IHighlights*> got(4, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { sentence->get_Highlights(&got[i]); });
    for (std::thread& thread : threads)
        thread.join();
    for (IHighlights* each : got) {
        EXPECT_EQ(each, got[0]);
        // One release for each of the four calls. The comparison comes first, while the references
        // still keep the object alive.
        each->Release();
    }
}

// Covers a document without concepts, which gives an empty collection instead of none, and one
// whose middle concept is empty. That one must keep its place as item 2 and not be skipped.
TEST(Concepts, ComeInTheDocumentsOrder)
{
    Tolvan::IndexedDocument document(1);
    const Vorsk::SmartPtr<COMConcepts> none = COMConcepts::Create(document);
    Ref<IConcepts> empty = Held<IConcepts>(none);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    std::int32_t count = -1;
    ASSERT_EQ(empty->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(empty->get_Item(1, &item), E_FAIL);

    document.GetConcepts() = {u"search server", u"", u"pipes"};
    const Vorsk::SmartPtr<COMConcepts> made = COMConcepts::Create(document);
    // As with the sentences, the source is emptied first to show that the collection holds copies.
    document.GetConcepts().clear();
    Ref<IConcepts> concepts = Held<IConcepts>(made);
    ASSERT_EQ(concepts->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);
    std::vector<std::u16string> texts;
    for (std::int32_t i = 1; i <= count; ++i) {
        ASSERT_EQ(concepts->get_Item(i, &item), S_OK);
        Ref<IConcept> each = TakeItem<IConcept>(item);
        BSTR text = nullptr;
        ASSERT_EQ(each->get_Text(&text), S_OK);
        ASSERT_NE(text, nullptr);
        texts.push_back(Take(text));
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"search server", u"", u"pipes"}));
}

} // namespace SentencesTest
} // namespace KytoSearch::Testing
