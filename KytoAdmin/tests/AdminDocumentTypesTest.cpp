// A source's document types with their extensions and content types
// against the fake instance: the lists made once and recorded, what each
// stores and refuses, value names, removals keeping list and section in
// step, additions of types, and the paths of the change entries as the
// instance receives them.

#include "AdminConversionTestSupport.h"
#include "AdminSourcesTestSupport.h"

#include "COMDocumentType.h"
#include "COMDocumentTypes.h"

#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <KytoInstance/ConfigHelpers.h>

#include <gtest/gtest.h>

#include <functional>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// Ends in a slash so that an ID can be appended directly: the type with ID 3 has its values under
// TYPES + u"3/". The 1 is the ID of the source that TypesOf creates, so the two have to change
// together.
const std::u16string TYPES = SOURCES + u"1/DocumentTypes/";

// The text the instance's extension check gives for `extension`.
std::u16string ExtensionRefusal(const std::u16string& extension)
{
    // Runs the real check, so the expected descriptions follow its wording and no copy of it has
    // to be kept here.
    try {
        Tolvan::ConfigHelpers::ValidateDocumentExtension(extension);
    } catch (const Tolvan::ConfigHelpers::InvalidConfigException& error) {
        return error.What();
    }
    // No refusal reads like this. If the check began to accept one of the texts, the comparison in
    // the test would fail visibly.
    return u"<accepted>";
}

// The lists are borrowed, not copied: the vectors must live until TypesOf returns, which has by
// then written their texts into the configuration. A null pointer leaves the list's section out
// altogether, while a pointer to an empty vector would create an empty one.
struct TypeSection {
    std::u16string id;
    Values values;
    // Lists made with these texts (values named 0, 1, ...); none when absent.
    const std::vector<std::u16string>* extensions = nullptr;
    const std::vector<std::u16string>* contentTypes = nullptr;
};

class DocumentTypeObjects : public SourceObjects {
protected:
    explicit DocumentTypeObjects(FakeInstance::Options options = {}) : SourceObjects(std::move(options)) {}

