// Parsing, checks, parts and the small queries of URI.

#include "VorskTestSupport.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <gtest/gtest.h>

#include <string>

using VorskNetwork::NetworkInvalidURIException;
using VorskNetwork::URI;
using Vorsk::Testing::Utf8;

namespace {

struct ParseCase {
    const char16_t* text;
    URI::SCHEME_TYPE type;
    const char16_t* server;
    const char16_t* path;
    const char16_t* query;
    const char16_t* fragment;
    const char16_t* unescaped;
};

TEST(URIParse, PartsAndUnescapedForm)
{
    const ParseCase cases[] = {
        {u"HTTP://Host.Sub.LAN./A/b", URI::SCHEME_HTTP, u"host.sub.lan", u"/A/b", u"", u"", u"http://host.sub.lan/A/b"},
        {u"http://host", URI::SCHEME_HTTP, u"host", u"", u"", u"", u"http://host/"},
        {u"http://host/", URI::SCHEME_HTTP, u"host", u"/", u"", u"", u"http://host/"},
        {u"  http://host/a b\t", URI::SCHEME_HTTP, u"host", u"/a b", u"", u"", u"http://host/a b"},
        {u"http:\\\\host\\dir\\a.htm", URI::SCHEME_HTTP, u"host", u"/dir/a.htm", u"", u"", u"http://host/dir/a.htm"},
        {u"http://host/a#b#c", URI::SCHEME_HTTP, u"host", u"/a#b", u"", u"c", u"http://host/a#b"},
        {u"file:///c:/a#1.txt", URI::SCHEME_FILE, u"", u"c:/a#1.txt", u"", u"", u"file:///c:/a#1.txt"},
        {u"http://host/a//b///c?x=1", URI::SCHEME_HTTP, u"host", u"/a/b/c", u"x=1", u"", u"http://host/a/b/c?x=1"},
        {u"http://host?x", URI::SCHEME_HTTP, u"host", u"", u"x", u"", u"http://host/?x"},
        {u"http://host/p?a?b", URI::SCHEME_HTTP, u"host", u"/p", u"a?b", u"", u"http://host/p?a?b"},
        {u"http://host/a/./b/../c", URI::SCHEME_HTTP, u"host", u"/a/c", u"", u"", u"http://host/a/c"},
        {u"http://host/../x", URI::SCHEME_HTTP, u"host", u"/x", u"", u"", u"http://host/x"},
        {u"mailto:someone", URI::SCHEME_MAILTO, u"", u"", u"", u"", u"mailto:/"},
        {u"http:", URI::SCHEME_HTTP, u"", u"", u"", u"", u"http:/"},
        {u"http:/dir/a", URI::SCHEME_HTTP, u"", u"/dir/a", u"", u"", u"http:/dir/a"},
        {u"http://@host/", URI::SCHEME_HTTP, u"host", u"/", u"", u"", u"http://@host/"},
        {u"http://:8080/", URI::SCHEME_HTTP, u"", u"/", u"", u"", u"http://:8080/"},
        {u"mapi://Ex Server/Box", URI::SCHEME_MAPI, u"Ex Server", u"/Box", u"", u"", u"mapi://Ex Server/Box"},
        {u"mapi://Ex.\\Box", URI::SCHEME_MAPI, u"Ex.\\Box", u"", u"", u"", u"mapi://Ex.\\Box/"},
        {u"file:///c:/dir/a.txt", URI::SCHEME_FILE, u"", u"c:/dir/a.txt", u"", u"", u"file:///c:/dir/a.txt"},
        {u"file://server/share/a.txt", URI::SCHEME_FILE, u"server", u"/share/a.txt", u"", u"", u"file://server/share/a.txt"},
        {u"FILE://server/x", URI::SCHEME_FILE, u"server", u"/x", u"", u"", u"file://server/x"},
        {u"file:///c:", URI::SCHEME_FILE, u"", u"c:/", u"", u"", u"file:///c:/"},
        {u"file:///C:\\Docs\\a.txt", URI::SCHEME_FILE, u"", u"C:/Docs/a.txt", u"", u"", u"file:///C:/Docs/a.txt"},
        // POSIX file paths.
        {u"file:///home/x/a.txt", URI::SCHEME_FILE, u"", u"/home/x/a.txt", u"", u"", u"file:///home/x/a.txt"},
        {u"file:///home/x", URI::SCHEME_FILE, u"", u"/home/x", u"", u"", u"file:///home/x"},
        {u"file:///", URI::SCHEME_FILE, u"", u"/", u"", u"", u"file:///"},
        {u"file:///c", URI::SCHEME_FILE, u"", u"/c", u"", u"", u"file:///c"},
        {u"file:///ab", URI::SCHEME_FILE, u"", u"/ab", u"", u"", u"file:///ab"},
        {u"file:///srv/a:b/c#1", URI::SCHEME_FILE, u"", u"/srv/a:b/c#1", u"", u"", u"file:///srv/a:b/c#1"},
        {u"file:///c:x", URI::SCHEME_FILE, u"", u"/c:x", u"", u"", u"file:///c:x"},
        {u"file:///1:/x", URI::SCHEME_FILE, u"", u"/1:/x", u"", u"", u"file:///1:/x"},
        {u"file:///1:", URI::SCHEME_FILE, u"", u"1:/", u"", u"", u"file:///1:/"},
        {u"file:////srv//x/../y", URI::SCHEME_FILE, u"", u"/srv/y", u"", u"", u"file:///srv/y"},
        {u"sharepoint://portal/site", URI::SCHEME_SHAREPOINT, u"portal", u"/site", u"", u"", u"sharepoint://portal/site"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        const URI uri(c.text);
        EXPECT_EQ(uri.SchemeType(), c.type);
        EXPECT_EQ(Utf8(uri.Server()), Utf8(c.server));
        EXPECT_EQ(Utf8(uri.Path()), Utf8(c.path));
        EXPECT_EQ(Utf8(uri.Query()), Utf8(c.query));
        EXPECT_EQ(Utf8(uri.Fragment()), Utf8(c.fragment));
        EXPECT_EQ(Utf8(uri.GetUnescapedURI()), Utf8(c.unescaped));
    }
}

TEST(URIParse, TextIsKeptAsTheParseModifiedIt)
{
    EXPECT_EQ(Utf8(URI(u"http://host/a//b///c?x=1").Text()), "http://host/a/b/c?x=1");
    EXPECT_EQ(Utf8(URI(u" http://h/a#f ").Text()), "http://h/a");
    EXPECT_EQ(Utf8(URI(u"file:///c:").Text()), "file:///c:/");
}

TEST(URIParse, SchemeAndOpaquePart)
{
    const URI mail(u"mailto:someone");
    EXPECT_EQ(Utf8(mail.Scheme()), "mailto");
    EXPECT_EQ(Utf8(mail.Opaque()), "someone");
    const URI bare(u"http:");
    EXPECT_TRUE(bare.Opaque().empty());
    EXPECT_EQ(Utf8(URI(u"HtTpS://h/").Scheme()), "https");
}

TEST(URIParse, UserInformation)
{
    const URI uri(u"ftp://Joe:Secret@Files.lan:2121/pub");
    EXPECT_EQ(Utf8(uri.UserName()), "Joe");
    EXPECT_EQ(Utf8(uri.Password()), "Secret");
    EXPECT_EQ(Utf8(uri.Server()), "files.lan");
    EXPECT_EQ(Utf8(uri.Authority()), "Joe:Secret@Files.lan:2121");
    EXPECT_EQ(Utf8(uri.GetUnescapedURI()), "ftp://Joe:Secret@files.lan:2121/pub");
    EXPECT_EQ(uri.Port(), 2121);

    const URI noPassword(u"ftp://joe@h/");
    EXPECT_EQ(Utf8(noPassword.UserName()), "joe");
    EXPECT_TRUE(noPassword.Password().empty());
    EXPECT_EQ(Utf8(noPassword.GetUnescapedURI()), "ftp://joe@h/");

    const URI emptyUser(u"http://@host/");
    EXPECT_TRUE(emptyUser.UserName().empty());
}

TEST(URIParse, Ports)
{
    struct Case {
        const char16_t* text;
        const char16_t* portText;
        int port;
    };
    const Case cases[] = {
        {u"http://host:80/x", u"", 80},        {u"http://host:080/x", u"", 80},
        {u"http://host:8080/x", u"8080", 8080}, {u"http://host:99999/", u"99999", 99999},
        {u"https://h:443/", u"", 443},         {u"https://h:80/", u"80", 80},
        {u"ftp://h/", u"", 21},                {u"nntp://h/", u"", 119},
        {u"sharepoint://h:80/", u"", 80},      {u"irc://host:0/", u"", 0},
        {u"http://host:/", u"", 80},           {u"file:///c:/a", u"", 0},
        {u"mailto:x", u"", 0},                 {u"http://h:99999999999/", u"99999999999", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        const URI uri(c.text);
        EXPECT_EQ(Utf8(uri.PortAsString()), Utf8(c.portText));
        EXPECT_EQ(uri.Port(), c.port);
    }
}

TEST(URIParse, DefaultValue)
{
    const URI uri;
    EXPECT_EQ(Utf8(uri.PortAsString()), "0");
    EXPECT_EQ(uri.Port(), 0);
    EXPECT_EQ(uri.SchemeType(), URI::SCHEME_NONE);
    EXPECT_TRUE(uri.GetUnescapedURI().empty());
    EXPECT_TRUE(uri.IsCaseSensitive());
}

TEST(URIParse, FromSchemeType)
{
    EXPECT_EQ(Utf8(URI(URI::SCHEME_HTTP).GetUnescapedURI()), "http:///");
    const URI withHost(URI::SCHEME_FTP, u"Files.lan:2121");
    EXPECT_EQ(Utf8(withHost.Server()), "files.lan");
    EXPECT_EQ(withHost.Port(), 2121);
    EXPECT_THROW(URI(static_cast<URI::SCHEME_TYPE>(9)), NetworkInvalidURIException);
}

TEST(URIParse, Refusals)
{
    const char16_t* refused[] = {
        u"http://ho st/", u"http://-host/", u"http://[::1]/", u"http://hôst/", u"http://host:8a/",
        u"http://host:-80/", u"http://host/a/.../b", u"http://host/...", u"news:comp.lang", u"host.sub.lan/a",
        u"c:\\dir\\a.txt", u"file://c:/x", u"file://host:8/x", u"file:/c:/x", u"file:", u"", u"   ",
        u":http", u"gopher://x/",
        // POSIX paths that would read as a drive once normalised.
        u"file:////c:", u"file:///x/../c:/y", u"file:///x/../c:",
    };
    for (const char16_t* text : refused) {
        SCOPED_TRACE(Utf8(text));
        EXPECT_THROW(URI{std::u16string(text)}, NetworkInvalidURIException);
    }
}

TEST(URIParse, RefusalQuotesTheModifiedText)
{
    const std::u16string cases[][2] = {
        {u"  http://ho st/\t", u"\"http://ho st/\" is an invalid URI."},
        {u"http://h//a//.../b#x", u"\"http://h/a/.../b\" is an invalid URI."},
        {u"", u"\"\"\"\" is an invalid URI."},
    };
    for (const auto& c : cases) {
        try {
            URI uri(c[0]);
            ADD_FAILURE() << "accepted " << Utf8(c[0]);
        } catch (const NetworkInvalidURIException& error) {
            EXPECT_EQ(Utf8(error.What()), Utf8(c[1]));
            ASSERT_NE(error.GetMessageInfo().Get(), nullptr);
            EXPECT_EQ(std::string(error.GetMessageInfo()->GetModule()), "VorskNetworkHelper");
            EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), 0);
        }
    }
}

TEST(URIParse, EscapesAreDecodedOnceUnlessDeclaredUnescaped)
{
    EXPECT_EQ(URI(u"http://h/caf%C3%A9").Path(), std::u16string(u"/caf\u00C3\u00A9"));
    EXPECT_EQ(URI(std::string("http://h/caf%C3%A9"), Vorsk::CHARSET_UTF8).Path(), std::u16string(u"/caf\u00E9"));
    EXPECT_EQ(URI(std::string("http://h/caf\xC3\xA9"), Vorsk::CHARSET_UTF8, true, true).Path(), std::u16string(u"/caf\u00E9"));
    EXPECT_EQ(Utf8(URI(u"http://h/a%2541").Path()), "/a%41");
    EXPECT_EQ(Utf8(URI(u"http://h/a%2541", true, true).Path()), "/a%2541");
    EXPECT_EQ(Utf8(URI(u"http://h/a%4").Path()), "/a%4");
    EXPECT_EQ(Utf8(URI(u"http://h/a%zz%41").Path()), "/a%zzA");
    // An escape can hide a character that the parse then acts on.
    EXPECT_EQ(Utf8(URI(u"http://h/a%23b").Fragment()), "b");
    EXPECT_EQ(Utf8(URI(std::string("http://h/a%20b"), Vorsk::CHARSET_CP1252, false, true).Path()), "/a b");
}

TEST(URIParse, ConvertEscapeToUnsafe)
{
    std::string narrow = "a%20b%2541%4";
    URI::ConvertEscapeToUnsafe(narrow);
    EXPECT_EQ(narrow, "a b%41%4");
    std::string atEnd = "a%20";
    URI::ConvertEscapeToUnsafe(atEnd);
    EXPECT_EQ(atEnd, "a ");
    std::u16string wide = u"%e9%C3%a9%%41";
    URI::ConvertEscapeToUnsafe(wide);
    EXPECT_EQ(wide, std::u16string(u"\u00E9\u00C3\u00A9%A"));
}

TEST(URIParse, CleanPathExamples)
{
    const char16_t* cases[][2] = {
        {u"/a/b/../c", u"/a/c"}, {u"/a/./b", u"/a/b"}, {u"/a/.", u"/a/"},   {u"/a/..", u"/"},
        {u"/../a", u"/a"},       {u"/..", u""},        {u"/a/../../b", u"/b"}, {u"../a", u"/a"},
        {u"a/../b", u"b"},       {u"c:/x/..", u"c:/"}, {u"/a/...", u"/a/..."}, {u"./a", u"a"},
        {u"/a/b/c/./../../g", u"/a/g"}, {u"", u""},
    };
    for (const auto& c : cases) {
        std::u16string path = c[0];
        URI::CleanPath(path);
        EXPECT_EQ(Utf8(path), Utf8(c[1])) << Utf8(c[0]);
    }
}

TEST(URIParse, RemoveInvalidCaracters)
{
    std::u16string text = u"  a\tb\u007F c\u00E9\r\n  ";
    URI::RemoveInvalidCaracters(text);
    EXPECT_EQ(text, std::u16string(u"ab c\u00E9"));
    std::u16string blanks = u"    ";
    URI::RemoveInvalidCaracters(blanks);
    EXPECT_TRUE(blanks.empty());
}

TEST(URIQueries, SchemeTypeOfText)
{
    EXPECT_EQ(URI::GetSchemeType(u"HTTPS://x"), URI::SCHEME_HTTPS);
    EXPECT_EQ(URI::GetSchemeType(u"x"), URI::SCHEME_NONE);
    EXPECT_EQ(URI::GetSchemeType(u":x"), URI::SCHEME_NONE);
    EXPECT_EQ(URI::GetSchemeType(u"gopher://x"), URI::SCHEME_UNKNOWN);
    EXPECT_EQ(URI::GetSchemeType(std::string("Mapi:x"), Vorsk::CHARSET_CP1252), URI::SCHEME_MAPI);
    EXPECT_EQ(URI::GetSchemeType(u"sharepoint:"), URI::SCHEME_SHAREPOINT);
}

TEST(URIQueries, Extension)
{
    const char16_t* cases[][2] = {
        {u"http://h/dir/file.HTML?x=a.b", u"HTML"}, {u"http://h/a.b/c", u""}, {u"http://h/dir/file.", u""},
        {u"http://h/a.tar.gz", u"gz"},              {u"http://h", u""},       {u"file:///c:/d/a.txt", u"txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(URI(c[0]).Extension()), Utf8(c[1])) << Utf8(c[0]);
}

TEST(URIQueries, ToLowerCaseKeepsTheUnescapedForm)
{
    URI uri(u"HTTP://u:P@H/A/B?Q=X#F");
    uri.ToLowerCase();
    EXPECT_EQ(Utf8(uri.Path()), "/a/b");
    EXPECT_EQ(Utf8(uri.Query()), "q=x");
    EXPECT_EQ(Utf8(uri.Password()), "p");
    EXPECT_EQ(Utf8(uri.Fragment()), "f");
    EXPECT_EQ(Utf8(uri.Text()), "http://u:p@h/a/b?q=x");
    EXPECT_EQ(Utf8(uri.GetUnescapedURI()), "http://u:P@h/A/B?Q=X");
}

TEST(URIQueries, CopiesKeepEverything)
{
    const URI original(u"http://u:p@h:81/a?q#f", false, false);
    URI copy = original;
    EXPECT_EQ(copy.GetUnescapedURI(), original.GetUnescapedURI());
    EXPECT_EQ(copy.Fragment(), original.Fragment());
    EXPECT_FALSE(copy.IsCaseSensitive());
    URI assigned;
    assigned = original;
    EXPECT_EQ(assigned.Port(), 81);
    EXPECT_TRUE(assigned == original);
}

} // namespace
