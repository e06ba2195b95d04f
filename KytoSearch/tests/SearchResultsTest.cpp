// Search results built from hand-made QueryResult records: the collection,
// the addresses (escaped, clickable with the mail-store rule, printable),
// dates in the client's zone, flags, fields by index name, summaries with
// their spans and the cached sub-objects.

#include "SearchTestSupport.h"

#include "COMSearchResults.h"
#include "DocumentValues.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace SearchResultsTest {

using namespace Platform;
using Tolvan::CustomField;
using Tolvan::CustomFieldValue;

// 25569 is the automation date of 1 January 1970, counted in days from 30 December 1899. The date
// tests add seconds divided by 86400 to it to get the DATE they expect.
constexpr DATE EPOCH = 25569.0;

// Several tests read these values back, so a changed number here breaks them: the four identifiers
// reappear as the unique ID "1.0.2.4711", and 87.25 is exact in binary, so the score can be
// compared without a tolerance. The clickable and printable addresses stay unset; tests that need
// them set them before creating the result.
Tolvan::QueryResultPtr MakeHit(const std::string& uri, const std::u16string& title = u"A title")
{
    Tolvan::QueryResultPtr hit(new Tolvan::QueryResult);
    hit->Document.SetURI(uri);
    hit->Document.SetTitle(title);
    hit->Document.SetPhysicalID(1);
    hit->Document.SetMirrorID(0);
    hit->Document.SetSliceID(2);
    hit->Document.SetDocumentID(4711);
    hit->Document.SetCollectionID(3);
    hit->Document.SetSourceID(0xFFFE);
    hit->Document.SetOriginalSize(1234);
    hit->Weight = 77;
    hit->PctScore = 87.25f;
    return hit;
}

// The object gets one more reference through the interface, and the returned Ref takes that
// reference over. The caller's SmartPtr may therefore be a temporary, as it is in the two helpers
// below.
template <class I, class T>
Ref<I> Held(const Vorsk::SmartPtr<T>& object)
{
    I* face = object.Get();
    face->AddRef();
    return Ref<I>(face);
}

// The offset is in minutes. Creating a result with a non-zero offset rewrites the dates inside the
// hit passed in, so tests that check dates make a fresh hit for each case.
Ref<ISearchResult2> Result2(const Tolvan::QueryResultPtr& hit, std::int32_t offset = 0)
{
    return Held<ISearchResult2>(COMSearchResult2::Create(nullptr, hit, offset));
}

Ref<ISearchResult> Result1(const Tolvan::QueryResultPtr& hit, std::int32_t offset = 0)
{
    return Held<ISearchResult>(COMSearchResult::Create(nullptr, hit, offset));
}

// R is deduced from both arguments, so the getter has to be declared by the very interface the
// pointer has; a getter inherited from a base interface would make the deduction fail. The check
// is EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
template <class R>
std::u16string TextOf(R* result, HRESULT (R::*getter)(BSTR*))
{
    BSTR text = nullptr;
    EXPECT_EQ((result->*getter)(&text), S_OK);
    return Take(text);
}

// Flattens a highlight collection into offset and length pairs so that a test can compare it with
// one literal. If get_Count fails without writing, the count stays 0 and the result is empty, with
// the failure already recorded.
std::vector<std::pair<std::int32_t, std::int32_t>> SpansOf(IHighlights* collection)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    std::int32_t count = 0;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    // The collections count from 1, so the last valid index is the count itself.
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