    // Source 1 with exactly these document types.
    void TypesOf(const std::vector<TypeSection>& types)
    {
        // The order matters: the configuration is written first, then loaded, then the collection
        // is fetched, and the request log and change baseline are reset last. Tests therefore see
        // only the requests and changes they cause themselves. May be called again within one test
        // to start afresh.
        Configure([&](VorskConfig::XMLConfig& config) {
            const SectionPtr source = MakeSource(config, u"1", {{u"Name", u"Pages"}, {u"SchemeType", u"files"}});
            const SectionPtr container = EmptyDocumentTypes(source);
            for (const TypeSection& type : types) {
                const SectionPtr section = Ensure(container, type.id, u"DocumentType");
                SetValues(section, type.values);
                for (const auto& [name, texts] : {std::pair{u"Extension", type.extensions},
                                                  std::pair{u"ContentType", type.contentTypes}}) {
                    if (texts == nullptr)
                        continue;
                    const SectionPtr list = Ensure(section, name);
                    // Marks the section as a sequence before its values go in. Numbering starts at
                    // 0, so a list of three texts holds the values 0, 1 and 2, and the next one
                    // added is expected to be named 3.
                    list->IsValueSequence(true);
                    for (std::size_t i = 0; i < texts->size(); ++i)
                        list->CreateValue(ValueListDetail::NumberText(static_cast<std::int32_t>(i)), (*texts)[i]);
                }
            }
        });
        Load();
        IDispatch* collection = nullptr;
        EXPECT_EQ(Source(1)->get_DocumentTypes(&collection), S_OK) << Utf8(TakeErrorInfo().description);
        m_Types = Asked<IDocumentTypes>(collection);
        // Drops what loading and fetching the collection sent, so that RequestCount and Fetches
        // start from zero for the test itself.
        m_Fake.ClearRequests();
        m_Before = ChangeCount();
    }
    // Looks the type up by its ID, not by its position: Type(3) finds the type in section 3 even
    // when it is the only one.
    Vorsk::SmartPtr<IDocumentType> Type(std::int32_t id)
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Types->get_Item(id, &item), S_OK);
        return Held<IDocumentType>(item);
    }
    static Vorsk::SmartPtr<IExtensions> ExtensionsOf(IDocumentType& type)
    {
        IExtensions* list = nullptr;
        EXPECT_EQ(type.get_Extensions(&list), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IExtensions>(list, false);
    }
    static Vorsk::SmartPtr<IContentTypes> ContentTypesOf(IDocumentType& type)
    {
        IContentTypes* list = nullptr;
        EXPECT_EQ(type.get_ContentTypes(&list), S_OK) << Utf8(TakeErrorInfo().description);
        return Vorsk::SmartPtr<IContentTypes>(list, false);
    }
    // Works on both kinds of list, since their Add has the same shape. Returns the count that Add
    // reports, which is the new length of the list and not the name of the value. It starts at -1,
    // so a call that leaves it untouched cannot pass for a real count; callers expecting a refusal
    // ignore it.
    template <class L>
    static std::int32_t Added(L& list, const char16_t* text, HRESULT expected = S_OK)
    {
        std::int32_t count = -1;
        // The streamed part is evaluated only when the assertion fails. After an expected refusal
        // the error information is therefore still there for the test to take and compare.
        EXPECT_EQ(list.Add(Text(text), &count), expected) << Utf8(text) << " " << Utf8(TakeErrorInfo().description);
        return count;
    }
    // Reads through the public interface, where get_Item counts from 1 up to and including the
    // count. Remove on the same lists counts from 0.
    template <class L>
    static std::vector<std::u16string> Texts(L& list)
    {
        std::int32_t count = 0;
        EXPECT_EQ(list.get_Count(&count), S_OK);
        std::vector<std::u16string> texts;
        for (std::int32_t i = 1; i <= count; ++i) {
            VARIANT item;
            VariantInit(&item);
            EXPECT_EQ(list.get_Item(i, &item), S_OK);
            // Anything but a string becomes a question mark, so a wrong variant type shows up as a
            // mismatch and bstrVal is not read from it.
            texts.push_back(item.vt == VT_BSTR ? std::u16string(item.bstrVal, SysStringLen(item.bstrVal)) : u"?");
            VariantClear(&item);
        }
        return texts;
    }
    // The values of a list's section: name and text, in order.
    template <class C>
    static std::vector<std::pair<std::u16string, std::u16string>> SectionValues(IDispatch& list)
    {
        // The cast is unchecked, so C has to be the class that really implements the list. It
        // reaches the section behind the list, letting tests compare what is stored with what the
        // interface reports through Texts.
        const SectionPtr& section = static_cast<C&>(list).Section();
        std::vector<std::u16string> names;
        section->EnumValues(names);
        std::vector<std::pair<std::u16string, std::u16string>> values;
        for (const std::u16string& name : names)
            values.emplace_back(name, section->GetConstValue(name)->WSValue());
        return values;
    }
    // Gives the entries as they arrive at the fake instance, each with a flag; WithoutFlags strips
    // it where a test does not care. Made, by contrast, reads the entries recorded since TypesOf
    // set m_Before.
    std::vector<FlaggedEntry> Applied() { return AppliedChanges(*m_Admin, m_Fake); }
    std::vector<ChangeEntry> Made() const { return Changes(m_Before); }

    Vorsk::SmartPtr<IDocumentTypes> m_Types;
    std::size_t m_Before = 0;
};

// ---- The lists ----

