// Web documents: creation, the URI setter's key URI, the decision of the
// source's file-type rules, the scope test, and the URI functions.

#include <Crawlers/ISInfo.h>
#include <Crawlers/WebContentType.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <Crawlers/WebDocument.h>
#include <Crawlers/WebURIFunctions.h>

#include "WebTestSource.h"

#include <Tolvan/AddressPattern.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <VorskBase/VorskBinaryStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// Builds the source that the kind, content type and scope tests share. The callback fills in the
// base source: a table with a different action per extension, so a result shows which rule was
// hit, and one allowing and one denying address pattern. The case tables below rely on these
// entries, so a change here changes what they expect.
ISInfoPtr MakeDocumentInfo(bool caseSensitive, const WebSourceSettings& settings = {})
{
    using Testing::TestExtensionRule;
    return Testing::MakeWebSourceInfo(settings, Testing::WebTestSource(SourceKey(1, 4, 9), caseSensitive),
                                      [](InformationSource& base) {
                                          Vorsk::SmartPtr<ExtensionMapping> mapping(new ExtensionMapping());
                                          mapping->AddExtension(u".html", TestExtensionRule(ExtensionSettings::Retrieve));
                                          mapping->AddExtension(u".zip", TestExtensionRule(ExtensionSettings::Reference));
                                          mapping->AddExtension(u".exe", TestExtensionRule(ExtensionSettings::Ignore));
                                          mapping->AddExtension(u".bin", TestExtensionRule(ExtensionSettings::NoAction));
                                          // The second argument leaves the decision to the content
                                          // type. An .asp URI without one is retrieved, but no
                                          // settings are copied to the document yet.
                                          mapping->AddExtension(u".asp",
                                                                TestExtensionRule(ExtensionSettings::Retrieve, true));
                                          // The action differs from the default's Ignore, so a
                                          // content type that finds this entry can be told from
                                          // one that falls through to the default.
                                          mapping->AddContentType("text/plain",
                                                                  TestExtensionRule(ExtensionSettings::Reference));
                                          // Used for URIs that yield no extension, such as one
                                          // ending in "/dir/".
                                          mapping->EmptyExtensionSettings(TestExtensionRule(ExtensionSettings::Retrieve));
                                          // For extensions the table lacks, such as .xyz. The flag
                                          // makes the content type decide first; Ignore applies
                                          // once a type is known that has no entry, such as
                                          // image/png.
                                          mapping->DefaultExtensionSettings(
                                              TestExtensionRule(ExtensionSettings::Ignore, true));
                                          base.SetExtensionMapping(mapping);
                                          base.AddAddressPattern(u"http://www.example.com/*", WILDCARD_PATTERN, true);
                                          base.AddAddressPattern(u"*/private/*", WILDCARD_PATTERN, false);
                                      });
}

