// The search document built from hand-made replies of code 1010: its ids,
// addresses, dates in the client's zone (the shared record unchanged),
// flags, fields, summaries with their spans, the excerpt and the cached
// collections.

#include "SearchTestSupport.h"

#include "COMSearchDocument.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KytoSearch::Testing {
namespace SearchDocumentTest {

using namespace Platform;
using Tolvan::CustomField;
using Tolvan::CustomFieldValue;

// Automation dates count days from 30 December 1899, which makes 1 January 1970, the zero of the
// records' times, day 25569.
constexpr DATE EPOCH = 25569.0;

// A record with the values many tests share; they add to it before wrapping it. The four ids
// differ from one another, so a swapped part would show in the joined id.
Tolvan::IndexedDocumentPtr Record(const std::string& uri)
{
    Tolvan::IndexedDocumentPtr record(new Tolvan::IndexedDocument(4711));
    record->SetURI(uri);
    record->SetTitle(u"Sorting HOW TO");
    record->SetPhysicalID(1);
    record->SetMirrorID(0);
    record->SetSliceID(2);
    record->SetOriginalSize(45993);
    return record;
}

// The weight points to the record and does not copy it, so what a test sets on the record later is
// seen by documents made afterwards.
Tolvan::IndexedDocumentWeight Weight(const Tolvan::IndexedDocumentPtr& record, const Tolvan::SentenceList& sentences = {},
                                     const Tolvan::HighlightList& title = {}, const Tolvan::HighlightList& uri = {})
{
    return Tolvan::IndexedDocumentWeight(Tolvan::IndexedDocumentConstPtr(record), Tolvan::SORT_BY_RELEVANCE, 0, 0, 0,
                                         Vorsk::DateTime(), Vorsk::DateTime(), sentences, false, title, uri);
}

// The local smart pointer gives up its reference at the end, so one is added for the caller. The
// returned Ref takes that one over without adding its own. The offset is in minutes.
Ref<ISearchDocument> Document(const Tolvan::IndexedDocumentWeight& weight, std::int32_t offset = 0)
{
    const Vorsk::SmartPtr<COMSearchDocument> made = COMSearchDocument::Create(nullptr, weight, offset);
    ISearchDocument* face = made.Get();
    face->AddRef();
    return Ref<ISearchDocument>(face);
}

// Takes the getter as a member pointer, so that one helper reads any of the text properties and
// checks the result on the way.
std::u16string TextOf(ISearchDocument* document, HRESULT (ISearchDocument::*getter)(BSTR*))
{
    BSTR text = nullptr;
    EXPECT_EQ((document->*getter)(&text), S_OK);
    return Take(text);
}

std::vector<std::pair<std::int32_t, std::int32_t>> SpansOf(IHighlights* collection)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    std::int32_t count = 0;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    // Automation collections count from 1, so the last index is the count itself. An empty
    // collection skips the loop and gives an empty list.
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

using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(SearchDocument, IdsAndAddresses)
{
    // The order is physical, mirror, slice and then the document's number: 1, 0, 2 and 4711.
    EXPECT_EQ(TextOf(Document(Weight(Record("file:///a"))).Get(), &ISearchDocument::get_UniqueID), u"1.0.2.4711");
    struct Case {
        const char* clickable;
        const char* stored;
        const char16_t* expected;
    };
    // An empty or broken clickable address falls back to the stored one, where the blank is
    // escaped. A mapi address becomes outlook: plus its last path part without the query, so
    // Store/Folder/ABC?x=1 gives ABC. The last row shows that the fallback is converted too, and
    // that nothing after the slashes leaves the bare prefix.
    const Case cases[] = {
        {"", "http://host/a b.html", u"http://host/a%20b.html"},
        {"http://[broken", "http://host/x", u"http://host/x"},
        {"mapi://Store/Folder/ABC?x=1", "file:///a", u"outlook:ABC"},
        {"mapi://Store/Folder/ABC", "file:///a", u"outlook:ABC"},
        {"", "mapi://", u"outlook:"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.clickable);
        Tolvan::IndexedDocumentPtr record = Record(each.stored);
        record->SetClickableURI(each.clickable);
        Ref<ISearchDocument> document = Document(Weight(record));
        EXPECT_EQ(TextOf(document.Get(), &ISearchDocument::get_ClickableURI), each.expected);
        // The plain URI is the stored text as it is: the blank in the first row stays a blank
        // here.
        EXPECT_EQ(TextOf(document.Get(), &ISearchDocument::get_URI), Platform::WidenUtf8(each.stored));
    }
    EXPECT_EQ(OutlookForm(u"mapi://"), u"outlook:");
    // The printable address, else the URI text.
    Tolvan::IndexedDocumentPtr record = Record("file:///docs/caf\xc3\xa9.txt");
    EXPECT_EQ(TextOf(Document(Weight(record)).Get(), &ISearchDocument::get_PrintableURI), u"file:///docs/caf\u00e9.txt");
    // The same record is changed and wrapped again; now the printable address wins over the URI.
    record->SetPrintableURI("/docs/caf\xc3\xa9.txt");
    EXPECT_EQ(TextOf(Document(Weight(record)).Get(), &ISearchDocument::get_PrintableURI), u"/docs/caf\u00e9.txt");
    // A stored address that is no URI stops the load.
    EXPECT_THROW(COMSearchDocument::Create(nullptr, Weight(Record("http://[broken")), 0),
                 VorskNetwork::NetworkInvalidURIException);
    // No record: refused.
    EXPECT_ANY_THROW(COMSearchDocument::Create(nullptr, Tolvan::IndexedDocumentWeight(), 0));
}

TEST(SearchDocument, DatesMovedOnTheObjectNotInTheSharedRecord)
{
    Tolvan::IndexedDocumentPtr record = Record("file:///a");
    record->SetDate(Vorsk::DateTime(30));
    record->SetRetrievedDate(Vorsk::DateTime(86400));
    // Taken before the document exists, as the base for the two counts below.
    const std::int32_t shares = record->NbRef();
    // An hour back. The shift has to be made on values the object keeps, since other holders of
    // the record would see a change there.
    Ref<ISearchDocument> document = Document(Weight(record), -60);
    EXPECT_EQ(record->GetDate().UTCTime(), 30);
    EXPECT_EQ(record->GetRetrievedDate().UTCTime(), 86400);
    // The document keeps exactly one reference; the weight passed in was a temporary and is gone.
    EXPECT_EQ(record->NbRef(), shares + 1);
    DATE date = -1;
    ASSERT_EQ(document->get_Date(&date), S_OK);
    // 30 seconds less 3600 would lie before 1970, so the time is held at zero, which is the epoch
    // itself.
    EXPECT_DOUBLE_EQ(date, EPOCH);
    ASSERT_EQ(document->get_IndexedDate(&date), S_OK);
    // 86400 less 3600 is 82800 seconds, or 23 hours: one day less one twenty-fourth.
    EXPECT_DOUBLE_EQ(date, EPOCH + 1 - 1.0 / 24);
    EXPECT_EQ(document->get_Date(nullptr), E_POINTER);
    // A large offset does not wrap.
    record->SetDate(Vorsk::DateTime(2147483000));
    ASSERT_EQ(Document(Weight(record), 780)->get_Date(&date), S_OK);
    // 780 minutes are 46800 seconds, and 2147483000 plus that passes the largest signed 32-bit
    // value. The sum must stop at 2147483647 and not turn negative.
    EXPECT_DOUBLE_EQ(date, AutomationDate(Vorsk::DateTime(2147483647)));
    document.Reset();
    // Releasing the document gives its reference back, so the count returns to where it began.
    EXPECT_EQ(record->NbRef(), shares);
}

TEST(SearchDocument, FlagsMapToTheirProperties)
{
    using Getter = HRESULT (ISearchDocument::*)(VARIANT_BOOL*);
    struct Flag {
        std::uint8_t bit;
        Getter getter;
    };
    // The bit serves here as the key that pairs a setter below with its getter.
    const Flag flags[] = {
        {0x01, &ISearchDocument::get_IsAttachment},   {0x02, &ISearchDocument::get_ContainsAttachment},
        {0x04, &ISearchDocument::get_HasHTMLVersion}, {0x08, &ISearchDocument::get_IsRecord},
        {0x10, &ISearchDocument::get_IsReference},    {0x80, &ISearchDocument::get_IsCopyProtected},
    };
    // One flag is set at a time and all six properties are read, so a getter tied to the wrong
    // flag fails twice: once for the flag it misses and once for the one it reports.
    for (const Flag& set : flags) {
        SCOPED_TRACE(static_cast<int>(set.bit));
        Tolvan::IndexedDocumentPtr record = Record("file:///a");
        record->SetIsAttachment(set.bit == 0x01);
        record->SetContainsAttachment(set.bit == 0x02);
        record->SetHasHTMLVersion(set.bit == 0x04);
        record->SetIsRecord(set.bit == 0x08);
        record->SetIsReference(set.bit == 0x10);
        record->SetIsCopyProtected(set.bit == 0x80);
        Ref<ISearchDocument> document = Document(Weight(record));
        for (const Flag& each : flags) {
            // 7 is neither of the two Automation values, so a getter that succeeds without writing
            // is noticed.
            VARIANT_BOOL value = 7;
            ASSERT_EQ((document.Get()->*each.getter)(&value), S_OK);
            EXPECT_EQ(value, each.bit == set.bit ? VARIANT_TRUE : VARIANT_FALSE) << static_cast<int>(each.bit);
        }
    }
}

TEST(SearchDocument, SummariesAndTheirHighlights)
{
    Tolvan::IndexedDocumentPtr record = Record("file:///a");
    record->GetSummarySentence() = {Tolvan::SummarySentence(u"Sorting is easy.", 3, 1),
                                    Tolvan::SummarySentence(u"Keys sort too.", 3, 2)};
    Tolvan::Sentence first;
    first.text = u"Sorting is easy.";
    // Offsets count within the sentence: 0 and 7 cover "Sorting", and 5 and 4 below cover "sort"
    // in "Keys sort too."
    first.highlights.push_back(Tolvan::Highlight{0, 7});
    Tolvan::Sentence second;
    second.text = u"Keys sort too.";
    second.highlights.push_back(Tolvan::Highlight{5, 4});
    Ref<ISearchDocument> document = Document(Weight(record, {first, second}));

    IHighlights* spans = nullptr;
    // Asked before any summary was built, the property gives an empty collection and not an error.
    ASSERT_EQ(document->get_SummaryHighlights(&spans), S_OK);
    Ref<IHighlights> before(spans);
    EXPECT_TRUE(SpansOf(before.Get()).empty());
    ASSERT_EQ(document->get_SummaryHighlights(&spans), S_OK);
    // The second call hands out the same object with another reference, which is released below
    // because no Ref takes it.
    EXPECT_EQ(spans, before.Get());
    spans->Release();

    BSTR text = nullptr;
    ASSERT_EQ(document->get_Summary(0, &text), S_OK);
    EXPECT_EQ(Take(text), u"");
    ASSERT_EQ(document->get_SummaryHighlights(&spans), S_OK);
    Ref<IHighlights> none(spans);
    // Even a summary of nothing replaces the collection kept so far, so callers should fetch the
    // highlights after the summary they belong to.
    EXPECT_NE(none.Get(), before.Get());
    EXPECT_TRUE(SpansOf(none.Get()).empty());

    ASSERT_EQ(document->get_Summary(-1, &text), S_OK);
    EXPECT_EQ(Take(text), u"Sorting is easy.\nKeys sort too.\n");
    ASSERT_EQ(document->get_SummaryHighlights(&spans), S_OK);
    Ref<IHighlights> all(spans);
    // Spans are moved to their place in the joined text. The first sentence has 16 characters and
    // its line break makes 17, so offset 5 in the second becomes 22.
    EXPECT_EQ(SpansOf(all.Get()), (Spans{{0, 7}, {22, 4}}));
    // The empty collection held before stays empty.
    EXPECT_TRUE(SpansOf(before.Get()).empty());
    ASSERT_EQ(document->get_Summary(3, &text), S_OK);
    EXPECT_EQ(Take(text), u"Sorting is easy.\n");
    // A shorter summary was built since, but a collection already handed out keeps both spans: a
    // new one is made and the old one is not edited.
    EXPECT_EQ(SpansOf(all.Get()), (Spans{{0, 7}, {22, 4}}));
    EXPECT_EQ(document->get_Summary(3, nullptr), E_POINTER);
    EXPECT_EQ(document->get_SummaryHighlights(nullptr), E_POINTER);
}

TEST(SearchDocument, TitleAndAddressHighlightsSentencesConceptsAndTheExcerpt)
{
    Tolvan::IndexedDocumentPtr record = Record("file:///a/sorting.html");
    record->GetConcepts() = {u"sorting"};
    Tolvan::SentenceList sentences(5);
    // Texts a to e with scores 0 to 4, so the best sentences are the last ones and a pick by
    // position would be seen.
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        sentences[i].text = std::u16string(1, static_cast<char16_t>(u'a' + i));
        sentences[i].score = static_cast<std::uint32_t>(i);
    }
    Tolvan::HighlightList title;
    title.push_back(Tolvan::Highlight{0, 7});
    Tolvan::HighlightList uri;
    uri.push_back(Tolvan::Highlight{10, 7});
    Ref<ISearchDocument> document = Document(Weight(record, sentences, title, uri));
    IHighlights* spans = nullptr;
    ASSERT_EQ(document->get_TitleHighlights(&spans), S_OK);
    Ref<IHighlights> titleSpans(spans);
    EXPECT_EQ(SpansOf(titleSpans.Get()), (Spans{{0, 7}}));
    ASSERT_EQ(document->get_TitleHighlights(&spans), S_OK);
    EXPECT_EQ(spans, titleSpans.Get());
    spans->Release();
    ASSERT_EQ(document->get_URIHighlights(&spans), S_OK);
    Ref<IHighlights> uriSpans(spans);
    EXPECT_EQ(SpansOf(uriSpans.Get()), (Spans{{10, 7}}));
    EXPECT_EQ(TextOf(document.Get(), &ISearchDocument::get_URI).substr(10, 7), u"sorting");