TEST_F(DocumentTypeObjects, AMissingListIsMadeOnceAsASequence)
{
    TypesOf({{u"3", {{u"Name", u"Notes"}}}});
    const auto type = Type(3);
    // Makes sure the section is really absent beforehand; otherwise the getter would load a list
    // instead of making one.
    ASSERT_FALSE(static_cast<COMDocumentType*>(type.Get())->Section()->SectionExists(u"Extension"));
    const auto extensions = ExtensionsOf(*type);
    ASSERT_FALSE(extensions.IsNull());
    // The second call has to return the very same object, so additions through either pointer end
    // up in one list.
    EXPECT_EQ(ExtensionsOf(*type).Get(), extensions.Get());
    EXPECT_EQ(type->get_Extensions(nullptr), E_POINTER);
    const auto contentTypes = ContentTypesOf(*type);
    EXPECT_EQ(ContentTypesOf(*type).Get(), contentTypes.Get());
    // Making a missing list is purely local: nothing has been asked of the instance up to here.
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    EXPECT_EQ(Added(*extensions, u"Note"), 1);
    EXPECT_EQ(Added(*contentTypes, u"text/x-note"), 1);
    const std::u16string own = TYPES + u"3/";
    // Both sections come first because the getters record them, before any text is added. In a
    // list made this way the first value is named 1, whereas a loaded list holding only value 0
    // also goes on with 1.
    const std::vector<FlaggedEntry> expected{
        {{CREATE_SECTION, u"Extension", own, u"", u""}, true},
        {{CREATE_SECTION, u"ContentType", own, u"", u""}, true},
        {{CREATE_VALUE, u"1", own + u"Extension/", u"", u"note"}, false},
        {{CREATE_VALUE, u"1", own + u"ContentType/", u"", u"text/x-note"}, false},
    };
    const auto applied = Applied();
    // Guards the iterator arithmetic below: with fewer than four entries, end() minus four would
    // point before the beginning.
    ASSERT_GE(applied.size(), expected.size());
    EXPECT_EQ(std::vector<FlaggedEntry>(applied.end() - static_cast<std::ptrdiff_t>(expected.size()), applied.end()),
              expected);
}