TEST(WebDocumentTest, CreationTakesTheSourceKeyAndCaseRule)
{
    const ISInfoPtr info = MakeDocumentInfo(false);
    const WebDocumentPtr document(new WebDocument(u"http://www.example.com/A.HTML", Vorsk::DateTime(), info,
                                                  WebDocument::REFRESH_MODE_SOURCE, WebDocument::ORIGIN_INDEX, 3));
    EXPECT_EQ(document->URI(), u"http://www.example.com/A.HTML");
    EXPECT_EQ(document->OriginalURI(), u"http://www.example.com/A.HTML");
    // Only the key is folded to lower case under the case-insensitive rule; URI and OriginalURI
    // keep the spelling given.
    EXPECT_EQ(document->KeyURI(), u"http://www.example.com/a.html");
    EXPECT_EQ(document->CRC(), 0u);
    EXPECT_EQ(document->Depth(), 3u);
    EXPECT_TRUE(document->ETag().empty());
    EXPECT_FALSE(document->CaseSensitive());
    EXPECT_EQ(document->GetSourceKey(), SourceKey(1, 4, 9));
    EXPECT_EQ(document->RefreshMode(), WebDocument::REFRESH_MODE_SOURCE);
    EXPECT_EQ(document->Origin(), WebDocument::ORIGIN_INDEX);
    EXPECT_TRUE(document->IndexIt());
    EXPECT_FALSE(document->PreviousConversionFailed());
    EXPECT_FALSE(document->PreviousIsReference());
    EXPECT_TRUE(document->ContentType().empty());
    EXPECT_TRUE(document->DefaultPageName().empty());
    EXPECT_TRUE(document->LinkCaptions().empty());
    EXPECT_EQ(document->GetISInfo().Get(), info.Get());

    // Setting a new URI must recompute the key, or the document would still be keyed as a.html.
    // The original URI stays what the constructor received.
    document->URI(u"http://www.example.com/B.html");
    EXPECT_EQ(document->KeyURI(), u"http://www.example.com/b.html");
    EXPECT_EQ(document->OriginalURI(), u"http://www.example.com/A.HTML");
    // Through the base class too.
    static_cast<Document&>(*document).URI(u"http://www.example.com/C.html");
    EXPECT_EQ(document->KeyURI(), u"http://www.example.com/c.html");

    // The same URI under a case-sensitive source: the key keeps its capitals, so A.HTML and a.html
    // have different keys.
    const WebDocumentPtr exact(new WebDocument(u"http://www.example.com/A.HTML", Vorsk::DateTime(), MakeDocumentInfo(true),
                                               WebDocument::REFRESH_MODE_CRAWLED, WebDocument::ORIGIN_NEW, 1));
    EXPECT_TRUE(exact->CaseSensitive());
    EXPECT_EQ(exact->KeyURI(), u"http://www.example.com/A.HTML");
}

TEST(WebDocumentTest, ExtensionSettingsDecideTheDocumentsKind)
{
    const ISInfoPtr info = MakeDocumentInfo(false);
    // The returned result and the settings left on the document are checked separately because
    // they can differ: a.exe returns EXTENSION_IGNORE while the document's action stays NoAction.
    struct Case {
        std::u16string uri;
        std::string contentType;
        std::uint32_t result;
        // NoAction here means that no settings were copied, either because the document is ignored
        // or because its content type is still awaited.
        ExtensionSettings::ActionEnum copied;
        bool reference;
    };
    // a.ZIP finds the ".zip" entry despite its capitals. The three a.xyz rows follow one URI
    // through the default settings: retrieved while the type is unknown, a reference once it is
    // text/plain, ignored once it is image/png.
    const Case cases[] = {
        {u"http://www.example.com/a.html", "", EXTENSION_RETRIEVE, ExtensionSettings::Retrieve, false},
        {u"http://www.example.com/a.ZIP", "", EXTENSION_REFERENCE, ExtensionSettings::Reference, true},
        {u"http://www.example.com/a.exe", "", EXTENSION_IGNORE, ExtensionSettings::NoAction, false},
        {u"http://www.example.com/a.bin", "", EXTENSION_IGNORE, ExtensionSettings::NoAction, false},
        // The content type decides later: nothing copied yet.
        {u"http://www.example.com/a.asp", "", EXTENSION_RETRIEVE, ExtensionSettings::NoAction, false},
        {u"http://www.example.com/a.xyz", "", EXTENSION_RETRIEVE, ExtensionSettings::NoAction, false},
        {u"http://www.example.com/a.xyz", "text/plain", EXTENSION_REFERENCE, ExtensionSettings::Reference, true},
        {u"http://www.example.com/a.xyz", "image/png", EXTENSION_IGNORE, ExtensionSettings::NoAction, false},
        // A query leaves no extension: the empty settings (retrieve).
        {u"http://www.example.com/a.exe?x=1", "", EXTENSION_RETRIEVE, ExtensionSettings::Retrieve, false},
        {u"http://www.example.com/dir/", "", EXTENSION_RETRIEVE, ExtensionSettings::Retrieve, false},
    };
    for (const Case& c : cases) {
        // Each case needs a new document, since settings copied by an earlier call stay on it and
        // would hide a call that copies nothing.
        const WebDocumentPtr document(new WebDocument(c.uri, Vorsk::DateTime(), info, 0, 0, 1));
        // Must be set before the settings are applied, because rules that defer to the content
        // type read it there.
        document->ContentType(c.contentType);
        ISInfoReadLocker holder(info);
        EXPECT_EQ(ApplyExtensionSettings(document, holder), c.result) << std::string(c.uri.begin(), c.uri.end());
        EXPECT_EQ(document->GetExtensionSettings().Action(), c.copied) << std::string(c.uri.begin(), c.uri.end());
        EXPECT_EQ(document->IsReference(), c.reference);
    }

    // A removed source crawls nothing; a replaced one still decides.
    const WebDocumentPtr document(new WebDocument(u"http://www.example.com/a.html", Vorsk::DateTime(), info, 0, 0, 1));
    // ApplyExtensionSettings takes the locker as an argument, so it has to exist before the calls
    // below.
    ISInfoReadLocker holder(info);
    info->retired = ISInfo::Modified;
    EXPECT_EQ(ApplyExtensionSettings(document, holder), EXTENSION_RETRIEVE);
    info->retired = ISInfo::Removed;
    // A new document is needed: the first one already holds the copied Retrieve settings, so the
    // NoAction check below would fail on it.
    const WebDocumentPtr removed(new WebDocument(u"http://www.example.com/b.html", Vorsk::DateTime(), info, 0, 0, 1));
    EXPECT_EQ(ApplyExtensionSettings(removed, holder), EXTENSION_IGNORE);
    EXPECT_EQ(removed->GetExtensionSettings().Action(), ExtensionSettings::NoAction);
}