    IExcerpt* three = nullptr;
    ASSERT_EQ(document->get_Excerpt(3, &three), S_OK);
    IExcerpt* five = nullptr;
    ASSERT_EQ(document->get_Excerpt(5, &five), S_OK);
    // The first call fixes the excerpt: asking for five later returns the object made for three.
    EXPECT_EQ(five, three);
    BSTR text = nullptr;
    ASSERT_EQ(three->get_Text(&text), S_OK);
    // The three highest scores, 2, 3 and 4, belong to c, d and e, and the texts are joined by a
    // blank.
    EXPECT_EQ(Take(text), u"c d e");
    // Both pointers name one object but each call added a reference, so both are released.
    three->Release();
    five->Release();

    ISentences* made = nullptr;
    ASSERT_EQ(document->get_Sentences(&made), S_OK);
    Ref<ISentences> held(made);
    std::int32_t count = 0;
    held->get_Count(&count);
    // The sentence collection holds all five, whatever the excerpt chose.
    EXPECT_EQ(count, 5);
    IConcepts* concepts = nullptr;
    ASSERT_EQ(document->get_Concepts(&concepts), S_OK);
    Ref<IConcepts> heldConcepts(concepts);
    heldConcepts->get_Count(&count);
    EXPECT_EQ(count, 1);
    std::int32_t size = 0;
    ASSERT_EQ(document->get_Size(&size), S_OK);
    EXPECT_EQ(size, 45993);
    EXPECT_EQ(TextOf(document.Get(), &ISearchDocument::get_Title), u"Sorting HOW TO");

