// The document-information object, called directly and through IDispatch.

#include "ScriptObjectsTestSupport.h"

#include <Platform/ComErrorInfo.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

using namespace ScriptObjectsTesting;
using COMZorvoConvertersWrappersNS::IDocumentInfo;

// Local time two hours east of UTC, for the whole program.
class LocalTimeEnvironment : public testing::Environment {
public:
    // Runs before the first test, so the dates below don't depend on the time zone of the machine.
    void SetUp() override
    {
        // POSIX gives the offset as what is added to local time to get UTC, so -2 means two hours
        // east. No daylight rule follows, so the offset is the same all year. The 1 replaces a TZ
        // that is already set.
        setenv("TZ", "KYT-2", 1);
        // Makes the C library take up the changed variable.
        tzset();
    }
};
// The constant is there to run the call during static initialization, before main starts the
// tests. GoogleTest owns the environment from then on and deletes it, so it must not be deleted
// here.
const testing::Environment* const LOCAL_TIME = testing::AddGlobalTestEnvironment(new LocalTimeEnvironment);

// 1970-01-02 00:00 UTC, read in local time (+2 h) as an OLE date.
constexpr double SAMPLE_DATE = 25570.0 + 2.0 / 24.0;

std::int32_t Flags(IDocumentInfo* info)
{
    // Starts at -1, so a getter that wrote nothing could not pass for an unmodified document,
    // which reads 0.
    std::int32_t flags = -1;
    EXPECT_EQ(info->get_ModifiedFlags(&flags), S_OK);
    return flags;
}

std::u16string TitleOf(IDocumentInfo* info)
{
    BSTR title = nullptr;
    EXPECT_EQ(info->get_Title(&title), S_OK);
    return Take(title);
}

// Takes the getter as a member pointer, so that sentences and concepts go through the same checks.
std::vector<std::u16string> ListOf(IDocumentInfo* info, HRESULT (IDocumentInfo::*get)(VARIANT*))
{
    Var list;
    EXPECT_EQ((info->*get)(&list.value), S_OK);
    // The list has to be an array of VARIANT and not of BSTR; Texts is given the array itself.
    EXPECT_EQ(list.value.vt, VT_ARRAY | VT_VARIANT);
    return Texts(list.value.parray);
}

std::vector<std::u16string> FieldNamesOf(IDocumentInfo* info)
{
    // get_FieldNames gives a bare SAFEARRAY that belongs to the caller, not one inside a VARIANT,
    // so it is destroyed here once the texts are copied out.
    SAFEARRAY* names = nullptr;
    EXPECT_EQ(info->get_FieldNames(&names), S_OK);
    std::vector<std::u16string> texts = Texts(names);
    SafeArrayDestroy(names);
    return texts;
}