// Content types as HTTP defines them: the type and subtype in any case,
// blanks around the value and before its parameters. Each finds the
// table's "text/plain" entry; other types, and values of blanks or
// parameters only, do not.
TEST(WebDocumentTest, ContentTypesMatchAsHttpDefinesThem)
{
    const ISInfoPtr info = MakeDocumentInfo(false);
    // mediaType is what MediaTypeOf should make of the raw header value, and result is what the
    // rules should then decide from that same value.
    struct Case {
        std::string contentType;
        std::string mediaType;
        std::uint32_t result;
    };
    // For " \tText/PLAIN \t; format=flowed" the part from the semicolon on is dropped, the blanks
    // at both ends go and the rest is lowered, giving "text/plain". Blanks inside the value stay,
    // so "text / plain" finds no entry and gets the default's Ignore.
    const Case cases[] = {
        {"text/plain", "text/plain", EXTENSION_REFERENCE},
        {"Text/Plain", "text/plain", EXTENSION_REFERENCE},
        {"TEXT/PLAIN", "text/plain", EXTENSION_REFERENCE},
        {"text/plain ; charset=utf-8", "text/plain", EXTENSION_REFERENCE},
        {"text/plain;charset=UTF-8", "text/plain", EXTENSION_REFERENCE},
        {" text/plain", "text/plain", EXTENSION_REFERENCE},
        {"\ttext/plain\t", "text/plain", EXTENSION_REFERENCE},
        {" \tText/PLAIN \t; format=flowed", "text/plain", EXTENSION_REFERENCE},
        {"text/plainer", "text/plainer", EXTENSION_IGNORE},
        {"text / plain", "text / plain", EXTENSION_IGNORE},
        // No type at all: the content type decides nothing yet.
        {" \t ", "", EXTENSION_RETRIEVE},
        {"; charset=utf-8", "", EXTENSION_RETRIEVE},
    };
    for (const Case& c : cases) {
        // The quotes make leading and trailing blanks visible when a case fails.
        SCOPED_TRACE("\"" + c.contentType + "\"");
        EXPECT_EQ(MediaTypeOf(c.contentType), c.mediaType);
        // The .xyz extension has no entry, so the decision falls to the content type. With .html
        // the extension rule would settle it and the rows would no longer test the type.
        const WebDocumentPtr document(new WebDocument(u"http://www.example.com/a.xyz", Vorsk::DateTime(), info, 0, 0, 1));
        document->ContentType(c.contentType);
        ISInfoReadLocker holder(info);
        EXPECT_EQ(ApplyExtensionSettings(document, holder), c.result);
    }
}