// Each case sets a stored and a clickable address and checks which one wins and how it is
// rewritten. The stored address has to come back from get_URI unescaped in every case, even where
// the clickable form is derived from it.
TEST(SearchResultAddresses, ClickablePrintableAndStoredForms)
{
    // An address the parser refuses.
    const std::string invalid = "http://[broken";
    // Confirms that the parser really refuses this address. Otherwise the case below that expects
    // a fall back to the stored address would prove nothing.
    ASSERT_THROW(EscapedURI(invalid), VorskNetwork::NetworkInvalidURIException);
    struct Case {
        const char* clickable;
        const char* stored;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"mapi://Store/Folder/ABCD?x=1", "file:///a", u"outlook:ABCD"},
        {"mapi://ABCD", "file:///a", u"outlook:ABCD"},
        {"MAPI://Store/F/X1", "file:///a", u"outlook:X1"},
        {"mapi://a/b/c", "file:///a", u"outlook:c"},
        {"", "http://host/a b", u"http://host/a%20b"},
        {invalid.c_str(), "http://host/x", u"http://host/x"},
        {"", "mapi://Store/Folder/Z9?y", u"outlook:Z9"},
        {"http://Example.com/Page", "file:///a", u"http://example.com/Page"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.clickable);
        Tolvan::QueryResultPtr hit = MakeHit(each.stored);
        hit->Document.SetClickableURI(each.clickable);
        Ref<ISearchResult2> result = Result2(hit);
        EXPECT_EQ(TextOf(result.Get(), &ISearchResult2::get_ClickableURI), each.expected);
        EXPECT_EQ(TextOf(result.Get(), &ISearchResult2::get_URI), Platform::WidenUtf8(each.stored));
    }
    // The rule called directly: with nothing after the scheme the identifier is empty, and an
    // address of another scheme passes through unchanged.
    EXPECT_EQ(OutlookForm(u"mapi://"), u"outlook:");
    EXPECT_EQ(OutlookForm(u"mapi://a/b/c?d"), u"outlook:c");
    EXPECT_EQ(OutlookForm(u"file:///a/b"), u"file:///a/b");

    // The printable address, else the stored one.
    Tolvan::QueryResultPtr hit = MakeHit("file:///home/docs/r\xc3\xa9sum\xc3\xa9.txt");
    // The bytes c3 a9 are UTF-8 for U+00E9, so this also checks the decoding. The temporary result
    // lives until the end of the full expression, which covers the call to its getter.
    EXPECT_EQ(TextOf(Result2(hit).Get(), &ISearchResult2::get_PrintableURI), u"file:///home/docs/r\u00e9sum\u00e9.txt");
    hit->Document.SetPrintableURI("/home/docs/r\xc3\xa9sum\xc3\xa9.txt");
    EXPECT_EQ(TextOf(Result2(hit).Get(), &ISearchResult2::get_PrintableURI), u"/home/docs/r\u00e9sum\u00e9.txt");
}

// A bad clickable address has the stored one to fall back on, but here the stored address itself
// is refused, so nothing is left to use and the exception leaves Initialize.
TEST(SearchResultAddresses, AStoredAddressThatIsNoURIStopsTheCollection)
{
    Tolvan::QueryResultList hits;
    hits.push_back(MakeHit("file:///first"));
    hits.push_back(MakeHit("http://[broken"));
    hits.push_back(MakeHit("file:///third"));
    const Vorsk::SmartPtr<COMSearchResults> collection = COMSearchResults::Create();
    // The failure arrives as a C++ exception and not as an HRESULT. The collection remains usable
    // afterwards, which the count below relies on.
    EXPECT_THROW(collection->Initialize(nullptr, hits, 0), VorskNetwork::NetworkInvalidURIException);
    // The results before it, and the one that failed, were appended.
    std::int32_t count = 0;
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
}

TEST(SearchResults, TheCollectionHoldsTheHitsInTheReplysOrder)
{
    Tolvan::QueryResultList hits;
    for (const char* uri : {"file:///one", "file:///two", "file:///three"})
        hits.push_back(MakeHit(uri));
    const Vorsk::SmartPtr<COMSearchResults2> made = COMSearchResults2::Create();
    made->Initialize(nullptr, hits, 0);
    Ref<ISearchResults2> collection = Held<ISearchResults2>(made);
    std::int32_t count = 0;
    ASSERT_EQ(collection->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);
    VARIANT item;
    VariantInit(&item);
    // Zero, a negative index and one past the end (4 for three hits) are refused with E_FAIL.
    for (std::int32_t bad : {0, -1, count + 1})
        EXPECT_EQ(collection->get_Item(bad, &item), E_FAIL) << bad;
    ASSERT_EQ(collection->get_Item(1, &item), S_OK);
    Ref<ISearchResult2> first = TakeItem<ISearchResult2>(item);
    EXPECT_EQ(TextOf(first.Get(), &ISearchResult2::get_URI), u"file:///one");
    ASSERT_EQ(collection->get_Item(1, &item), S_OK);
    // Asking twice for an index yields the same object. Since first still holds its reference, the
    // address cannot have been reused by a new object, so comparing pointers is sound.
    EXPECT_EQ(TakeItem<ISearchResult2>(item).Get(), first.Get());
    ASSERT_EQ(collection->get_Item(3, &item), S_OK);
    EXPECT_EQ(TextOf(TakeItem<ISearchResult2>(item).Get(), &ISearchResult2::get_URI), u"file:///three");
    // The first generation's collection is of its own results.
    const Vorsk::SmartPtr<COMSearchResults> older = COMSearchResults::Create();
    older->Initialize(nullptr, hits, 0);
    ASSERT_EQ(older->get_Item(2, &item), S_OK);
    EXPECT_TRUE(TakeItem<ISearchResult>(item));
}

