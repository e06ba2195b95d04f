// Adding sources, starting addresses and URI-to-file mappings against the
// fake instance: IDs, the entries of a complete source in their order,
// the pieces of a starting-address text and their patterns, addresses
// stored by the source's kind, and every failure taken out again.

#include "AdminSourcesTestSupport.h"

#include "COMStartingAddresses.h"
#include "COMURIToFileMappings.h"

#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <InstanceHelper/SourceControlRecords.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Tolvan::Testing::FakeReply;

// The collection's "Sources" without any source, then `ids` as sources
// named "S<id>".
void SourcesOf(VorskConfig::XMLConfig& config, const std::vector<std::u16string>& ids)
{
    const SectionPtr index = Ensure(config.GetSection(u"/Kyto/PhysicalIndexes"), u"2", u"PhysicalIndex");
    const SectionPtr collection = Ensure(Ensure(index, u"Collections"), u"5", u"Collection");
    const SectionPtr sources = Ensure(collection, u"Sources");
    std::vector<std::u16string> present;
    sources->EnumSections(present);
    for (const std::u16string& id : present)
        sources->RemoveSection(id);
    for (const std::u16string& id : ids)
        MakeSource(config, id, {{u"Name", u"S" + id}, {u"SchemeType", u"web"}});
}

// The instance's judgement of every file or mail-store address: valid,
// written back as given, a folder unless it names "file.html".
void JudgeAsGiven(FakeInstance& fake)
{
    fake.Answer(InstanceMessages::ValidateURI, [](FakeReply& reply) {
        const auto& request = reply.Request().Record<Tolvan::RequestValidateURI>();
        Tolvan::ResultValidateURI result;
        result.IsValid(request.URI().find(u"missing") == std::u16string::npos);
        result.IsFile(request.URI().find(u"file.html") != std::u16string::npos);
        result.OriginalURI(request.URI());
        reply.Send(result);
    });
}

class SourceAdditions : public SourceObjects {
protected:
    explicit SourceAdditions(FakeInstance::Options options = {}) : SourceObjects(std::move(options)) {}

    Vorsk::SmartPtr<ISource> Added(const char16_t* name, const char16_t* addresses, const char16_t* scheme,
                                   HRESULT expected = S_OK)
    {
        ISource* source = reinterpret_cast<ISource*>(1);
        const HRESULT added = m_Sources->Add(Text(name), Text(addresses), Text(scheme), &source);
        EXPECT_EQ(added, expected) << Utf8(TakeErrorInfo().description);
        if (FAILED(added)) {
            EXPECT_EQ(source, nullptr);
            return {};
        }
        return Vorsk::SmartPtr<ISource>(source, false);
    }
    static std::int32_t IDOf(ISource& source)
    {
        std::int32_t id = -1;
        EXPECT_EQ(source.get_ID(&id), S_OK);
        return id;
    }
    template <class I>
    static Vorsk::SmartPtr<I> ChildOf(ISource& source, HRESULT (ISource::*getter)(IDispatch**))
    {
        IDispatch* child = nullptr;
        EXPECT_EQ((source.*getter)(&child), S_OK);
        const Vorsk::SmartPtr<IDispatch> held(child, false);
        I* face = nullptr;
        if (!held.IsNull())
            held->QueryInterface(I::uuid, reinterpret_cast<void**>(&face));
        return Vorsk::SmartPtr<I>(face, false);
    }
    static std::vector<std::u16string> Addresses(ISource& source)
    {
        const auto addresses = ChildOf<IStartingAddresses>(source, &ISource::get_StartingAddresses);
        std::vector<std::u16string> texts;
        for (const auto& [id, key] : static_cast<COMStartingAddresses*>(addresses.Get())->IDs()) {
            VARIANT item;
            VariantInit(&item);
            EXPECT_EQ(addresses->get_Item(id, &item), S_OK);
            BSTR text = nullptr;
            EXPECT_EQ(Held<IStartingAddress>(item)->get_Address(&text), S_OK);
            texts.push_back(Take(text));
        }
        return texts;
    }
    static std::vector<std::u16string> Patterns(ISource& source)
    {
        const auto patterns = ChildOf<IAddressPatterns>(source, &ISource::get_AddressPatterns);
        std::vector<std::u16string> texts;
        std::int32_t count = 0;
        EXPECT_EQ(patterns->get_Count(&count), S_OK);
        for (std::int32_t id = 0; id < count; ++id) {
            VARIANT item;
            VariantInit(&item);
            EXPECT_EQ(patterns->get_Item(id, &item), S_OK);
            BSTR text = nullptr;
            EXPECT_EQ(Held<IAddressPattern>(item)->get_Expression(&text), S_OK);
            texts.push_back(Take(text));
        }
        return texts;
    }
};

