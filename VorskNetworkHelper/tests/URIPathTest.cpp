// File addresses made from paths and paths made from file addresses.

#include "VorskFileNameSamples.h"
#include "VorskTestSupport.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using VorskNetwork::URI;
using Vorsk::Testing::Utf8;
using NativePath = VorskFile::PathT<char16_t>;

std::string PathOf(const URI& uri)
{
    NativePath path;
    uri.GetPath(path);
    return Utf8(path.FullPath());
}

TEST(URIPath, AddressesOfPaths)
{
    const char16_t* cases[][3] = {
        // path, address text, path component
        {u"/home/x", u"file:///home/x", u"/home/x"},
        {u"/home/x/a b.txt", u"file:///home/x/a b.txt", u"/home/x/a b.txt"},
        {u"/", u"file:///", u"/"},
        {u"/srv/a#1.txt", u"file:///srv/a#1.txt", u"/srv/a#1.txt"},
        {u"//server/share/a.txt", u"file://server/share/a.txt", u"/share/a.txt"},
        {u"c:\\dir\\a.txt", u"file:///c:/dir/a.txt", u"c:/dir/a.txt"},
        {u"\\\\server\\share\\a.txt", u"file://server/share/a.txt", u"/share/a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c[0]));
        const URI uri(NativePath(c[0]), true, true);
        EXPECT_EQ(uri.SchemeType(), URI::SCHEME_FILE);
        EXPECT_EQ(Utf8(uri.Text()), Utf8(c[1]));
        EXPECT_EQ(Utf8(uri.Path()), Utf8(c[2]));
    }
    EXPECT_EQ(Utf8(URI(NativePath(u"//server/share/a.txt"), true, true).Server()), "server");
}

TEST(URIPath, RelativePathsAreTakenFromTheCurrentDirectory)
{
    char current[PATH_MAX];
    ASSERT_NE(::getcwd(current, sizeof current), nullptr);
    const URI uri(NativePath(u"sub/a.txt"), true, true);
    EXPECT_EQ(Utf8(uri.Path()), std::string(current) + "/sub/a.txt");
}

TEST(URIPath, EscapesOfThePath)
{
    EXPECT_EQ(Utf8(URI(NativePath(u"c:\\Docs\\a%20b.txt"), true, true).Path()), "c:/Docs/a%20b.txt");
    EXPECT_EQ(Utf8(URI(NativePath(u"c:\\Docs\\a%20b.txt"), false, true).Path()), "c:/Docs/a b.txt");
    EXPECT_EQ(Utf8(URI(NativePath(u"/data/100%25"), true, true).Path()), "/data/100%25");
    EXPECT_EQ(Utf8(URI(NativePath(u"/data/100%25"), false, true).Path()), "/data/100%");
    EXPECT_EQ(Utf8(URI(NativePath(u"/home/x/a b.txt"), true, true).GetEscapedURI()), "file:///home/x/a%20b.txt");
}

TEST(URIPath, PathsOfAddresses)
{
    const char16_t* cases[][2] = {
        {u"file:///home/x/a.txt", u"/home/x/a.txt"},
        {u"file:///", u"/"},
        {u"file:///c:/dir/a.txt", u"c:/dir/a.txt"},
        {u"file://server/share/a.txt", u"//server/share/a.txt"},
        {u"file://localhost/home/x", u"/home/x"},
        {u"file:///mirror/index.html?p=1&q=2", u"/mirror/index.html?p=1&q=2"},
        {u"http://h/a/b?q", u"//h/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathOf(URI(c[0])), Utf8(c[1])) << Utf8(c[0]);
}

TEST(URIPath, NativePathsGoRoundTheAddress)
{
    const char16_t* paths[] = {
        u"/home/x/a.txt", u"/", u"/a b/c d.txt", u"/srv/a#1.txt", u"/m/index.html?p=1",
        u"/tmp/caf\u00E9/\u65E5\u672C.txt", u"//server/share/dir", u"/a:b/c", u"/x/100%.txt",
    };
    for (const char16_t* text : paths) {
        SCOPED_TRACE(Utf8(text));
        const NativePath path(text);
        const URI uri(path, true, true);
        EXPECT_EQ(PathOf(uri), Utf8(path.FullPath()));
        // The escaped form names the same file once more.
        EXPECT_EQ(PathOf(URI(uri.GetEscapedURI(), false, true)), Utf8(path.FullPath()));
    }
}

// A name that is not UTF-8 (as the file layer holds it: each byte of an
// ill-formed sequence a unit U+DC80 + byte - 0x80) has its bytes escaped in
// the address, upper-case, and the address leads back to those bytes; a
// UTF-8 name keeps its address, escapes it spells out included.
TEST(URIPath, BytesOfNamesThatAreNotUtf8AreEscaped)
{
    struct Case {
        std::u16string path;
        std::u16string address;
        // The path the address leads back to, when it is another.
        std::u16string back;
    };
    const Case cases[] = {
        {u"/srv/caf\xDCE9.txt", u"file:///srv/caf%E9.txt", {}},
        {u"/srv/caf\xDCE8.txt", u"file:///srv/caf%E8.txt", {}},
        {u"/srv/caf\u00E9.txt", u"file:///srv/caf\u00E9.txt", {}},
        {u"/srv/\xDCE9\xDCE9/\xDCFF x\xDC80", u"file:///srv/%E9%E9/%FF x%80", {}},
        // An ill-formed byte, then a well-formed character, then the name's
        // own "%" and digits.
        {u"/srv/\xDCE9\u00E9\xDCC3%C3%A9", u"file:///srv/%E9\u00E9%C3%C3%A9", {}},
        {u"/m/p\xDCE9.html?q=\xDCE9", u"file:///m/p%E9.html?q=%E9", {}},
        // UTF-8 names that spell escapes keep them: those of well-formed
        // UTF-8, lower-case ones and "%25" name no byte.
        {u"/srv/caf%C3%A9.txt", u"file:///srv/caf%C3%A9.txt", {}},
        {u"/srv/caf%e9.txt", u"file:///srv/caf%e9.txt", {}},
        {u"/srv/100%25", u"file:///srv/100%25", {}},
        // One that spells the escape of an ill-formed byte shares that
        // byte's address, which leads to the byte.
        {u"/srv/caf%E9.txt", u"file:///srv/caf%E9.txt", u"/srv/caf\xDCE9.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.address));
        const URI uri(NativePath(c.path), true, true);
        EXPECT_EQ(uri.GetUnescapedURI(), c.address);
        const std::u16string back = c.back.empty() ? c.path : c.back;
        NativePath path;
        uri.GetPath(path);
        EXPECT_EQ(path.FullPath(), back);
        // The address read again, as the index gives it back.
        const URI stored(c.address, true, true);
        EXPECT_EQ(stored.GetUnescapedURI(), c.address);
        EXPECT_TRUE(stored == uri);
        stored.GetPath(path);
        EXPECT_EQ(path.FullPath(), back);
    }
    // The escaped form writes the bytes as the address does.
    EXPECT_EQ(Utf8(URI(NativePath(u"/srv/a b\xDCE9.txt"), true, true).GetEscapedURI()), "file:///srv/a%20b%E9.txt");
    // Two names that differ in one byte have two addresses.
    EXPECT_NE(URI(NativePath(u"/srv/caf\xDCE9"), true, true), URI(NativePath(u"/srv/caf\xDCE8"), true, true));
}

// Whether `text` is well-formed UTF-16: no lone surrogate, so that it can
// be sent anywhere as text.
bool WellFormed(const std::u16string& text)
{
    return Platform::WidenUtf8(Platform::NarrowToUtf8(text)) == text;
}

// Every kind of name, as the file layer holds it (WidenFileName): a UTF-8
// name's address is its text, every supplementary character whole; any
// name's address is well-formed text (its stray bytes escaped) and leads
// back to its bytes, as made and as stored and read again; a UTF-8 name's
// escaped address too.
TEST(URIPath, EveryNameHasAnAddressThatLeadsBackToItsBytes)
{
    for (const Vorsk::Testing::FileNameSample& sample : Vorsk::Testing::FileNameSamples()) {
        SCOPED_TRACE(Vorsk::Testing::Hex(sample.name));
        const std::string bytes = "/srv/" + sample.name;
        const URI uri(NativePath(Platform::WidenFileName(bytes)), true, true);
        const std::u16string address = uri.GetUnescapedURI();
        if (sample.utf8) {
            EXPECT_EQ(Utf8(address), "file://" + bytes);
        }
        EXPECT_TRUE(WellFormed(address)) << Utf8(address);
        EXPECT_TRUE(WellFormed(uri.GetEscapedURI())) << Utf8(uri.GetEscapedURI());
        std::vector<URI> forms = {uri, URI(address, true, true)};
        if (sample.utf8)
            forms.emplace_back(uri.GetEscapedURI(), false, true);
        for (const URI& back : forms) {
            NativePath path;
            back.GetPath(path);
            EXPECT_EQ(Vorsk::Testing::Hex(Platform::NarrowFileName(path.FullPath())), Vorsk::Testing::Hex(bytes))
                << Utf8(back.GetUnescapedURI());
            EXPECT_TRUE(back == uri);
        }
    }
}

} // namespace