TEST(SearchResults, PlainValuesOfTheHit)
{
    // The empty title is deliberate: by convention a null BSTR also means an empty string, so the
    // test below insists on a real, non-null one.
    Tolvan::QueryResultPtr hit = MakeHit("file:///a", u"");
    hit->Fixed = true;
    Ref<ISearchResult> result = Result1(hit);
    // Physical, mirror, slice and document ID, joined by dots in that order.
    EXPECT_EQ(TextOf(result.Get(), &ISearchResult::get_UniqueID), u"1.0.2.4711");
    BSTR title = nullptr;
    ASSERT_EQ(result->get_Title(&title), S_OK);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Take(title), u"");
    std::int32_t number = 0;
    ASSERT_EQ(result->get_CollectionID(&number), S_OK);
    EXPECT_EQ(number, 3);
    ASSERT_EQ(result->get_SourceID(&number), S_OK);
    // 0xFFFE has to arrive as 65534; passed through a signed 16-bit value it would become -2.
    EXPECT_EQ(number, 0xFFFE);
    ASSERT_EQ(result->get_Weight(&number), S_OK);
    EXPECT_EQ(number, 77);
    ASSERT_EQ(result->get_Size(&number), S_OK);
    EXPECT_EQ(number, 1234);
    float score = 0;
    ASSERT_EQ(result->get_Score(&score), S_OK);
    EXPECT_EQ(score, 87.25f);
    VARIANT_BOOL fixed = VARIANT_FALSE;
    ASSERT_EQ(result->get_Fixed(&fixed), S_OK);
    // VARIANT_TRUE is -1, so a getter that stored a plain 1 would fail here.
    EXPECT_EQ(fixed, VARIANT_TRUE);
    EXPECT_EQ(result->get_UniqueID(nullptr), E_POINTER);
    EXPECT_EQ(result->get_Score(nullptr), E_POINTER);
    EXPECT_EQ(result->get_Date(nullptr), E_POINTER);
    EXPECT_EQ(result->get_Fixed(nullptr), E_POINTER);
}

// One shown flag is set at a time and all the getters are read, so a getter wired to the wrong bit
// fails both for its own flag and for the one it mistakenly reads.
TEST(SearchResults, FlagsMapToTheirProperties)
{
    using Getter = HRESULT (ISearchResult2::*)(VARIANT_BOOL*);
    struct Flag {
        std::uint8_t bit;
        Getter getter;
    };
    const Flag flags[] = {
        {0x01, &ISearchResult2::get_IsAttachment},   {0x02, &ISearchResult2::get_ContainsAttachment},
        {0x04, &ISearchResult2::get_HasHTMLVersion}, {0x08, &ISearchResult2::get_IsRecord},
        {0x10, &ISearchResult2::get_IsReference},    {0x80, &ISearchResult2::get_IsCopyProtected},
    };
    for (const Flag& set : flags) {
        SCOPED_TRACE(static_cast<int>(set.bit));
        Tolvan::QueryResultPtr hit = MakeHit("file:///a");
        Tolvan::IndexedDocument& document = hit->Document;
        document.SetIsAttachment(set.bit == 0x01);
        document.SetContainsAttachment(set.bit == 0x02);
        document.SetHasHTMLVersion(set.bit == 0x04);
        document.SetIsRecord(set.bit == 0x08);
        document.SetIsReference(set.bit == 0x10);
        document.SetIsCopyProtected(set.bit == 0x80);
        // The bits the results do not show change nothing.
        document.SetSkipSentencesScoring(true);
        document.SetIsCaseSensitive(true);
        // The two flags without a property make up 0x60, so the attachment case has 0x61 in total.
        // This ties the bits in the table to the setters before the getters are tested.
        ASSERT_EQ(document.GetFlags(), set.bit | 0x60);
        Ref<ISearchResult2> result = Result2(hit);
        for (const Flag& each : flags) {
            // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that returns S_OK without
            // writing is caught.
            VARIANT_BOOL value = 7;
            ASSERT_EQ((result.Get()->*each.getter)(&value), S_OK);
            EXPECT_EQ(value, each.bit == set.bit ? VARIANT_TRUE : VARIANT_FALSE) << static_cast<int>(each.bit);
        }
    }
}

