// Query corrections and the parsed query, filled from hand-made records:
// the collections and their items, the word corrections' places in the
// corrected query, and the parsed query's new arrays and collections.

#include "SearchTestSupport.h"

#include "COMParsedQuery.h"
#include "COMQueryCorrections.h"

#include <VorskCOMHelper/VorskSafeArray.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace CorrectionsTest {

using namespace Platform;

// Turns the creator's smart pointer into an interface reference like the one a client gets. The
// added reference belongs to the returned Ref, so the object lives on after the smart pointer is
// gone. The object must not be null.
template <class I, class T>
Ref<I> Held(const Vorsk::SmartPtr<T>& object)
{
    I* face = object.Get();
    face->AddRef();
    return Ref<I>(face);
}

// Builds one word correction by hand. The place in the corrected query goes in as the first value
// (offset) and second value (length), which get_Offset and get_Length are expected to give back.
Tolvan::WordCorrectionPtr Word(const std::u16string& word, const std::u16string& corrected, std::uint32_t offset,
                               std::uint32_t length)
{
    Tolvan::WordCorrectionPtr correction(new Tolvan::WordCorrection(word, corrected));
    correction->SetFirstValue(offset);
    correction->SetSecondValue(length);
    correction->SetStemmedCorrectedWord(corrected + u"-stem");
    return correction;
}

// The count starts at -1, so a getter that reports success without writing anything cannot pass
// for an empty collection.
template <class Collection>
std::int32_t CountOf(Collection* collection)
{
    std::int32_t count = -1;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    return count;
}

// Any refusal gives an empty Ref, so a caller has to be sure of the index or test the result
// before using it.
template <class I, class Collection>
Ref<I> ItemOf(Collection* collection, std::int32_t index)
{
    VARIANT item;
    VariantInit(&item);
    if (collection->get_Item(index, &item) != S_OK)
        return {};
    return TakeItem<I>(item);
}

// Reads a text property through a pointer to its getter, so one helper serves the different
// interfaces of these tests.
template <class O>
std::u16string TextOf(O* object, HRESULT (O::*getter)(BSTR*))
{
    BSTR text = nullptr;
    EXPECT_EQ((object->*getter)(&text), S_OK);
    return Take(text);
}

// An empty list still gives a real collection with a count of 0, and the first index, 1, is
// already out of range.
TEST(QueryCorrections, NoCorrectionsGiveAnEmptyCollection)
{
    Ref<IQueryCorrections> none = Held<IQueryCorrections>(COMQueryCorrections::Create({}));
    EXPECT_EQ(CountOf(none.Get()), 0);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(none->get_Item(1, &item), E_FAIL);
}