TEST_F(SourceAdditions, NewSourcesTakeTheNextID)
{
    Configure([](VorskConfig::XMLConfig& config) { SourcesOf(config, {u"0", u"1", u"4"}); });
    Load();
    const auto fifth = Added(u"Fifth", u"host", u"web");
    ASSERT_FALSE(fifth.IsNull());
    EXPECT_EQ(IDOf(*fifth), 5);
    ASSERT_EQ(m_Sources->Remove(5), S_OK);
    const auto again = Added(u"Again", u"host", u"web");
    ASSERT_FALSE(again.IsNull());
    EXPECT_EQ(IDOf(*again), 5);
}

TEST_F(SourceAdditions, AFileSourceRecordsItsPartsInOrder)
{
    Configure([](VorskConfig::XMLConfig& config) { SourcesOf(config, {}); });
    Load();
    JudgeAsGiven(m_Fake);
    const auto source = Added(u"Docs", u"/srv/docs", u"files");
    ASSERT_FALSE(source.IsNull());
    EXPECT_EQ(IDOf(*source), 0);
    const std::u16string own = SOURCES + u"0/";
    const std::vector<ChangeEntry> expected{
        {CREATE_SECTION, u"0", SOURCES, u"Source", u""},
        {SET_VALUE, u"Name", own, u"", u"Docs"},
        {CREATE_SECTION, u"Fields", own, u"", u""},
        {CREATE_SECTION, u"DocumentTypes", own, u"", u""},
        {CREATE_SECTION, u"AddressPatterns", own, u"", u""},
        {CREATE_SECTION, u"StartingAddresses", own, u"", u""},
        {CREATE_SECTION, u"0", own + u"StartingAddresses/", u"StartingAddress", u""},
        {SET_VALUE, u"Address", own + u"StartingAddresses/0/", u"", u"file:///srv/docs/"},
        {CREATE_SECTION, u"0", own + u"AddressPatterns/", u"AddressPattern", u""},
        {SET_VALUE, u"Expression", own + u"AddressPatterns/0/", u"", u"file:///srv/docs/*"},
    };
    EXPECT_EQ(Changes(), expected);
    // A scheme other than the default's is recorded after the name.
    const std::size_t before = ChangeCount();
    const auto site = Added(u"Site", u"host", u"web");
    ASSERT_FALSE(site.IsNull());
    const auto entries = Changes(before);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[2], (ChangeEntry{SET_VALUE, u"SchemeType", SOURCES + u"1/", u"", u"web"}));
    EXPECT_EQ(Addresses(*site), (std::vector<std::u16string>{u"http://host/"}));
    EXPECT_EQ(Patterns(*site), (std::vector<std::u16string>{u"http://host/*"}));
}

TEST_F(SourceAdditions, OneAddressPerLineAndOnePatternPerText)
{
    Configure([](VorskConfig::XMLConfig& config) { SourcesOf(config, {}); });
    Load();
    const auto lines = Added(u"Lines", u"a.org\n\n  b.org  \n", u"web");
    ASSERT_FALSE(lines.IsNull());
    EXPECT_EQ(Addresses(*lines), (std::vector<std::u16string>{u"http://a.org/", u"http://b.org/"}));
    EXPECT_EQ(Patterns(*lines), (std::vector<std::u16string>{u"http://a.org/*", u"http://b.org/*"}));
    const auto blank = Added(u"Blank", u" \n\t\n", u"web");
    ASSERT_FALSE(blank.IsNull());
    EXPECT_TRUE(Addresses(*blank).empty());
    EXPECT_TRUE(Patterns(*blank).empty());
    // Two pages of one folder: one pattern. Letters of another case: two.
    const auto pages = Added(u"Pages", u"h.org/a/x.html\nh.org/a/y.html\nH.ORG/A/z.html", u"web");
    ASSERT_FALSE(pages.IsNull());
    EXPECT_EQ(Addresses(*pages).size(), 3u);
    EXPECT_EQ(Patterns(*pages).size(), 2u);
}