TEST(SearchResults, DatesAreMovedInTheSharedHitAndClamped)
{
    struct Case {
        std::int32_t stored;
        std::int32_t offset;
        std::int32_t moved;
    };
    // Stored values are seconds and offsets are minutes: 60 adds 3600. Results are held within 0
    // and the largest 32-bit value: 30 seconds moved by -1 minute would be -30 and becomes 0,
    // while 780 minutes add 46800 seconds to a date 10 below the maximum and stop at the maximum.
    const Case cases[] = {
        {0, -60, 0},
        {30, -1, 0},
        {0, 60, 3600},
        {86400, 0, 86400},
        {std::numeric_limits<std::int32_t>::max() - 10, 780, std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.stored);
        Tolvan::QueryResultPtr hit = MakeHit("file:///a");
        hit->Document.SetDate(Vorsk::DateTime(each.stored));
        hit->Document.SetRetrievedDate(Vorsk::DateTime(each.stored));
        Ref<ISearchResult> result = Result1(hit, each.offset);
        // Checked before any getter is called: the move happens when the result is created and is
        // written to the hit itself. The getters then convert the moved date without applying the
        // offset again.
        EXPECT_EQ(hit->Document.GetDate().UTCTime(), each.moved);
        EXPECT_EQ(hit->Document.GetRetrievedDate().UTCTime(), each.moved);
        DATE date = -1;
        ASSERT_EQ(result->get_Date(&date), S_OK);
        EXPECT_DOUBLE_EQ(date, EPOCH + each.moved / 86400.0);
        ASSERT_EQ(result->get_IndexedDate(&date), S_OK);
        EXPECT_DOUBLE_EQ(date, EPOCH + each.moved / 86400.0);
    }
    EXPECT_DOUBLE_EQ(AutomationDate(Vorsk::DateTime(0)), EPOCH);
}

TEST(SearchResults, SummariesOfTheDocumentsSentencesWithTheHitsSpans)
{
    Tolvan::QueryResultPtr hit = MakeHit("file:///a");
    // Summary sentences and the hit's sentences, one per summary sentence.
    hit->Document.GetSummarySentence() = {Tolvan::SummarySentence(u"First sentence here.", 3, 2),
                                          Tolvan::SummarySentence(u"Second one.", 2, 1)};
    Tolvan::Sentence first;
    first.text = u"First sentence here.";
    // Offset 6 and length 8 mark "sentence" within its own sentence; the second sentence's span
    // marks "Second". Both are relative to the sentence, not to a summary.
    first.highlights.push_back(Tolvan::Highlight{6, 8});
    Tolvan::Sentence second;
    second.text = u"Second one.";
    second.highlights.push_back(Tolvan::Highlight{0, 6});
    hit->Sentence = {first, second};
    Ref<ISearchResult2> result = Result2(hit);

    // Before any summary: an empty collection.
    IHighlights* spans = nullptr;
    ASSERT_EQ(result->get_SummaryHighlights(&spans), S_OK);
    Ref<IHighlights> before(spans);
    EXPECT_TRUE(SpansOf(before.Get()).empty());

    BSTR summary = nullptr;
    // A limit of 0 words is valid and gives an empty text, not an error.
    ASSERT_EQ(result->get_Summary(0, &summary), S_OK);
    EXPECT_EQ(Take(summary), u"");
    // Two words: the lowest score first (the second sentence) is enough.
    ASSERT_EQ(result->get_Summary(2, &summary), S_OK);
    EXPECT_EQ(Take(summary), u"Second one.\n");
    ASSERT_EQ(result->get_SummaryHighlights(&spans), S_OK);
    Ref<IHighlights> after(spans);
    // The second sentence now opens the summary, so its span keeps offset 0. The spans describe
    // the summary built last, which is why they are fetched after get_Summary.
    EXPECT_EQ(SpansOf(after.Get()), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 6}}));
    // Every sentence, in document order, each ended by a line feed.
    ASSERT_EQ(result->get_Summary(-1, &summary), S_OK);
    EXPECT_EQ(Take(summary), u"First sentence here.\nSecond one.\n");
    ASSERT_EQ(result->get_SummaryHighlights(&spans), S_OK);
    Ref<IHighlights> last(spans);
    // The first sentence takes 20 characters and its line feed one more, so the second sentence
    // starts at 21 and its span moves from 0 to 21.
    EXPECT_EQ(SpansOf(last.Get()), (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 8}, {21, 6}}));
    // The collections held before stay as they were.
    EXPECT_TRUE(SpansOf(before.Get()).empty());
    EXPECT_EQ(SpansOf(after.Get()).size(), 1u);
    EXPECT_EQ(result->get_Summary(3, nullptr), E_POINTER);

    // The first generation builds the same text.
    ASSERT_EQ(Result1(hit)->get_Summary(2, &summary), S_OK);
    EXPECT_EQ(Take(summary), u"Second one.\n");
}