// Two corrections go in: one with two word corrections, one with none. The test walks from the
// collection to a correction, to its word collection and to the words.
TEST(QueryCorrections, EachCorrectionShowsItsWordsWhereTheyStand)
{
    Tolvan::WordCorrectionList words;
    words.push_back(Word(u"helo", u"hello", 0, 5));
    words.push_back(Word(u"wrold", u"world", 6, 5));
    Tolvan::QueryCorrection proposal(u"Hello world", words);
    proposal.CorrectedQueryStemmed(u"hello-stem world-stem");
    const std::vector<Tolvan::QueryCorrection> corrections = {proposal, Tolvan::QueryCorrection(u"bare", {})};
    Ref<IQueryCorrections> collection = Held<IQueryCorrections>(COMQueryCorrections::Create(corrections));
    ASSERT_EQ(CountOf(collection.Get()), 2);
    VARIANT item;
    VariantInit(&item);
    // Indices run from 1 to the count, so with two items 0 and 3 are the nearest refused ones on
    // either side.
    EXPECT_EQ(collection->get_Item(0, &item), E_FAIL);
    EXPECT_EQ(collection->get_Item(3, &item), E_FAIL);

    Ref<IQueryCorrection> first = ItemOf<IQueryCorrection>(collection.Get(), 1);
    // Asking twice for an item gives the same object. As first still holds it, equal addresses
    // cannot come from a freed object whose memory was used again.
    EXPECT_EQ(ItemOf<IQueryCorrection>(collection.Get(), 1).Get(), first.Get());
    const std::u16string corrected = TextOf(first.Get(), &IQueryCorrection::get_CorrectedQuery);
    EXPECT_EQ(corrected, u"Hello world");
    IWordCorrections* made = nullptr;
    ASSERT_EQ(first->get_WordCorrections(&made), S_OK);
    Ref<IWordCorrections> wordsOf(made);
    ASSERT_EQ(first->get_WordCorrections(&made), S_OK);
    // The word collection is also the same object on a second read, but that read brought its own
    // reference. wordsOf owns the first one, so the second is released by hand.
    EXPECT_EQ(made, wordsOf.Get());
    made->Release();
    ASSERT_EQ(CountOf(wordsOf.Get()), 2);

    struct Expected {
        std::int32_t offset;
        std::int32_t length;
        const char16_t* queryWord;
        const char16_t* correctedWord;
        const char16_t* inQuery;
    };
    // Offsets count from 0 in "Hello world": 0 and 5 cover "Hello", 6 and 5 cover "world". The
    // first row differs in case between the correction's own word, "hello", and the text in the
    // query.
    const Expected expected[] = {{0, 5, u"helo", u"hello", u"Hello"}, {6, 5, u"wrold", u"world", u"world"}};
    for (std::int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Items count from 1 while the expected rows count from 0, hence i + 1.
        Ref<IWordCorrection> word = ItemOf<IWordCorrection>(wordsOf.Get(), i + 1);
        std::int32_t offset = -1;
        std::int32_t length = -1;
        ASSERT_EQ(word->get_Offset(&offset), S_OK);
        ASSERT_EQ(word->get_Length(&length), S_OK);
        EXPECT_EQ(offset, expected[i].offset);
        EXPECT_EQ(length, expected[i].length);
        EXPECT_EQ(TextOf(word.Get(), &IWordCorrection::get_QueryWord), expected[i].queryWord);
        EXPECT_EQ(TextOf(word.Get(), &IWordCorrection::get_CorrectedWord), expected[i].correctedWord);
        // The corrected word stands there, its first letter in the query
        // word's case.
        EXPECT_EQ(corrected.substr(offset, length), expected[i].inQuery);
        EXPECT_EQ(word->get_Offset(nullptr), E_POINTER);
        EXPECT_EQ(word->get_QueryWord(nullptr), E_POINTER);
    }

    // A correction without word corrections.
    Ref<IQueryCorrection> bare = ItemOf<IQueryCorrection>(collection.Get(), 2);
    // The call succeeds and hands out a collection of 0 items, not a null pointer, so a client can
    // loop over it without a special case.
    ASSERT_EQ(bare->get_WordCorrections(&made), S_OK);
    Ref<IWordCorrections> noWords(made);
    EXPECT_EQ(CountOf(noWords.Get()), 0);
    EXPECT_EQ(bare->get_WordCorrections(nullptr), E_POINTER);
    EXPECT_EQ(bare->get_CorrectedQuery(nullptr), E_POINTER);
}

// ---- The parsed query ----

std::vector<std::u16string> Strings(SAFEARRAY* array, bool& shaped)
{
    // Set first, so a null array returns an empty list with shaped false. This is how a caller can
    // tell it from an empty array.
    shaped = false;
    std::vector<std::u16string> strings;
    if (array == nullptr)
        return strings;
    VARTYPE type = VT_EMPTY;
    std::int32_t lower = -1;
    // The shape asked for is one dimension of VARIANT elements counted from 0. lower starts at -1,
    // so a bound that was never written does not match.
    shaped = SafeArrayGetDim(array) == 1 && SafeArrayGetVartype(array, &type) == S_OK && type == VT_VARIANT &&
             SafeArrayGetLBound(array, 1, &lower) == S_OK && lower == 0;
    // The texts are copied out before the array is destroyed. The caller's pointer is dead after
    // this call, so any look at the array itself has to come earlier.
    VorskCOM::BSTRSafeArray::ConvertToVector(array, strings);
    SafeArrayDestroy(array);
    return strings;
}

// A field condition made by hand; comparison takes one of the FieldExpression constants, and value
// stays empty for a condition that only names the field.
Tolvan::FieldExpression Field(const std::u16string& name, std::uint32_t comparison, const std::u16string& value)
{
    Tolvan::FieldExpression field;
    field.fieldName = name;
    field.comparison = comparison;
    field.value = value;
    return field;
}