// The sites a source's user name and password are for: those of its
// starting addresses and of its allowed wildcard patterns that write their
// scheme, host and port out; no others.
TEST(WebDocumentTest, CredentialSitesAreTheSourcesOwn)
{
    const ISInfoPtr info = Testing::MakeWebSourceInfo(WebSourceSettings(), Testing::WebTestSource(),
                                                      [](InformationSource& base) {
                                                          // One address leaves its port out and the other has
                                                          // capitals in its host, so the result shows both the
                                                          // filled-in port and the lowered host.
                                                          base.StartingURIs({u"http://www.example.com/start.html",
                                                                             u"https://Secure.Example.com:8443/"});
                                                          // Names the same site as the first starting address;
                                                          // the result must list it once.
                                                          base.AddAddressPattern(u"http://www.example.com/*",
                                                                                 WILDCARD_PATTERN, true);
                                                          base.AddAddressPattern(u"http://docs.example.com:81/a/*",
                                                                                 WILDCARD_PATTERN, true);
                                                          // The wildcard stands within the host, so the
                                                          // pattern names no single site and adds none.
                                                          base.AddAddressPattern(u"http://*.example.org/*",
                                                                                 WILDCARD_PATTERN, true);
                                                          base.AddAddressPattern(u"http://x.example.net*",
                                                                                 WILDCARD_PATTERN, true);
                                                          base.AddAddressPattern(u"http://denied.example.com/*",
                                                                                 WILDCARD_PATTERN, false);
                                                          // A regular expression adds no site, even though a
                                                          // host could be read out of this one.
                                                          base.AddAddressPattern(u"http://regex\\.example\\.com/.*",
                                                                                 REGEX_PATTERN, true);
                                                      });
    std::vector<std::u16string> sites = info->source->CredentialSites();
    // Sorted so that the comparison does not depend on the order in which the sites are collected.
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<std::u16string>{u"http://docs.example.com:81", u"http://www.example.com:80",
                                                  u"https://secure.example.com:8443"}));
}

TEST(WebDocumentTest, ScopeTest)
{
    WebSourceSettings plain;
    const ISInfoPtr info = MakeDocumentInfo(false, plain);
    const WebCrawlerInformationSource& source = *info->source;
    // An empty URI passes the query rule, not the filter.
    EXPECT_FALSE(source.IsSupported(u""));
    EXPECT_TRUE(source.IsSupported(u"http://www.example.com/a.html"));
    // The address pattern matches this URI; the query alone gets it refused, as the same URI
    // passes below with SupportQuery on.
    EXPECT_FALSE(source.IsSupported(u"http://www.example.com/a.html?x"));
    EXPECT_FALSE(source.IsSupported(u"http://other.example.com/a.html"));
    EXPECT_FALSE(source.IsSupported(u"http://www.example.com/private/a.html"));
    // Without outside crawling no URI counts as outside, not even one on a host that the patterns
    // do not allow.
    EXPECT_FALSE(source.IsOutsideURI(u"http://other.example.com/a.html"));

    // The same patterns with both options on, so any changed answer comes from the options.
    WebSourceSettings outside;
    outside.OutsideCrawling = true;
    outside.SupportQuery = true;
    const ISInfoPtr wide = MakeDocumentInfo(false, outside);
    const WebCrawlerInformationSource& open = *wide->source;
    EXPECT_TRUE(open.IsSupported(u""));
    EXPECT_TRUE(open.IsSupported(u"http://www.example.com/a.html?x"));
    EXPECT_TRUE(open.IsSupported(u"http://other.example.com/a.html"));
    // Outside crawling lifts the need for an allowing pattern, but the denying one still holds on
    // other hosts.
    EXPECT_FALSE(open.IsSupported(u"http://other.example.com/private/a.html"));
    EXPECT_TRUE(open.IsOutsideURI(u"http://other.example.com/a.html"));
    EXPECT_FALSE(open.IsOutsideURI(u"http://www.example.com/a.html"));
}