// The requested name is trimmed and lowered before the lookup, and system fields come before user
// fields. Unknown names succeed with an empty string, so a caller cannot tell them from an empty
// field.
TEST(SearchResults, FieldValuesByIndexName)
{
    Tolvan::QueryResultPtr hit = MakeHit("file:///a");
    Tolvan::IndexedDocument& document = hit->Document;
    document.AddSystemField(CustomField(CustomField::SYSTITLE, std::u16string(u"System title")));
    document.AddSystemField(CustomField(CustomField::SYSDOCID, CustomFieldValue::TYPE_UNSIGNED, ""));
    // Shares its index name with the system title, which has to win.
    document.AddUserField(CustomField("mine", "systitle", std::string("user title")));
    // Cannot be reached: the request is lowered to "author", while the index name keeps its
    // capital, so both spellings in the table yield an empty string.
    document.AddUserField(CustomField("Author", "Author", std::string("capitalised")));
    document.AddUserField(CustomField("pages", "pages", std::int32_t(-12)));
    document.AddUserField(CustomField("ratio", "ratio", 0.25));
    document.AddUserField(CustomField("due", "due", Vorsk::DateTime(86400), ""));
    document.AddUserField(CustomField("empty", "empty", std::string()));
    document.AddUserField(CustomField("undefined", "undefined", CustomFieldValue::TYPE_UNDEFINED, ""));
    // The 60 minutes apply to date fields too: the due date of 86400 seconds is expected one day
    // and one hour after the epoch.
    Ref<ISearchResult2> result = Result2(hit, 60);

    struct Case {
        const char16_t* name;
        VARTYPE type;
        const char16_t* text;
        double number;
    };
    // The type selects which column is compared: text for strings, number for the rest. VT_I2 with
    // 5 is the value put in before the call, so those cases expect success with the VARIANT
    // untouched.
    const Case cases[] = {
        {u"  SysTitle\t", VT_BSTR, u"System title", 0},
        {u"systitle", VT_BSTR, u"System title", 0},
        {u"author", VT_BSTR, u"", 0},
        {u"Author", VT_BSTR, u"", 0},
        {u"nothing", VT_BSTR, u"", 0},
        {u"   ", VT_BSTR, u"", 0},
        {u"PAGES", VT_I4, nullptr, -12},
        {u"ratio", VT_R8, nullptr, 0.25},
        {u"due", VT_DATE, nullptr, EPOCH + 1 + 1.0 / 24},
        {u"empty", VT_BSTR, u"", 0},
        // The document id's value does not travel; undefined values have
        // none: the caller's VARIANT stays.
        {u"sysdocid", VT_I2, nullptr, 5},
        {u"undefined", VT_I2, nullptr, 5},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Utf8(each.name));
        VARIANT value;
        VariantInit(&value);
        // A type that no field in this test produces, so an untouched VARIANT can be told from a
        // written one.
        value.vt = VT_I2;
        value.iVal = 5;
        ASSERT_EQ(result->get_FieldValue(Text(each.name), &value), S_OK);
        ASSERT_EQ(value.vt, each.type);
        switch (each.type) {
        case VT_BSTR: EXPECT_EQ(Take(value.bstrVal), each.text); break;
        case VT_I4: EXPECT_EQ(value.lVal, each.number); break;
        case VT_I2: EXPECT_EQ(value.iVal, each.number); break;
        case VT_R8: EXPECT_DOUBLE_EQ(value.dblVal, each.number); break;
        case VT_DATE: EXPECT_DOUBLE_EQ(value.date, each.number); break;
        default: break;
        }
    }
    VARIANT value;
    VariantInit(&value);
    // An empty name is an error, whereas the name of three blanks in the table succeeds with an
    // empty string: the check for emptiness looks at the name before it is trimmed.
    EXPECT_EQ(result->get_FieldValue(Text(u""), &value), E_INVALIDARG);
    EXPECT_EQ(result->get_FieldValue(nullptr, &value), E_POINTER);
    EXPECT_EQ(result->get_FieldValue(Text(u"pages"), nullptr), E_POINTER);
}