TEST(ParsedQuery, TermListsAreNewArraysOnEveryRead)
{
    const Vorsk::SmartPtr<COMSearchParsedQuery> made = COMSearchParsedQuery::Create();
    // The lists go in as mandatory, optional and excluded terms, exact phrases, fields and near
    // expressions, followed by the query exception flag.
    made->Initialize({u"python", u"pipe"}, {u"maybe"}, {}, {u"exact phrase"}, {}, {}, false);
    Ref<ISearchParsedQuery> parsed = Held<ISearchParsedQuery>(made);
    SAFEARRAY* first = nullptr;
    SAFEARRAY* second = nullptr;
    ASSERT_EQ(parsed->get_MandatoryTerms(&first), S_OK);
    ASSERT_EQ(parsed->get_MandatoryTerms(&second), S_OK);
    // Both arrays are alive here, so different addresses mean two separate arrays. Each is then
    // read and destroyed on its own, and the second must still be whole after the first is gone.
    EXPECT_NE(first, second);
    bool shaped = false;
    EXPECT_EQ(Strings(first, shaped), (std::vector<std::u16string>{u"python", u"pipe"}));
    EXPECT_TRUE(shaped);
    EXPECT_EQ(Strings(second, shaped), (std::vector<std::u16string>{u"python", u"pipe"}));
    ASSERT_EQ(parsed->get_OptionalTerms(&first), S_OK);
    EXPECT_EQ(Strings(first, shaped), (std::vector<std::u16string>{u"maybe"}));
    // An empty list: an array of 0 elements.
    ASSERT_EQ(parsed->get_ExcludedTerms(&first), S_OK);
    ASSERT_NE(first, nullptr);
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    // An empty array has an upper bound one below its lower one: from 0 to -1, which gives -1 - 0
    // + 1 = 0 elements. The bounds are read before Strings destroys the array.
    ASSERT_EQ(SafeArrayGetLBound(first, 1, &lower), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(first, 1, &upper), S_OK);
    EXPECT_EQ(upper - lower + 1, 0);
    EXPECT_TRUE(Strings(first, shaped).empty());
    ASSERT_EQ(parsed->get_ExactPhrases(&first), S_OK);
    EXPECT_EQ(Strings(first, shaped), (std::vector<std::u16string>{u"exact phrase"}));
    for (auto getter : {&ISearchParsedQuery::get_MandatoryTerms, &ISearchParsedQuery::get_OptionalTerms,
                        &ISearchParsedQuery::get_ExcludedTerms, &ISearchParsedQuery::get_ExactPhrases})
        EXPECT_EQ((parsed.Get()->*getter)(nullptr), E_POINTER);
    // Starts as the opposite of the expected answer, so the getter has to write the value for the
    // test to pass.
    VARIANT_BOOL exception = VARIANT_TRUE;
    ASSERT_EQ(parsed->get_QueryException(&exception), S_OK);
    EXPECT_EQ(exception, VARIANT_FALSE);
    EXPECT_EQ(parsed->get_QueryException(nullptr), E_POINTER);
}