TEST(WebURIFunctionsTest, Extension)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"http://h/a/b.HTML?x=1.txt", u".html"},
        {u"http://h/a/b.pdf;jsessionid=1", u".pdf"},
        {u"http://h/a.dir/b", u""},
        {u"http://h.example.com", u""},
        {u"http://h.example.com/", u""},
        {u"http://h/a.", u"."},
        {u"http://h/.x", u".x"},
        {u"http://h/a;b;c", u""},
        {u"http://h/a.b;", u".b"},
        {u"http://h/;", u""},
        {u"http://h/a?", u""},
        {u"http://h/?.x", u""},
        {u"file.txt", u""},
        {u"", u""},
        {u"://", u""},
        {u":///.x", u".x"},
        {u"?", u""},
        {u";", u""},
        {u".", u""},
    };
    for (const auto& [uri, expected] : cases) {
        // Starts non-empty to prove that the output is cleared when there is no extension.
        std::u16string extension = u"stale";
        GetURIExtension(uri, extension);
        EXPECT_EQ(extension, expected) << std::string(uri.begin(), uri.end());
    }
}

TEST(WebURIFunctionsTest, ServerName)
{
    // User information ends at the last @, so a@b@host gives "host". The colons inside brackets
    // are not taken for a port separator: [::1]:8080 gives "[::1]", and an unclosed bracket keeps
    // the rest. Without "://" there is no server name.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"http://www.example.com/a", u"www.example.com"},
        {u"http://www.example.com:8080/a", u"www.example.com"},
        {u"http://user:pw@www.example.com:81", u"www.example.com"},
        {u"http://a@b@host/", u"host"},
        {u"http://[::1]:8080/a", u"[::1]"},
        {u"http://[::1", u"[::1"},
        {u"http:///path", u""},
        {u"http://:80/", u""},
        {u"http://user@/", u""},
        {u"www.example.com/a", u""},
        {u"", u""},
        {u"://", u""},
    };
    for (const auto& [uri, expected] : cases) {
        std::u16string server = u"stale";
        GetURIServerName(uri, server);
        EXPECT_EQ(server, expected) << std::string(uri.begin(), uri.end());
        // The yes-or-no form must agree with the extracting one on the same input.
        EXPECT_EQ(URIHasServerName(uri), !expected.empty()) << std::string(uri.begin(), uri.end());
    }
}

TEST(WebURIFunctionsTest, DefaultPages)
{
    // The mixed case of "Default.htm" is deliberate: default.HTM in a URI must still match it.
    const std::set<std::u16string> pages = {u"index.html", u"Default.htm"};
    struct Case {
        std::u16string uri;
        bool split;
        std::u16string folder, name;
    };
    const Case cases[] = {
        {u"http://h/dir/INDEX.html?a=1/b", true, u"http://h/dir/?a=1/b", u"INDEX.html"},
        {u"http://h/default.HTM", true, u"http://h/", u"default.HTM"},
        {u"http://h/dir/index.htm", false, u"", u""},
        {u"http://h/dir/", false, u"", u""},
        {u"http://h/index.html/x", false, u"", u""},
        {u"index.html", false, u"", u""},
        {u"/index.html", true, u"/", u"index.html"},
        {u"", false, u"", u""},
        {u"?", false, u"", u""},
        {u"/?", false, u"", u""},
    };
    for (const Case& c : cases) {
        // The two outputs behave differently when nothing is split: the folder keeps its old value
        // while the name is cleared.
        std::u16string folder = u"kept";
        std::u16string name = u"stale";
        EXPECT_EQ(SplitDefaultPage(pages, c.uri, folder, name), c.split) << std::string(c.uri.begin(), c.uri.end());
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(folder, c.split ? c.folder : u"kept");
        std::u16string only = u"kept";
        // The variant without a name must reach the same decision and also leave its output alone
        // when there is no default page.
        EXPECT_EQ(DefaultPageFolder(pages, c.uri, only), c.split);
        EXPECT_EQ(only, c.split ? c.folder : u"kept");
    }
}

} // namespace
} // namespace Tolvan