TEST_F(SourceAdditions, RefusalsAndTheirUndoing)
{
    Configure([](VorskConfig::XMLConfig& config) { SourcesOf(config, {u"0"}); });
    Load();
    JudgeAsGiven(m_Fake);
    struct RefusalCase {
        const char* name;
        const char16_t* source;
        const char16_t* addresses;
        const char16_t* scheme;
        HRESULT code;
        std::u16string description;
        bool recorded;
    };
    const std::vector<RefusalCase> cases{
        {"no addresses", u"N", nullptr, u"web", E_POINTER, u"", false},
        {"no scheme", u"N", u"host", nullptr, E_POINTER, u"", false},
        {"no name", nullptr, u"host", u"web", KYTOADMIN_E_MISSING_NAME, u"", false},
        {"an empty name", u"", u"host", u"web", KYTOADMIN_E_MISSING_NAME, u"", false},
        {"empty addresses", u"N", u"", u"web", KYTOADMIN_E_INVALID_STARTING_ADDRESS, u"", false},
        {"an empty scheme", u"N", u"host", u"", KYTOADMIN_E_INVALID_SOURCE, u"", false},
        {"a used name", u"s0", u"host", u"web", KYTOADMIN_E_NAME_ALREADY_USED,
         u"The name s0 is already used by another object.", false},
        {"a refused second address", u"N", u"/srv/here\n  /srv/missing \n/srv/other", u"files",
         KYTOADMIN_E_INVALID_STARTING_ADDRESS, u"The starting address /srv/missing is invalid.", true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = ChangeCount();
        ClearErrorInfo();
        Added(c.source, c.addresses, c.scheme, c.code);
        const ErrorRecord error = TakeErrorInfo();
        EXPECT_EQ(error.description, c.description);
        const auto entries = Changes(before);
        if (!c.recorded) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.front(), (ChangeEntry{CREATE_SECTION, u"1", SOURCES, u"Source", u""}));
            EXPECT_EQ(entries.back(), (ChangeEntry{REMOVE_SECTION, u"1", SOURCES, u"Source", u""}));
        }
        std::int32_t count = -1;
        EXPECT_EQ(m_Sources->get_Count(&count), S_OK);
        EXPECT_EQ(count, 1);
        EXPECT_FALSE(m_Sources->Section()->SectionExists(u"1"));
    }
}

// The fake's definitions with a scheme type of at most 8 characters.
std::string SchemeDefinitions(const Vorsk::Testing::ScratchDirectory& folder)
{
    std::string text = Vorsk::Testing::ReadFile(FakeInstance::DefaultDefinitions());
    const std::string from = R"(<SchemeType default="files" type="string" changetype="recrawl"/>)";
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        text.replace(at, from.size(), R"(<SchemeType default="files" type="string" maxLength="8" changetype="recrawl"/>)");
    return folder.Create("Definitions.xml", text);
}

class SchemeRule : public SourceAdditions {
protected:
    SchemeRule() : SourceAdditions(Options()) {}

    static FakeInstance::Options Options()
    {
        static const Vorsk::Testing::ScratchDirectory folder;
        static const std::string definitions = SchemeDefinitions(folder);
        FakeInstance::Options options;
        options.name = "SchemeRule";
        options.definitions = definitions;
        return options;
    }
};