// Fields and near expressions come as collections of objects rather than arrays. The empty case is
// checked first, then a query with three fields and two near expressions.
TEST(ParsedQuery, FieldsAndNearExpressionsAsCollections)
{
    const Vorsk::SmartPtr<COMSearchParsedQuery> none = COMSearchParsedQuery::Create();
    none->Initialize({}, {}, {}, {}, {}, {}, false);
    ISearchFields* fields = nullptr;
    ASSERT_EQ(none->get_Fields(&fields), S_OK);
    Ref<ISearchFields> noFields(fields);
    EXPECT_EQ(CountOf(noFields.Get()), 0);
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(noFields->get_Item(1, &item), E_FAIL);
    ISearchNearExpressions* nears = nullptr;
    ASSERT_EQ(none->get_NearExpressions(&nears), S_OK);
    Ref<ISearchNearExpressions> noNears(nears);
    EXPECT_EQ(CountOf(noNears.Get()), 0);

    Tolvan::NearExpression plain;
    plain.left = u"alpha";
    plain.right = u"beta";
    // One expression takes the default distance, read back below as 10, and the other sets 3, so
    // the two cannot be mixed up.
    plain.distance = Tolvan::NearExpression::DEFAULT_DISTANCE;
    Tolvan::NearExpression weighted;
    weighted.left = u"a";
    weighted.right = u"b";
    weighted.distance = 3;
    const Vorsk::SmartPtr<COMSearchParsedQuery> made = COMSearchParsedQuery::Create();
    made->Initialize({u"x"}, {}, {}, {}, {Field(u"author", Tolvan::FieldExpression::NAMED_ONLY, u""),
                                         Field(u"size", Tolvan::FieldExpression::GREATER_OR_EQUAL, u"100"),
                                         Field(u"title", Tolvan::FieldExpression::NOT_EQUAL, u"draft")},
                     {plain, weighted}, true);
    Ref<ISearchParsedQuery> parsed = Held<ISearchParsedQuery>(made);
    ASSERT_EQ(parsed->get_Fields(&fields), S_OK);
    Ref<ISearchFields> held(fields);
    ASSERT_EQ(CountOf(held.Get()), 3);
    // Every read builds new objects.
    ISearchFields* again = nullptr;
    ASSERT_EQ(parsed->get_Fields(&again), S_OK);
    EXPECT_NE(again, held.Get());
    // The first collection was still held during the comparison, so the different address proves a
    // new object. This one has no Ref and is released by hand.
    again->Release();
    struct Expected {
        const char16_t* name;
        std::int32_t comparison;
        const char16_t* value;
    };
    // The operators are written as the plain numbers a client receives: 1 for NAMED_ONLY, 7 for
    // GREATER_OR_EQUAL, 8 for NOT_EQUAL. Renumbering the constants would therefore fail here.
    const Expected expected[] = {{u"author", 1, u""}, {u"size", 7, u"100"}, {u"title", 8, u"draft"}};
    for (std::int32_t i = 0; i < 3; ++i) {
        Ref<ISearchField> field = ItemOf<ISearchField>(held.Get(), i + 1);
        // Stops the test when the item was refused, since the calls below would go through a null
        // pointer.
        ASSERT_TRUE(field);
        EXPECT_EQ(TextOf(field.Get(), &ISearchField::get_Name), expected[i].name);
        std::int32_t comparison = 0;
        ASSERT_EQ(field->get_Operator(&comparison), S_OK);
        EXPECT_EQ(comparison, expected[i].comparison);
        EXPECT_EQ(TextOf(field.Get(), &ISearchField::get_Value), expected[i].value);
    }
    ASSERT_EQ(parsed->get_NearExpressions(&nears), S_OK);
    Ref<ISearchNearExpressions> expressions(nears);
    ASSERT_EQ(CountOf(expressions.Get()), 2);
    Ref<ISearchNearExpression> near = ItemOf<ISearchNearExpression>(expressions.Get(), 1);
    EXPECT_EQ(TextOf(near.Get(), &ISearchNearExpression::get_LeftExpression), u"alpha");
    EXPECT_EQ(TextOf(near.Get(), &ISearchNearExpression::get_RightExpression), u"beta");
    std::int32_t distance = 0;
    ASSERT_EQ(near->get_Distance(&distance), S_OK);
    EXPECT_EQ(distance, 10);
    // The temporary Ref lives until the end of the whole expression, so the item is still held
    // while get_Distance runs.
    ASSERT_EQ(ItemOf<ISearchNearExpression>(expressions.Get(), 2)->get_Distance(&distance), S_OK);
    EXPECT_EQ(distance, 3);
    EXPECT_EQ(parsed->get_Fields(nullptr), E_POINTER);
    EXPECT_EQ(parsed->get_NearExpressions(nullptr), E_POINTER);

    // The query exception, the term lists still there.
    VARIANT_BOOL exception = VARIANT_FALSE;
    ASSERT_EQ(parsed->get_QueryException(&exception), S_OK);
    EXPECT_EQ(exception, VARIANT_TRUE);
    SAFEARRAY* terms = nullptr;
    ASSERT_EQ(parsed->get_MandatoryTerms(&terms), S_OK);
    bool shaped = false;
    EXPECT_EQ(Strings(terms, shaped), (std::vector<std::u16string>{u"x"}));
}

} // namespace CorrectionsTest
} // namespace KytoSearch::Testing