TEST_F(DocumentTypeObjects, ExtensionsAreLowerCasedCheckedAndUnique)
{
    const std::vector<std::u16string> doc{u"doc"};
    TypesOf({{u"3", {{u"Name", u"Word"}}, &doc}});
    // The type's pointer is a temporary that is gone after this statement, so the list has to stay
    // usable without the test holding its type.
    const auto extensions = ExtensionsOf(*Type(3));
    EXPECT_EQ(Texts(*extensions), (std::vector<std::u16string>{u"doc"}));
    struct Case {
        const char16_t* text;
        HRESULT expected;
        std::u16string description;
    };
    // DOC collides with the stored doc because the comparison uses the lower-cased text, yet the
    // message repeats the name as the caller wrote it. The other three are turned down by the
    // instance's own check, whose text must come through unchanged.
    const std::vector<Case> cases{
        {u"DOC", KYTOADMIN_E_NAME_ALREADY_USED, u"The name DOC is already used by another object."},
        {u"tar.gz.old", KYTOADMIN_E_INVALID_EXTENSION, ExtensionRefusal(u"tar.gz.old")},
        {u"d*c", KYTOADMIN_E_INVALID_EXTENSION, ExtensionRefusal(u"d*c")},
        {u"a/b", KYTOADMIN_E_INVALID_EXTENSION, ExtensionRefusal(u"a/b")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a description left by the previous one cannot satisfy the
        // comparison.
        ClearErrorInfo();
        Added(*extensions, c.text, c.expected);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_EQ(error.description, c.description) << Utf8(c.text);
        EXPECT_EQ(error.guid, IExtensions::uuid);
        EXPECT_EQ(error.source, u"unknown class");
    }
    // The two texts break different rules. If their messages were equal, the table could not show
    // that each refusal carries its own reason.
    EXPECT_NE(ExtensionRefusal(u"tar.gz.old"), ExtensionRefusal(u"d*c"));
    std::int32_t count = 0;
    EXPECT_EQ(extensions->Add(nullptr, &count), E_POINTER);
    EXPECT_EQ(extensions->Add(Text(u""), &count), E_INVALIDARG);
    // The text itself is acceptable here, so the missing count must be noticed before anything is
    // stored; the check for no changes below covers that.
    EXPECT_EQ(extensions->Add(Text(u"docx"), nullptr), E_POINTER);
    EXPECT_TRUE(Made().empty());
    // One point is fine; the stored text is lower-cased.
    EXPECT_EQ(Added(*extensions, u"Tar.GZ"), 2);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(extensions->get_Item(2, &item), S_OK);
    EXPECT_EQ(std::u16string(item.bstrVal, SysStringLen(item.bstrVal)), u"tar.gz");
    VariantClear(&item);
    // A list loaded from the instance names its values on after the
    // highest it found.
    EXPECT_EQ(Made(), (std::vector<ChangeEntry>{{CREATE_VALUE, u"1", TYPES + u"3/Extension/", u"", u"tar.gz"}}));
}

TEST_F(DocumentTypeObjects, ContentTypesAreStoredAsGiven)
{
    TypesOf({{u"3", {{u"Name", u"Pages"}}}});
    const auto contentTypes = ContentTypesOf(*Type(3));
    EXPECT_EQ(Added(*contentTypes, u"text/html"), 1);
    // Differs from the first only in case and is still accepted: content types are compared
    // exactly and kept as written, unlike extensions. Only the identical text is refused
    // afterwards.
    EXPECT_EQ(Added(*contentTypes, u"TEXT/HTML"), 2);
    ClearErrorInfo();
    Added(*contentTypes, u"text/html", KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(TakeErrorInfo().description, u"The name text/html is already used by another object.");
    std::int32_t count = 0;
    EXPECT_EQ(contentTypes->Add(nullptr, &count), E_POINTER);
    EXPECT_EQ(contentTypes->Add(Text(u""), &count), E_INVALIDARG);
    EXPECT_EQ(Texts(*contentTypes), (std::vector<std::u16string>{u"text/html", u"TEXT/HTML"}));
}

TEST_F(DocumentTypeObjects, ValueNamesKeepGrowing)
{
    TypesOf({{u"3", {{u"Name", u"Notes"}}}});
    const auto extensions = ExtensionsOf(*Type(3));
    EXPECT_EQ(Added(*extensions, u"one"), 1);
    EXPECT_EQ(Added(*extensions, u"two"), 2);
    // Position 0 is the first item, "one", stored under the value name 1.
    ASSERT_EQ(extensions->Remove(0), S_OK);
    // The count is back at 2, but the new value is named 3: names go on after the highest one
    // given out, so neither the freed 1 nor the count is used for it.
    EXPECT_EQ(Added(*extensions, u"three"), 2);
    EXPECT_EQ(Texts(*extensions), (std::vector<std::u16string>{u"two", u"three"}));
    EXPECT_EQ(SectionValues<COMExtensions>(*extensions),
              (std::vector<std::pair<std::u16string, std::u16string>>{{u"2", u"two"}, {u"3", u"three"}}));
    VARIANT item;
    VariantInit(&item);
    // With two items, get_Item accepts 1 and 2, so 0 and 3 are just outside. Remove accepts 0 and
    // 1, so 2 and -1 are outside. The refused calls must leave no entry in the list below.
    EXPECT_EQ(extensions->get_Item(0, &item), E_FAIL);
    EXPECT_EQ(extensions->get_Item(3, &item), E_FAIL);
    EXPECT_EQ(extensions->Remove(2), E_INVALIDARG);
    EXPECT_EQ(extensions->Remove(-1), E_INVALIDARG);
    const std::u16string list = TYPES + u"3/Extension/";
    EXPECT_EQ(Made(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"Extension", TYPES + u"3/", u"", u""},
                                                {CREATE_VALUE, u"1", list, u"", u"one"},
                                                {CREATE_VALUE, u"2", list, u"", u"two"},
                                                {REMOVE_VALUE, u"1", list, u"", u""},
                                                {CREATE_VALUE, u"3", list, u"", u"three"}}));
}