// A scheme that its rule refuses: 0x8004020E with the rule's own text,
// the pending changes ending with the new source's removal.
TEST_F(SchemeRule, ARefusedSchemeEndsWithTheRemoval)
{
    Configure([](VorskConfig::XMLConfig& config) { SourcesOf(config, {}); });
    Load();
    ClearErrorInfo();
    Added(u"N", u"host", u"averylongscheme", KYTOADMIN_E_INVALID_SOURCE);
    const ErrorRecord error = TakeErrorInfo();
    EXPECT_TRUE(error.present);
    EXPECT_NE(error.description, u"");
    const auto entries = Changes();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.front(), (ChangeEntry{CREATE_SECTION, u"0", SOURCES, u"Source", u""}));
    EXPECT_EQ(entries.back(), (ChangeEntry{REMOVE_SECTION, u"0", SOURCES, u"Source", u""}));
    std::int32_t count = -1;
    EXPECT_EQ(m_Sources->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// ---- Starting addresses and mappings of a source ----

class AddressObjects : public SourceAdditions {
protected:
    void SetUp() override
    {
        SourceAdditions::SetUp();
        Configure([](VorskConfig::XMLConfig& config) {
            SourcesOf(config, {});
            MakeSource(config, u"1", {{u"Name", u"Site"}, {u"SchemeType", u"web"}});
            MakeSource(config, u"2", {{u"Name", u"Share"}, {u"SchemeType", u"files"}});
        });
        Load();
        JudgeAsGiven(m_Fake);
    }
    Vorsk::SmartPtr<IStartingAddresses> AddressesOf(std::int32_t source)
    {
        return ChildOf<IStartingAddresses>(*Source(source), &ISource::get_StartingAddresses);
    }
};

TEST_F(AddressObjects, AddressesAreStoredByTheSourcesKind)
{
    struct AddressCase {
        const char* name;
        std::int32_t source;
        const char16_t* given;
        const char16_t* stored; // null: refused
    };
    const std::vector<AddressCase> cases{
        {"a web host", 1, u"host", u"http://host/"},
        {"a web folder", 1, u"a/b", u"http://a/b/"},
        {"a web page", 1, u"http://h/x.html", u"http://h/x.html"},
        {"a web query", 1, u"http://h/q?x=1", u"http://h/q?x=1"},
        {"a web address with a blank", 1, u"http://h/a b/", u"http://h/a%20b/"},
        {"a file address on a web source", 1, u"file:///srv/", nullptr},
        {"a web address on a file source", 2, u"http://h/", nullptr},
        {"a file folder", 2, u"/srv/docs", u"file:///srv/docs/"},
        {"a file", 2, u"/srv/docs/file.html/", u"file:///srv/docs/file.html"},
        {"a missing path", 2, u"/srv/missing", nullptr},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto addresses = AddressesOf(c.source);
        const std::size_t before = ChangeCount();
        IStartingAddress* added = reinterpret_cast<IStartingAddress*>(1);
        ClearErrorInfo();
        const HRESULT result = addresses->Add(Text(c.given), &added);
        if (c.stored == nullptr) {
            EXPECT_EQ(result, KYTOADMIN_E_INVALID_STARTING_ADDRESS);
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(TakeErrorInfo().description, std::u16string(u"The starting address ") + c.given + u" is invalid.");
            const auto entries = Changes(before);
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries[0].action, CREATE_SECTION);
            EXPECT_EQ(entries[1].action, REMOVE_SECTION);
            EXPECT_EQ(entries[0].name, entries[1].name);
            continue;
        }
        ASSERT_EQ(result, S_OK) << Utf8(TakeErrorInfo().description);
        const Vorsk::SmartPtr<IStartingAddress> address(added, false);
        const SectionPtr section = static_cast<COMStartingAddress*>(address.Get())->Section();
        EXPECT_EQ(section->GetConstValue(u"Address")->WSValue(), c.stored);
        const auto entries = Changes(before);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1], (ChangeEntry{SET_VALUE, u"Address", section->Path() + section->UniqueID() + u"/", u"", c.stored}));
        // The same text again records nothing.
        EXPECT_EQ(address->put_Address(Text(c.given)), S_OK);
        EXPECT_EQ(ChangeCount(), before + 2);
    }
}