    // The collections outlive the document.
    document.Reset();
    // The collection still gives its spans, so it must not lean on the released document.
    EXPECT_EQ(SpansOf(titleSpans.Get()), (Spans{{0, 7}}));
}

TEST(SearchDocument, FieldValuesByIndexName)
{
    Tolvan::IndexedDocumentPtr record = Record("file:///a");
    record->AddSystemField(CustomField(CustomField::SYSTITLE, std::u16string(u"Sorting HOW TO")));
    record->AddUserField(CustomField("due", "due", Vorsk::DateTime(0), ""));
    // A user field with the same index name as the system field. The first case below expects the
    // system field's text, so that one has to win.
    record->AddUserField(CustomField("mine", "systitle", std::string("user")));
    Ref<ISearchDocument> document = Document(Weight(record), 60);
    struct Case {
        const char16_t* name;
        VARTYPE type;
        const char16_t* text;
    };
    // Names are trimmed and compared without regard to case. An unknown name, or one of blanks
    // alone, succeeds with an empty text. The date row has no text, as its value is compared as a
    // date.
    const Case cases[] = {
        {u"  SysTitle ", VT_BSTR, u"Sorting HOW TO"},
        {u"unknown", VT_BSTR, u""},
        {u"    ", VT_BSTR, u""},
        {u"DUE", VT_DATE, nullptr},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(Utf8(each.name));
        VARIANT value;
        VariantInit(&value);
        ASSERT_EQ(document->get_FieldValue(Text(each.name), &value), S_OK);
        // The type is asserted before the union is read, since the wrong member would give a
        // meaningless value.
        ASSERT_EQ(value.vt, each.type);
        if (each.type == VT_BSTR)
            EXPECT_EQ(Take(value.bstrVal), each.text);
        else
            EXPECT_DOUBLE_EQ(value.date, EPOCH + 1.0 / 24);
    }
    VARIANT value;
    VariantInit(&value);
    // An empty name is refused, while the name made of blanks above is accepted: the check runs on
    // the text before trimming.
    EXPECT_EQ(document->get_FieldValue(Text(u""), &value), E_INVALIDARG);
    // Two characters long but starting with a zero character. It is refused like the empty name,
    // so the length of the BSTR alone does not decide.
    EXPECT_EQ(document->get_FieldValue(Text(std::u16string(u"\0x", 2)), &value), E_INVALIDARG);
    EXPECT_EQ(document->get_FieldValue(nullptr, &value), E_POINTER);
    EXPECT_EQ(document->get_FieldValue(Text(u"due"), nullptr), E_POINTER);
    // Unchecked outputs of the others.
    EXPECT_EQ(document->get_Sentences(nullptr), E_POINTER);
    EXPECT_EQ(document->get_Concepts(nullptr), E_POINTER);
    EXPECT_EQ(document->get_Excerpt(1, nullptr), E_POINTER);
    EXPECT_EQ(document->get_TitleHighlights(nullptr), E_POINTER);
    EXPECT_EQ(document->get_UniqueID(nullptr), E_POINTER);
    EXPECT_EQ(document->WriteHTMLVersion(nullptr), E_POINTER);
}

} // namespace SearchDocumentTest
} // namespace KytoSearch::Testing