TEST_F(DocumentTypeObjects, RemoveAllTakesEveryValue)
{
    const std::vector<std::u16string> three{u"htm", u"html", u"xhtml"};
    TypesOf({{u"3", {{u"Name", u"HTML"}}, &three}});
    const auto extensions = ExtensionsOf(*Type(3));
    ASSERT_EQ(extensions->RemoveAll(), S_OK);
    EXPECT_TRUE(Texts(*extensions).empty());
    EXPECT_TRUE(SectionValues<COMExtensions>(*extensions).empty());
    const std::u16string list = TYPES + u"3/Extension/";
    // One entry for each value, in order of their names; the section itself stays and no
    // REMOVE_SECTION is recorded.
    EXPECT_EQ(WithoutFlags(Applied()), (std::vector<ChangeEntry>{{REMOVE_VALUE, u"0", list, u"", u""},
                                                                 {REMOVE_VALUE, u"1", list, u"", u""},
                                                                 {REMOVE_VALUE, u"2", list, u"", u""}}));
    // An already empty list is no error.
    ASSERT_EQ(extensions->RemoveAll(), S_OK);
}

// Whatever the position, the item and the value holding its text go
// together, named in one entry.
TEST_F(DocumentTypeObjects, ContentTypesRemoveOnePositionFromListAndSection)
{
    const std::vector<std::u16string> texts{u"text/plain", u"text/csv", u"text/tab-separated-values"};
    struct Case {
        std::int32_t position;
        std::u16string removedName;
        std::vector<std::u16string> left;
    };
    const std::vector<Case> cases{
        {0, u"0", {u"text/csv", u"text/tab-separated-values"}},
        {1, u"1", {u"text/plain", u"text/tab-separated-values"}},
        {2, u"2", {u"text/plain", u"text/csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Rebuilds source 1 on each turn and moves the baseline, so every case starts with all
        // three texts and sees only its own change.
        TypesOf({{u"3", {{u"Name", u"Tables"}}, nullptr, &texts}});
        const auto contentTypes = ContentTypesOf(*Type(3));
        ASSERT_EQ(contentTypes->Remove(c.position), S_OK);
        EXPECT_EQ(Texts(*contentTypes), c.left);
        std::vector<std::u16string> inSection;
        for (const auto& [name, text] : SectionValues<COMContentTypes>(*contentTypes))
            inSection.push_back(text);
        EXPECT_EQ(inSection, c.left);
        EXPECT_EQ(Made(),
                  (std::vector<ChangeEntry>{{REMOVE_VALUE, c.removedName, TYPES + u"3/ContentType/", u"", u""}}));
        // Two items are left whichever was removed, so position 2 is now past the end.
        EXPECT_EQ(contentTypes->Remove(2), E_INVALIDARG);
    }
}

TEST_F(DocumentTypeObjects, AListThatCannotBeLoadedIsNotKept)
{
    const std::vector<std::u16string> doc{u"doc"};
    TypesOf({{u"3", {{u"Name", u"Word"}}, &doc}});
    const auto type = Type(3);
    // Queued after the type was fetched, so the one failing answer meets the load of the list.
    m_Fake.AnswerOnce(InstanceMessages::RetrieveConfigSection, FakeInstance::Error(u"Not now."));
    ClearErrorInfo();
    IExtensions* list = reinterpret_cast<IExtensions*>(1);
    EXPECT_EQ(type->get_Extensions(&list), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Not now.");
    // Asking again has to load again. Had the failed list been kept, this would return it or the
    // old error, and not the text.
    const auto loaded = ExtensionsOf(*type);
    EXPECT_EQ(Texts(*loaded), (std::vector<std::u16string>{u"doc"}));
    // One fetch that failed and one that succeeded.
    EXPECT_EQ(Fetches(m_Fake).size(), 2u);
}

TEST_F(DocumentTypeObjects, EnumerationGivesCopiesOfTheTexts)
{
    const std::vector<std::u16string> three{u"a", u"b", u"c"};
    TypesOf({{u"3", {{u"Name", u"Letters"}}, &three}});
    const auto extensions = ExtensionsOf(*Type(3));
    IUnknown* unknown = nullptr;
    ASSERT_EQ(extensions->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* enumerator = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)), S_OK);
    unknown->Release();
    // Emptied after the enumerator was made but before its first Next. All three texts must still
    // come out, in order, so the enumerator cannot be reading the live list.
    ASSERT_EQ(extensions->RemoveAll(), S_OK);
    std::vector<std::u16string> seen;
    VARIANT item;
    VariantInit(&item);
    std::uint32_t fetched = 0;
    while (enumerator->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        seen.emplace_back(item.bstrVal, SysStringLen(item.bstrVal));
        // Each fetched string belongs to the caller and is freed before the variant is reused.
        VariantClear(&item);
    }
    enumerator->Release();
    EXPECT_EQ(seen, three);
}

// ---- The type's own values ----

TEST_F(DocumentTypeObjects, TheTypesValuesAndItsCustomConverter)
{
    TypesOf({{u"3", {{u"Name", u"Scripts"}}}});
    const auto type = Type(3);
    BSTR text = nullptr;
    // The section holds only a name, so this and the next two reads give defaults: retrieve,
    // detect and -1.
    ASSERT_EQ(type->get_Action(&text), S_OK);
    EXPECT_EQ(Take(text), u"retrieve");
    ASSERT_EQ(type->get_BindToConverter(&text), S_OK);
    EXPECT_EQ(Take(text), u"detect");
    std::int32_t converter = 0;
    ASSERT_EQ(type->get_CustomConverter(&converter), S_OK);
    EXPECT_EQ(converter, -1);
    EXPECT_EQ(type->get_CustomConverter(nullptr), E_POINTER);
    ASSERT_EQ(type->put_BindToConverter(Text(u"custom")), S_OK);
    ASSERT_EQ(type->put_CustomConverter(2), S_OK);
    // The same value a second time must not record a second change.
    ASSERT_EQ(type->put_CustomConverter(2), S_OK);
    ASSERT_EQ(type->get_CustomConverter(&converter), S_OK);
    EXPECT_EQ(converter, 2);
    ASSERT_EQ(type->put_ActionOnError(Text(u"ignore")), S_OK);
    // This is the value the type already reports by default, so it leaves no entry either.
    ASSERT_EQ(type->put_Action(Text(u"retrieve")), S_OK);
    // By name: the values whose property did not run.
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(type->GetAdvancedProperty(Text(u"MapToExtension"), &value), S_OK);
    EXPECT_EQ(TakeTyped(value).text, u"");
    TextVariant yes(u"true");
    ASSERT_EQ(type->SetAdvancedProperty(Text(u"Protected"), yes.Get()), S_OK);
    ClearErrorInfo();
    // The property of this name has been used above, which closes the access by name;
    // MapToExtension and Protected had not been touched.
    EXPECT_EQ(type->GetAdvancedProperty(Text(u"CustomConverter"), &value), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Use the property CustomConverter on the object instead.");
    // The default stays reference although the value was set to ignore before.
    ASSERT_EQ(type->GetPropertyDefault(Text(u"ActionOnError"), &value), S_OK);
    EXPECT_EQ(TakeTyped(value).text, u"reference");
    const std::u16string own = TYPES + u"3/";
    // Six settings, four entries: the repeated CustomConverter and the unchanged Action are
    // missing.
    EXPECT_EQ(WithoutFlags(Applied()), (std::vector<ChangeEntry>{{SET_VALUE, u"BindToConverter", own, u"", u"custom"},
                                                                 {SET_VALUE, u"CustomConverter", own, u"", u"2"},
                                                                 {SET_VALUE, u"ActionOnError", own, u"", u"ignore"},
                                                                 {SET_VALUE, u"Protected", own, u"", u"true"}}));
}

// ---- Additions of types ----

TEST_F(DocumentTypeObjects, AdditionsTakeTheNextIDAndRefuseUsedNames)
{
    TypesOf({{u"3", {{u"Name", u"Word"}}}, {u"7", {{u"Name", u"Excel"}}}});
    IDocumentType* type = reinterpret_cast<IDocumentType*>(1);
    EXPECT_EQ(m_Types->Add(Text(u""), &type), KYTOADMIN_E_MISSING_NAME);
    EXPECT_EQ(m_Types->Add(nullptr, &type), E_POINTER);
    EXPECT_EQ(m_Types->Add(Text(u"X"), nullptr), E_POINTER);
    ClearErrorInfo();
    // Type names are compared without regard to case, so WORD collides with Word. The refusal is
    // decided locally, without a request or a change.
    EXPECT_EQ(m_Types->Add(Text(u"WORD"), &type), KYTOADMIN_E_NAME_ALREADY_USED);
    EXPECT_EQ(TakeErrorInfo().description, u"The name WORD is already used by another object.");
    EXPECT_TRUE(Made().empty());
    EXPECT_EQ(m_Fake.RequestCount(), 0u);
    ASSERT_EQ(m_Types->Add(Text(u"Licences"), &type), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<IDocumentType> added(type, false);
    std::int32_t id = -1;
    ASSERT_EQ(added->get_ID(&id), S_OK);
    // One above the highest ID in use, 7; the gap from 4 to 6 is not filled.
    EXPECT_EQ(id, 8);
    BSTR text = nullptr;
    ASSERT_EQ(added->get_Name(&text), S_OK);
    EXPECT_EQ(Take(text), u"Licences");
    // The section has to be created before the name can be set beneath it.
    EXPECT_EQ(Made(), (std::vector<ChangeEntry>{{CREATE_SECTION, u"8", TYPES, u"DocumentType", u""},
                                                {SET_VALUE, u"Name", TYPES + u"8/", u"", u"Licences"}}));
}

// A name the definitions' rule refuses: the type is taken out again.
class StrictDocumentTypes : public DocumentTypeObjects {
protected:
    // Swaps the plain string rule for Name with an expression allowing only letters and spaces.
    // The first text has to match the definitions exactly, line break and indentation included.
    StrictDocumentTypes()
        : DocumentTypeObjects(Options(ProgramDefinitions(
              {{"<DocumentType Sequence=\"true\" changetype=\"recrawl\">\n                  <Name default=\"\" "
                "type=\"string\"/>",
                "<DocumentType Sequence=\"true\" changetype=\"recrawl\">\n                  <Name default=\"\" "
                "type=\"custom\" expression=\"[A-Za-z ]*\"/>"}})))
    {
    }
    // Static because the constructor calls it to build the argument for its base class, before any
    // part of the object exists.
    static FakeInstance::Options Options(const std::string& definitions)
    {
        FakeInstance::Options options;
        options.definitions = definitions;
        return options;
    }
};

TEST_F(StrictDocumentTypes, ARefusedNameTakesTheTypeOut)
{
    TypesOf({{u"3", {{u"Name", u"Word"}}}});
    ClearErrorInfo();
    // Starts as a non-null marker, so the null expected below proves that Add resets the pointer
    // when it fails.
    IDocumentType* type = reinterpret_cast<IDocumentType*>(1);
    // The digit breaks the rule, while Word from the setup satisfies it. The name is refused only
    // once section 4 has been created, hence the need to undo.
    EXPECT_EQ(m_Types->Add(Text(u"Licences 2"), &type), E_INVALIDARG);
    EXPECT_EQ(type, nullptr);
    EXPECT_FALSE(TakeErrorInfo().description.empty());
    std::int32_t count = -1;
    ASSERT_EQ(m_Types->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    // The undo is recorded as a removal after the creation, rather than by dropping the first
    // entry. No SET_VALUE appears, since the name was never stored.
    EXPECT_EQ(WithoutFlags(Applied()), (std::vector<ChangeEntry>{{CREATE_SECTION, u"4", TYPES, u"DocumentType", u""},
                                                                 {REMOVE_SECTION, u"4", TYPES, u"DocumentType", u""}}));
}

} // namespace
} // namespace KytoAdmin::Testing