TEST(SearchResults, SubObjectsAreMadeOnceAndKept)
{
    Tolvan::QueryResultPtr hit = MakeHit("file:///a", u"Title words");
    hit->Document.GetConcepts() = {u"one", u"two"};
    Tolvan::Sentence sentence;
    for (const char16_t* text : {u"a", u"b", u"c", u"d", u"e"}) {
        sentence.text = text;
        // The character codes serve as rising scores, 97 for "a" to 101 for "e", which makes "c",
        // "d" and "e" the three best sentences.
        sentence.score = static_cast<std::uint32_t>(text[0]);
        hit->Sentence.push_back(sentence);
    }
    hit->TitleHighlights.push_back(Tolvan::Highlight{6, 5});
    hit->URIHighlights.push_back(Tolvan::Highlight{8, 1});
    Ref<ISearchResult2> result = Result2(hit);

    IExcerpt* three = nullptr;
    ASSERT_EQ(result->get_Excerpt(3, 0, 0, &three), S_OK);
    Ref<IExcerpt> excerpt(three);
    IExcerpt* ten = nullptr;
    ASSERT_EQ(result->get_Excerpt(10, 0, 0, &ten), S_OK);
    // The first call fixes the excerpt: asking for 10 returns the object made for 3, and its text
    // below still has three sentences.
    EXPECT_EQ(ten, three);
    // Each successful call hands out its own reference, even for a cached object, so the second
    // pointer has to be released separately.
    ten->Release();
    BSTR text = nullptr;
    ASSERT_EQ(excerpt->get_Text(&text), S_OK);
    EXPECT_EQ(Take(text), u"c d e");

    IConcepts* concepts = nullptr;
    ASSERT_EQ(result->get_Concepts(&concepts), S_OK);
    Ref<IConcepts> held(concepts);
    ASSERT_EQ(result->get_Concepts(&concepts), S_OK);
    EXPECT_EQ(concepts, held.Get());
    concepts->Release();
    std::int32_t count = 0;
    held->get_Count(&count);
    EXPECT_EQ(count, 2);
    ISentences* sentences = nullptr;
    ASSERT_EQ(result->get_Sentences(&sentences), S_OK);
    Ref<ISentences> heldSentences(sentences);
    heldSentences->get_Count(&count);
    // All five sentences are still there; limiting the excerpt to three took nothing from the hit.
    EXPECT_EQ(count, 5);

    IHighlights* spans = nullptr;
    ASSERT_EQ(result->get_TitleHighlights(&spans), S_OK);
    Ref<IHighlights> title(spans);
    EXPECT_EQ(SpansOf(title.Get()), (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 5}}));
    ASSERT_EQ(result->get_TitleHighlights(&spans), S_OK);
    EXPECT_EQ(spans, title.Get());
    spans->Release();
    ASSERT_EQ(result->get_URIHighlights(&spans), S_OK);
    Ref<IHighlights> uri(spans);
    EXPECT_EQ(SpansOf(uri.Get()), (std::vector<std::pair<std::int32_t, std::int32_t>>{{8, 1}}));

    // The first generation: Excerpt(3) then (10), one object.
    Ref<ISearchResult> older = Result1(hit);
    ASSERT_EQ(older->get_Excerpt(3, &three), S_OK);
    ASSERT_EQ(older->get_Excerpt(10, &ten), S_OK);
    EXPECT_EQ(ten, three);
    // Both pointers name one object, but two calls gave two references, hence two releases.
    three->Release();
    ten->Release();
    EXPECT_EQ(older->get_Excerpt(1, nullptr), E_POINTER);
    EXPECT_EQ(older->get_Concepts(nullptr), E_POINTER);
    EXPECT_EQ(result->get_TitleHighlights(nullptr), E_POINTER);
}

} // namespace SearchResultsTest
} // namespace KytoSearch::Testing