// Reads back what the factory was given, before any write: the values, an accepted state of true
// and no modified bits. It also pins which error code each getter gives for a null out pointer.
TEST(DocumentInfo, TheFactoryCopiesTheDocument)
{
    const auto info = SampleDocument();
    ASSERT_TRUE(info);
    const std::pair<HRESULT (IDocumentInfo::*)(BSTR*), std::u16string> texts[] = {
        {&IDocumentInfo::get_URI, u"c:\\docs\\report.final.doc"},
        {&IDocumentInfo::get_FileExtension, u"doc"},
        {&IDocumentInfo::get_Title, u"Report"},
        {&IDocumentInfo::get_Author, u"Ann"},
        {&IDocumentInfo::get_Collection, u"Reports"},
        {&IDocumentInfo::get_Source, u"Share"},
    };
    for (const auto& [get, expected] : texts) {
        BSTR text = nullptr;
        EXPECT_EQ((info.Get()->*get)(&text), S_OK);
        EXPECT_EQ(Take(text), expected);
        EXPECT_EQ((info.Get()->*get)(nullptr), E_INVALIDARG);
    }
    double date = 0;
    EXPECT_EQ(info->get_Date(&date), S_OK);
    // The tolerance of 1e-9 day is less than a tenth of a millisecond; 25570 + 2/24 has no exact
    // double, so an equality test would be too strict.
    EXPECT_NEAR(date, SAMPLE_DATE, 1e-9);
    VARIANT_BOOL accepted = 0;
    EXPECT_EQ(info->get_Accepted(&accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    EXPECT_EQ(ListOf(info.Get(), &IDocumentInfo::get_SummarySentences),
              (std::vector<std::u16string>{u"First sentence.", u"Second one."}));
    EXPECT_EQ(ListOf(info.Get(), &IDocumentInfo::get_Concepts), std::vector<std::u16string>{u"quarterly report"});
    // The order ignores letter case: by plain character codes the capital P of Pages would come
    // before the small d.
    EXPECT_EQ(FieldNamesOf(info.Get()), (std::vector<std::u16string>{u"department", u"Pages"}));
    EXPECT_EQ(Flags(info.Get()), 0);

    // Every null out pointer is refused; Accepted's with E_POINTER.
    EXPECT_EQ(info->get_Date(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->get_Accepted(nullptr), E_POINTER);
    EXPECT_EQ(info->get_SummarySentences(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->get_Concepts(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->get_FieldNames(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->get_ModifiedFlags(nullptr), E_INVALIDARG);

    // The object's faces.
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(info->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDocumentInfo::uuid), S_OK);
    // S_FALSE is a success code, so the exact value has to be compared; a SUCCEEDED test could not
    // tell it from S_OK.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    support->Release();
}

TEST(DocumentInfo, FileExtensionOfTheURIsLastName)
{
    // The cases fit one rule: drop everything from the question mark, take what follows the last
    // slash, then what follows its last dot. page.asp?id=3.5 gives asp and not 5; a.b/c gives
    // nothing, as the dot belongs to a folder. Letter case is kept, as in TXT.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"c:\\docs\\report.final.doc", u"doc"},
        {u"/site/page.asp?id=3", u"asp"},
        {u"http://host/site/page.asp?id=3.5", u"asp"},
        {u"readme", u""},
        {u"archive.", u""},
        {u"http://host/folder.d/", u""},
        {u"http://host/a.b/c", u""},
        {u"file:///home/ann/notes.TXT", u"TXT"},
        {u"?q.txt", u""},
        {u"page.asp?", u"asp"},
        {u"", u""},
    };
    for (const auto& [uri, extension] : cases) {
        // The extension comes from the URI passed here, so each case needs a document of its own.
        const auto info = SampleDocument(uri);
        BSTR text = nullptr;
        EXPECT_EQ(info->get_FileExtension(&text), S_OK);
        // The URI is added to the message, since the failing line would be the same for each case.
        EXPECT_EQ(Take(text), extension) << Vorsk::Variant(uri).AsString();
    }
}

TEST(DocumentInfo, TitleAndAuthorWrites)
{
    const auto info = SampleDocument();
    // COM code often treats a null BSTR as an empty string. Here the two differ: null is refused
    // and leaves title and flags alone, while the empty string is a real write.
    EXPECT_EQ(info->put_Title(nullptr), E_INVALIDARG);
    EXPECT_EQ(TitleOf(info.Get()), u"Report");
    EXPECT_EQ(Flags(info.Get()), 0);
    EXPECT_EQ(info->put_Title(Text(u"")), S_OK);
    EXPECT_EQ(TitleOf(info.Get()), u"");
    EXPECT_EQ(Flags(info.Get()), 0x1);
    // A text ends at its first NUL.
    EXPECT_EQ(info->put_Title(Text(std::u16string_view(u"New\0tail", 8))), S_OK);
    // The text was passed with its length of 8 (3 + 1 + 4), so the part after the NUL did reach
    // the call and was cut there.
    EXPECT_EQ(TitleOf(info.Get()), u"New");

    EXPECT_EQ(info->put_Author(nullptr), E_INVALIDARG);
    // Still the title's bit alone: a refused author leaves no mark.
    EXPECT_EQ(Flags(info.Get()), 0x1);
    EXPECT_EQ(info->put_Author(Text(u"Bo")), S_OK);
    BSTR author = nullptr;
    EXPECT_EQ(info->get_Author(&author), S_OK);
    EXPECT_EQ(Take(author), u"Bo");
    // Bits add up over the writes: 0x1 for the title and 0x2 for the author.
    EXPECT_EQ(Flags(info.Get()), 0x3);
}

TEST(DocumentInfo, DateWrites)
{
    const auto info = SampleDocument();
    double date = 0;
    // 2001-02-03 04:05:06 local time.
    const double written = 36925.0 + (4 * 3600 + 5 * 60 + 6) / 86400.0;
    EXPECT_EQ(info->put_Date(written), S_OK);
    // The date has bit 0x4 to itself, on a document with no other change.
    EXPECT_EQ(Flags(info.Get()), 0x4);
    EXPECT_EQ(info->get_Date(&date), S_OK);
    // 4:05:06 is 14706 seconds, about 0.1702 of a day. The tolerance of 1e-6 day is under a tenth
    // of a second, so a wrong second or hour would show.
    EXPECT_NEAR(date, written, 1e-6);

    // Dates that name no time are refused and change nothing.
    const auto fresh = SampleDocument();
    for (double refused : {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        // These give E_UNEXPECTED, not the E_INVALIDARG that a null text gets, so callers can't
        // rely on a single code for refused writes.
        EXPECT_EQ(fresh->put_Date(refused), E_UNEXPECTED) << refused;
        EXPECT_EQ(Flags(fresh.Get()), 0);
        EXPECT_EQ(fresh->get_Date(&date), S_OK);
        EXPECT_NEAR(date, SAMPLE_DATE, 1e-9);
    }
    // A number no date converts from gives the epoch.
    EXPECT_EQ(fresh->put_Date(1e300), S_OK);
    // Unlike NaN and the infinities, this finite number counts as a write: the call succeeds and
    // the bit is set.
    EXPECT_EQ(Flags(fresh.Get()), 0x4);
    EXPECT_EQ(fresh->get_Date(&date), S_OK);
    // 25569 is 1970-01-01 as an OLE date. The epoch is midnight UTC, so it reads as 02:00 in the
    // test's local time.
    EXPECT_NEAR(date, 25569.0 + 2.0 / 24.0, 1e-9);
}

TEST(DocumentInfo, OnlyVariantTrueAccepts)
{
    const auto info = SampleDocument();
    // The sample starts out accepted, so writing 1 first shows a real change to false.
    // VARIANT_TRUE is -1, and neither 1 nor -2 stands in for it.
    const std::pair<VARIANT_BOOL, VARIANT_BOOL> cases[] = {
        {1, VARIANT_FALSE}, {VARIANT_TRUE, VARIANT_TRUE}, {0, VARIANT_FALSE}, {-2, VARIANT_FALSE}};
    for (const auto& [written, read] : cases) {
        EXPECT_EQ(info->put_Accepted(written), S_OK);
        // 7 is neither of the two boolean values, so a getter that left the variable alone would
        // fail the comparison.
        VARIANT_BOOL accepted = 7;
        EXPECT_EQ(info->get_Accepted(&accepted), S_OK);
        EXPECT_EQ(accepted, read) << written;
    }
    // Accepted has no modified bit: four writes, two of which changed the value, leave the flags
    // at 0.
    EXPECT_EQ(Flags(info.Get()), 0);
}

TEST(DocumentInfo, ListWrites)
{
    using List = std::vector<std::u16string>;
    const std::pair<HRESULT (IDocumentInfo::*)(VARIANT), HRESULT (IDocumentInfo::*)(VARIANT*)> lists[] = {
        {&IDocumentInfo::put_SummarySentences, &IDocumentInfo::get_SummarySentences},
        {&IDocumentInfo::put_Concepts, &IDocumentInfo::get_Concepts},
    };
    // In the same order as lists: 0x10 goes with the sentences, 0x20 with the concepts.
    const std::int32_t bits[] = {0x10, 0x20};
    for (int which = 0; which < 2; ++which) {
        // A new document for each list, so the flag checks see only that list's bit.
        const auto info = SampleDocument();
        IDocumentInfo* object = info.Get();
        const auto [put, get] = lists[which];
        const List before = ListOf(object, get);

        // A plain string is refused; the bit stays, the list does not change.
        Var text(Vorsk::Variant(u"one sentence"));
        EXPECT_EQ((object->*put)(text.value), E_INVALIDARG);
        // The bit is set even though the put failed, so for a list it tells that a write was
        // tried, not that the content changed. A refused title or date sets none.
        EXPECT_EQ(Flags(object), bits[which]);
        EXPECT_EQ(ListOf(object, get), before);
        // So is an array with an empty element.
        Var holed;
        // The second element is a VARIANT of type VT_EMPTY. The good first element is not kept
        // either: a list is replaced as a whole or not at all.
        MakeArray(holed.value, {Vorsk::Variant(u"kept?"), Vorsk::Variant()});
        EXPECT_EQ((object->*put)(holed.value), E_INVALIDARG);
        EXPECT_EQ(ListOf(object, get), before);

        Var written;
        // An empty string inside the array is a valid text and keeps its place, unlike the empty
        // VARIANT above.
        MakeTextArray(written.value, {u"alpha", u"", u"gamma"});
        EXPECT_EQ((object->*put)(written.value), S_OK);
        EXPECT_EQ(ListOf(object, get), (List{u"alpha", u"", u"gamma"}));
        // Numbers read as their text; an empty array empties the list.
        Var numbers;
        MakeArray(numbers.value, {Vorsk::Variant(42)});
        EXPECT_EQ((object->*put)(numbers.value), S_OK);
        EXPECT_EQ(ListOf(object, get), List{u"42"});
        Var empty;
        MakeTextArray(empty.value, {});
        EXPECT_EQ((object->*put)(empty.value), S_OK);
        EXPECT_EQ(ListOf(object, get), List{});
        // The later writes, all successful, add nothing to the bit that the first refused one had
        // set.
        EXPECT_EQ(Flags(object), bits[which]);
    }
}

// Follows one field through writes and reads in different letter case, then goes through the names
// and values that get refused or emptied.
TEST(DocumentInfo, FieldsIgnoreLetterCase)
{
    const auto info = SampleDocument();
    // The temporary Text and Var live until the end of the full expression, so the name and value
    // they own are valid throughout the call.
    EXPECT_EQ(info->put_Field(Text(u"Keywords"), Var(Vorsk::Variant(u"alpha beta")).value), S_OK);
    EXPECT_EQ(Flags(info.Get()), 0x8);
    Var value;
    EXPECT_EQ(info->get_Field(Text(u"KEYWORDS"), &value.value), S_OK);
    ASSERT_EQ(value.value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(value.value.bstrVal), u"alpha beta");
    // A second write keeps the name as first written.
    EXPECT_EQ(info->put_Field(Text(u"KEYWORDS"), Var(Vorsk::Variant(7)).value), S_OK);
    // Keywords was added last but stands in the middle, so the names come sorted and not in the
    // order of writing.
    EXPECT_EQ(FieldNamesOf(info.Get()), (std::vector<std::u16string>{u"department", u"Keywords", u"Pages"}));
    Var number;
    EXPECT_EQ(info->get_Field(Text(u"keywords"), &number.value), S_OK);
    // The field takes on the type of the latest write: a string before, a 32-bit integer now.
    EXPECT_EQ(number.value.vt, VT_I4);
    EXPECT_EQ(number.value.lVal, 7);

    // A missing field leaves the out value untouched.
    Var untouched(Vorsk::Variant(77));
    // Only the return code tells that the field is missing, so a caller who ignores it would go on
    // with the old contents of its variable.
    EXPECT_EQ(info->get_Field(Text(u"Missing"), &untouched.value), E_INVALIDARG);
    EXPECT_EQ(untouched.value.vt, VT_I4);
    EXPECT_EQ(untouched.value.lVal, 77);

    // Null, empty or NUL-led names, and a null out pointer, are refused.
    const Text empty(u"");
    // The length of 6 is given because a view built from the literal alone would end at the
    // leading NUL and be just another empty name.
    const Text nulLed(std::u16string_view(u"\0Pages", 6));
    for (BSTR name : {static_cast<BSTR>(nullptr), static_cast<BSTR>(empty), static_cast<BSTR>(nulLed)}) {
        EXPECT_EQ(info->get_Field(name, &untouched.value), E_INVALIDARG);
        // The writes are tried with a value that could be stored (77), so it must be the name that
        // gets them refused.
        EXPECT_EQ(info->put_Field(name, untouched.value), E_INVALIDARG);
    }
    EXPECT_EQ(info->get_Field(Text(u"Pages"), nullptr), E_INVALIDARG);
    // The sample's two names and Keywords; the refused writes added no field.
    EXPECT_EQ(FieldNamesOf(info.Get()).size(), 3u);

    // A value no field holds (an array) gives an empty field.
    Var array;
    MakeTextArray(array.value, {u"x"});
    // The call succeeds although the array is not kept, so S_OK does not mean that the value can
    // be read back.
    EXPECT_EQ(info->put_Field(Text(u"Pages"), array.value), S_OK);
    Var emptied;
    EXPECT_EQ(info->get_Field(Text(u"Pages"), &emptied.value), S_OK);
    // The field still exists, which is why this get returns S_OK and not the E_INVALIDARG of a
    // missing one.
    EXPECT_EQ(emptied.value.vt, VT_EMPTY);
}

TEST(DocumentInfo, MadeByItsClassObjectItIsEmpty)
{
    const auto info = CreateByClassObject<IDocumentInfo>(COMZorvoConvertersWrappersNS::DocumentInfo::uuid);
    ASSERT_TRUE(info);
    for (auto get : {&IDocumentInfo::get_URI, &IDocumentInfo::get_FileExtension, &IDocumentInfo::get_Title,
                     &IDocumentInfo::get_Author, &IDocumentInfo::get_Collection, &IDocumentInfo::get_Source}) {
        BSTR text = nullptr;
        EXPECT_EQ((info.Get()->*get)(&text), S_OK);
        // An empty text comes back as an allocated empty BSTR. COM would let a null one mean the
        // same, but callers that read through the pointer would fail on it.
        EXPECT_NE(text, nullptr);
        EXPECT_EQ(Take(text), u"");
    }
    VARIANT_BOOL accepted = 0;
    EXPECT_EQ(info->get_Accepted(&accepted), S_OK);
    // A new document counts as accepted even when no factory has filled it.
    EXPECT_EQ(accepted, VARIANT_TRUE);
    EXPECT_TRUE(ListOf(info.Get(), &IDocumentInfo::get_Concepts).empty());
    EXPECT_TRUE(FieldNamesOf(info.Get()).empty());
    EXPECT_EQ(Flags(info.Get()), 0);
}

// ---- Through IDispatch -----------------------------------------------------------

std::int32_t DispatchFlags(IDispatch* object)
{
    Var flags;
    EXPECT_EQ(Call(object, u"ModifiedFlags", DISPATCH_PROPERTYGET, {}, &flags.value), S_OK);
    EXPECT_EQ(flags.value.vt, VT_I4);
    return flags.value.lVal;
}

// The same rules as in the direct calls, now by name, where arguments arrive as VARIANTs and a
// failing setter or getter is reported as DISP_E_EXCEPTION.
TEST(DocumentInfoDispatch, PropertiesByName)
{
    const auto info = SampleDocument();
    IDispatch* object = info.Get();
    Var text;
    // The property is found although its name is written in small letters.
    EXPECT_EQ(Call(object, u"fileextension", DISPATCH_PROPERTYGET, {}, &text.value), S_OK);
    EXPECT_EQ(std::u16string(text.value.bstrVal), u"doc");

    // The empty title sets bit 1; a null BSTR changes nothing.
    Var empty(Vorsk::Variant(u""));
    EXPECT_EQ(Call(object, u"Title", DISPATCH_PROPERTYPUT, {&empty.value}), S_OK);
    EXPECT_EQ(DispatchFlags(object), 0x1);
    const auto fresh = SampleDocument();
    Var nullText;
    // Set by hand: the type says string but the pointer is null, which is a different case from
    // the empty string in the Variant above.
    nullText.value.vt = VT_BSTR;
    nullText.value.bstrVal = nullptr;
    EXCEPINFO exception{};
    EXPECT_EQ(Call(fresh.Get(), u"Title", DISPATCH_PROPERTYPUT, {&nullText.value}, nullptr, &exception),
              DISP_E_EXCEPTION);
    // The setter's own code travels in scode, as the return value only says that the member
    // failed.
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    // The caller owns the strings in EXCEPINFO. SysFreeString accepts null, and the structure
    // started zeroed, so this holds even if a string was not filled in.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    EXPECT_EQ(DispatchFlags(fresh.Get()), 0);
    Var title;
    EXPECT_EQ(Call(fresh.Get(), u"Title", DISPATCH_PROPERTYGET, {}, &title.value), S_OK);
    EXPECT_EQ(std::u16string(title.value.bstrVal), u"Report");

    // Only VARIANT_TRUE accepts: a number 1 does not.
    Var one(Vorsk::Variant(1));
    Var minusOne(Vorsk::Variant(-1));
    Var yes(Vorsk::Variant(true));
    Var no(Vorsk::Variant(false));
    // The usual VARIANT conversion makes any nonzero number true; here the number 1 reads back as
    // false and -1, the value of VARIANT_TRUE, as true. The expected results alternate, starting
    // from an accepted document, so each put has to change something.
    const std::pair<const VARIANT*, VARIANT_BOOL> verdicts[] = {{&one.value, VARIANT_FALSE},
                                                                {&yes.value, VARIANT_TRUE},
                                                                {&no.value, VARIANT_FALSE},
                                                                {&minusOne.value, VARIANT_TRUE}};
    for (const auto& [written, read] : verdicts) {
        EXPECT_EQ(Call(object, u"Accepted", DISPATCH_PROPERTYPUT, {written}), S_OK);
        Var accepted;
        EXPECT_EQ(Call(object, u"Accepted", DISPATCH_PROPERTYGET, {}, &accepted.value), S_OK);
        EXPECT_EQ(accepted.value.vt, VT_BOOL);
        EXPECT_EQ(accepted.value.boolVal, read);
    }

    // The date travels as VT_DATE.
    Var date;
    EXPECT_EQ(Call(object, u"Date", DISPATCH_PROPERTYGET, {}, &date.value), S_OK);
    EXPECT_EQ(date.value.vt, VT_DATE);
    EXPECT_NEAR(date.value.date, SAMPLE_DATE, 1e-9);
    Var nan;
    nan.value.vt = VT_DATE;
    nan.value.date = std::nan("");
    EXPECT_EQ(Call(object, u"Date", DISPATCH_PROPERTYPUT, {&nan.value}), DISP_E_EXCEPTION);
    // Still just the title's bit from the start of the test: neither the Accepted writes nor the
    // refused date added one.
    EXPECT_EQ(DispatchFlags(object), 0x1);

    // URI, file extension, collection and source cannot be written.
    for (const char16_t* name : {u"URI", u"FileExtension", u"Collection", u"Source", u"FieldNames", u"ModifiedFlags"})
        EXPECT_EQ(Call(object, name, DISPATCH_PROPERTYPUT, {&empty.value}), DISP_E_MEMBERNOTFOUND)
            << Vorsk::Variant(name).AsString();
}

TEST(DocumentInfoDispatch, ListsAndFields)
{
    const auto info = SampleDocument();
    IDispatch* object = info.Get();
    Var sentences;
    EXPECT_EQ(Call(object, u"SummarySentences", DISPATCH_PROPERTYGET, {}, &sentences.value), S_OK);
    ASSERT_EQ(sentences.value.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(Texts(sentences.value.parray), (std::vector<std::u16string>{u"First sentence.", u"Second one."}));
    Var plain(Vorsk::Variant(u"not a list"));
    EXPECT_EQ(Call(object, u"SummarySentences", DISPATCH_PROPERTYPUT, {&plain.value}), DISP_E_EXCEPTION);
    // By name too, the refused list leaves its bit behind.
    EXPECT_EQ(DispatchFlags(object), 0x10);

    Var name(Vorsk::Variant(u"Keywords"));
    Var value(Vorsk::Variant(u"k1"));
    // Field takes a parameter: the name comes first and the new value last. The get below passes
    // the name alone.
    EXPECT_EQ(Call(object, u"Field", DISPATCH_PROPERTYPUT, {&name.value, &value.value}), S_OK);
    Var upper(Vorsk::Variant(u"KEYWORDS"));
    Var read;
    EXPECT_EQ(Call(object, u"Field", DISPATCH_PROPERTYGET, {&upper.value}, &read.value), S_OK);
    EXPECT_EQ(std::u16string(read.value.bstrVal), u"k1");
    Var missing(Vorsk::Variant(u"Missing"));
    Var untouched(Vorsk::Variant(5));
    EXPECT_EQ(Call(object, u"Field", DISPATCH_PROPERTYGET, {&missing.value}, &untouched.value), DISP_E_EXCEPTION);
    // A failed get leaves the caller's result variable as it was, the same as in the direct call.
    EXPECT_EQ(untouched.value.vt, VT_I4);
    EXPECT_EQ(untouched.value.lVal, 5);

    Var names;
    EXPECT_EQ(Call(object, u"FieldNames", DISPATCH_PROPERTYGET, {}, &names.value), S_OK);
    // Here the names come wrapped in a VARIANT, where get_FieldNames called directly gives the
    // bare array.
    ASSERT_EQ(names.value.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(Texts(names.value.parray), (std::vector<std::u16string>{u"department", u"Keywords", u"Pages"}));
    // 0x10 from the refused sentences and 0x8 from the field write; the reads in between set
    // nothing.
    EXPECT_EQ(DispatchFlags(object), 0x18);
}

} // namespace