TEST_F(AddressObjects, TheAddressPropertiesThemselves)
{
    const auto addresses = AddressesOf(1);
    IStartingAddress* added = nullptr;
    ASSERT_EQ(addresses->Add(Text(u"http://h/a b/"), &added), S_OK);
    const Vorsk::SmartPtr<IStartingAddress> address(added, false);
    BSTR text = nullptr;
    ASSERT_EQ(address->get_Address(&text), S_OK);
    EXPECT_EQ(Take(text), u"http://h/a b/");
    // The setter refuses what is no address of the kind: message 2, E_FAIL.
    for (const char16_t* refused : {u"file:///srv/", u"http://"}) {
        SCOPED_TRACE(Utf8(refused));
        ClearErrorInfo();
        EXPECT_EQ(address->put_Address(Text(refused)), E_FAIL);
        EXPECT_EQ(TakeErrorInfo().description, std::u16string(u"The starting address ") + refused + u" is invalid.");
    }
    EXPECT_EQ(address->put_Address(nullptr), E_POINTER);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(address->GetDefaultAdvancedProperty(Text(u"Address"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    VariantClear(&value);
    // A broken pipe while the instance judges a file address.
    const auto share = AddressesOf(2);
    IStartingAddress* file = nullptr;
    ASSERT_EQ(share->Add(Text(u"/srv/one"), &file), S_OK);
    const Vorsk::SmartPtr<IStartingAddress> folder(file, false);
    m_Fake.BreakOn(InstanceMessages::ValidateURI);
    ClearErrorInfo();
    EXPECT_EQ(folder->put_Address(Text(u"/srv/two")), KYTOADMIN_E_PIPE_FAILED);
    EXPECT_EQ(TakeErrorInfo().guid, IStartingAddress::uuid);
}

TEST_F(AddressObjects, AnInvalidatedSourcesAddresses)
{
    const auto addresses = AddressesOf(1);
    IStartingAddress* added = nullptr;
    ASSERT_EQ(addresses->Add(Text(u"host"), &added), S_OK);
    const Vorsk::SmartPtr<IStartingAddress> address(added, false);
    m_Sources->Invalidate();
    std::int32_t count = -1;
    EXPECT_EQ(addresses->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    BSTR text = nullptr;
    ClearErrorInfo();
    EXPECT_EQ(address->get_Address(&text), KYTOADMIN_E_OBJECT_INVALID);
    EXPECT_EQ(TakeErrorInfo().description, u"The object is invalid.");
    EXPECT_EQ(address->put_Address(Text(u"other")), KYTOADMIN_E_OBJECT_INVALID);
    IStartingAddress* more = nullptr;
    EXPECT_EQ(addresses->Add(Text(u"other"), &more), KYTOADMIN_E_OBJECT_INVALID);
}

TEST_F(AddressObjects, MappingsTakeAnyURIPathTheParserTakes)
{
    const auto mappings = ChildOf<IURIToFileMappings>(*Source(1), &ISource::get_URIToFileMappings);
    const std::size_t before = ChangeCount();
    IURIToFileMapping* added = reinterpret_cast<IURIToFileMapping*>(1);
    ClearErrorInfo();
    EXPECT_EQ(mappings->Add(Text(u"http://host:80x/docs"), &added), KYTOADMIN_E_INVALID_URI_TO_FILE_MAPPING);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(TakeErrorInfo().description, u"The URI-to-file mapping http://host:80x/docs is invalid.");
    auto entries = Changes(before);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (ChangeEntry{CREATE_SECTION, u"0", SOURCES + u"1/URIToFileMappings/", u"URIToFileMapping", u""}));
    EXPECT_EQ(entries[1], (ChangeEntry{REMOVE_SECTION, u"0", SOURCES + u"1/URIToFileMappings/", u"URIToFileMapping", u""}));
    std::int32_t count = -1;
    EXPECT_EQ(mappings->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(mappings->Add(Text(u"http://host/My%20Docs/"), &added), S_OK);
    const Vorsk::SmartPtr<IURIToFileMapping> mapping(added, false);
    BSTR text = nullptr;
    // Stored as given, read with its escapes decoded; the file path is the
    // defaults'.
    ASSERT_EQ(mapping->get_URIPath(&text), S_OK);
    EXPECT_EQ(Take(text), u"http://host/My Docs/");
    EXPECT_EQ(static_cast<COMURIToFileMapping*>(mapping.Get())->Section()->GetConstValue(u"URIPath")->WSValue(),
              u"http://host/My%20Docs/");
    ASSERT_EQ(mapping->get_FilePath(&text), S_OK);
    EXPECT_EQ(Take(text), u"");
    const std::size_t stored = ChangeCount();
    EXPECT_EQ(mapping->put_FilePath(Text(u"any text: \\\\server\\share")), S_OK);
    EXPECT_EQ(mapping->put_FilePath(Text(u"any text: \\\\server\\share")), S_OK);
    EXPECT_EQ(ChangeCount(), stored + 1);
    ClearErrorInfo();
    EXPECT_EQ(mapping->put_URIPath(Text(u"http://-bad/")), KYTOADMIN_E_INVALID_ADDRESS);
    EXPECT_EQ(TakeErrorInfo().description, u"http://-bad/ is an invalid address.");
    EXPECT_EQ(ChangeCount(), stored + 1);
    std::int32_t id = -1;
    EXPECT_EQ(mapping->get_ID(&id), S_OK);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(mappings->get_ItemByName(Text(u"0"), &item), S_OK);
    EXPECT_EQ(item.pdispVal, static_cast<IDispatch*>(mapping.Get()));
    VariantClear(&item);
}

} // namespace
} // namespace KytoAdmin::Testing
