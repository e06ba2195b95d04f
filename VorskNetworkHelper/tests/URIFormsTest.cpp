// Escaped forms, comparison, parent and child tests and the resolution of
// references.

#include "VorskTestSupport.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using VorskNetwork::NetworkInvalidURIException;
using VorskNetwork::URI;
using Vorsk::Testing::Utf8;

namespace {

TEST(URIEscaping, EscapedForms)
{
    const char16_t* cases[][2] = {
        {u"http://host/a b/c%25d?x=1 2&y=\u00E9#frag", u"http://host/a%20b/c%25d?x=1%202&y=%e9"},
        {u"http://host/a%3Fb?c?d", u"http://host/a?b?c?d"},
        {u"http://us er:p w@Host/", u"http://us%20er:p%20w@host/"},
        {u"http://:pw@host/", u"http://host/"},
        {u"http://host", u"http://host/"},
        {u"http://host:8080", u"http://host:8080/"},
        {u"http://h/\u65E5\u672C", u"http://h/\u65E5\u672C"},
        {u"mailto:someone", u"mailto:someone"},
        {u"mailto:some one%25", u"mailto:some one%"},
        {u"file:///c:/dir/a b.txt", u"file:///c:/dir/a%20b.txt"},
        {u"file:///home/x/a b#1.txt", u"file:///home/x/a%20b%231.txt"},
        {u"file://server/share/a.txt", u"file://server/share/a.txt"},
        {u"http://h/[a]{b}|^`\"<>\\", u"http://h/%5ba%5d%7bb%7d%7c%5e%60%22%3c%3e/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c[0]));
        const URI uri(c[0]);
        EXPECT_EQ(Utf8(uri.GetEscapedURI()), Utf8(c[1]));
        std::u16string output = u"old";
        uri.GetEscapedURI(output);
        EXPECT_EQ(Utf8(output), Utf8(c[1]));
    }
}

TEST(URIEscaping, EightBitForms)
{
    const URI uri(u"http://h/\u65E5\u672C/\u00E9");
    std::string utf8 = "old";
    uri.GetEscapedURI(utf8, Vorsk::CHARSET_UTF8);
    EXPECT_EQ(utf8, "http://h/\xE6\x97\xA5\xE6\x9C\xAC/%e9");
    std::string unescaped = "old";
    uri.GetUnescapedURI(unescaped, Vorsk::CHARSET_UTF8);
    EXPECT_EQ(unescaped, "http://h/\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xA9");
    std::u16string wide = u"old";
    uri.GetUnescapedURI(wide);
    EXPECT_EQ(wide, uri.GetUnescapedURI());
    // Each byte of the charset's form is escaped: the standard escaped UTF-8.
    std::u16string escapedUtf8;
    uri.MakeEscapedURI(Vorsk::CHARSET_UTF8, escapedUtf8);
    EXPECT_EQ(Utf8(escapedUtf8), "http://h/%e6%97%a5%e6%9c%ac/%c3%a9");
}

TEST(URIEscaping, PathAndQueryLeavePercentAlone)
{
    const URI uri(u"http://h/a b/%41?x y%zz/?", true, true);
    EXPECT_EQ(Utf8(uri.EscapedPath()), "/a%20b/%41");
    EXPECT_EQ(Utf8(uri.EscapedQuery()), "x%20y%zz/?");
}

TEST(URIComparison, Equality)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool caseSensitive;
        bool equal;
    };
    const Case cases[] = {
        {u"http://H/x", u"http://h:80/x", true, true},
        {u"http://h/X", u"http://h/x", true, false},
        {u"http://h/X", u"http://h/x", false, true},
        {u"http://h/x?Q", u"http://h/x?q", false, true},
        {u"http://h/x?Q", u"http://h/x?q", true, false},
        {u"http://a@h/x#1", u"http://b@h/x#2", true, true},
        {u"mailto:a", u"mailto:b", true, true},
        {u"http://h/x", u"https://h/x", true, false},
        {u"http://h:81/x", u"http://h/x", true, false},
        {u"http://h/\u00E9", u"http://h/\u00C9", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.a) + " " + Utf8(c.b));
        EXPECT_EQ(URI(c.a, false, c.caseSensitive) == URI(c.b, false, c.caseSensitive), c.equal);
        EXPECT_EQ(URI(c.a, false, c.caseSensitive) != URI(c.b, false, c.caseSensitive), !c.equal);
    }
}

TEST(URIComparison, Ordering)
{
    const auto less = [](const char16_t* a, const char16_t* b, bool caseSensitive) {
        return URI(a, false, caseSensitive) < URI(b, false, caseSensitive);
    };
    EXPECT_TRUE(less(u"http://h/a", u"http://h/B", false));
    EXPECT_FALSE(less(u"http://h/B", u"http://h/a", false));
    EXPECT_TRUE(less(u"http://h/a", u"http://h/ab", false));
    EXPECT_FALSE(less(u"http://h/ab", u"http://h/a", false));
    EXPECT_FALSE(less(u"http://h/A", u"http://h/a", false));
    EXPECT_FALSE(less(u"http://h/a", u"http://h/A", false));
    EXPECT_TRUE(less(u"http://h/B", u"http://h/a", true));
    EXPECT_TRUE(less(u"http://h/a", u"http://h/ab", true));
    // User names order apart addresses that are equal.
    EXPECT_TRUE(less(u"http://a@h/", u"http://b@h/", true));
}

// The fold that decides the order is the fold of the walk: a character
// that lies between the upper- and lower-case forms of another ('_'
// between 'A' and 'a', U+00CA between U+00C9 and U+00E9) must order the
// same against either form.
TEST(URIComparison, CaseInsensitiveOrderingIsAStrictWeakOrdering)
{
    const std::vector<std::u16string> texts = {
        u"http://h/a",  u"http://h/A",  u"http://h/_", u"http://h/b", u"http://h/B", u"http://h/\u00E9",
        u"http://h/\u00C9", u"http://h/ab", u"http://h/Ab", u"http://h/a_", u"http://h/[", u"http://h/z",
        u"http://h/\u0101", u"http://h/\u0100", u"http://h/\uFF41", u"http://h/\uFF21", u"http://h/", u"http://h/\u00EA", u"http://h/\u00CA",
    };
    std::vector<URI> uris;
    for (const std::u16string& text : texts)
        uris.emplace_back(text, false, false);
    for (const URI& a : uris) {
        EXPECT_FALSE(a < a);
        for (const URI& b : uris) {
            if (a < b) {
                EXPECT_FALSE(b < a) << Utf8(a.Text()) << " " << Utf8(b.Text());
            }
            const bool equivalentAB = !(a < b) && !(b < a);
            for (const URI& c : uris) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c) << Utf8(a.Text()) << " " << Utf8(b.Text()) << " " << Utf8(c.Text());
                }
                const bool equivalentBC = !(b < c) && !(c < b);
                if (equivalentAB && equivalentBC) {
                    EXPECT_TRUE(!(a < c) && !(c < a)) << Utf8(a.Text()) << " " << Utf8(c.Text());
                }
            }
        }
    }
    EXPECT_TRUE(URI(u"http://h/a", false, false) < URI(u"http://h/_", false, false));
    EXPECT_TRUE(URI(u"http://h/A", false, false) < URI(u"http://h/_", false, false));

    // Keys of a sorted container: case variants are one key.
    std::map<URI, int> byAddress;
    for (std::size_t i = 0; i < uris.size(); ++i)
        byAddress.emplace(uris[i], static_cast<int>(i));
    EXPECT_EQ(byAddress.size(), 12u);
    EXPECT_EQ(byAddress.at(URI(u"http://h/AB", false, false)), 7);
}

TEST(URIComparison, ChildAndParent)
{
    struct Case {
        const char16_t* parent;
        const char16_t* child;
        bool caseSensitive;
        bool isChild;
    };
    const Case cases[] = {
        {u"http://h/a", u"http://h/a/b", true, true},
        {u"http://h/a", u"http://h/ab", true, false},
        {u"http://h/a", u"http://h/abc", true, false},
        {u"http://h/a/", u"http://h/a/b", true, true},
        {u"http://h/a", u"http://h/a", true, false},
        {u"http://h/a", u"http://h:81/a/b", true, false},
        {u"http://h/a", u"https://h/a/b", true, false},
        {u"http://h/a", u"http://h:80/a/b", true, true},
        {u"http://h/a", u"http://g/a/b", true, false},
        {u"http://h", u"http://h/x", true, true},
        {u"http://h/A", u"http://h/a/b", true, false},
        {u"http://h/A", u"http://h/a/b", false, true},
        {u"file:///home/x", u"file:///home/x/a.txt", true, true},
        {u"file:///c:/dir", u"file:///c:/dir/a.txt", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.parent) + " " + Utf8(c.child));
        const URI parent(c.parent, false, true);
        const URI child(c.child, false, c.caseSensitive);
        EXPECT_EQ(parent.IsChild(child), c.isChild);
        EXPECT_EQ(child.IsParent(parent), c.isChild);
    }
    EXPECT_TRUE(URI(u"http://h/a/b").IsParent(URI(u"http://h/a")));
    EXPECT_FALSE(URI(u"http://h/a/b").IsParent(URI(u"http://h:8080/a")));
}

struct CombineCase {
    const char16_t* reference;
    const char16_t* combined;
};

void ExpectCombined(const URI& base, const CombineCase& c, bool fromCombine)
{
    SCOPED_TRACE(Utf8(base.Text()) + " + " + Utf8(c.reference));
    std::u16string output;
    if (fromCombine)
        base.Combine(output, c.reference, false);
    else
        base.CombineUnescaped(c.reference, output, false);
    EXPECT_EQ(Utf8(output), Utf8(c.combined));
}

TEST(URICombination, ReferencesAgainstAPage)
{
    const URI base(u"http://h/dir/page.html");
    const CombineCase combined[] = {
        {u"other.html", u"http://h/dir/other.html"},
        {u"../up.html", u"http://h/up.html"},
        {u"/root.html", u"http://h/root.html"},
        {u"//cdn.lan/x.js", u"http://cdn.lan/x.js"},
        {u"?q=1", u"http://h/dir/page.html?q=1"},
        {u"#top", u"http://h/dir/page.html#top"},
        {u"sub/../x.html#a", u"http://h/dir/x.html"},
        {u"", u"http://h/dir/"},
        {u"ftp://f/x", u"ftp://f/x"},
        {u"news:a.b", u"http://h/dir/news:a.b"},
        {u"tel:123", u"http://h/dir/tel:123"},
        {u"sub\\a.html", u"http://h/dir/sub/a.html"},
        {u"a\tb.html\n", u"http://h/dir/ab.html"},
        {u"a.html?x#f", u"http://h/dir/a.html?x"},
        {u"a.html?#f", u"http://h/dir/a.html"},
    };
    for (const CombineCase& c : combined)
        ExpectCombined(base, c, true);
    ExpectCombined(base, {u"#top", u"http://h/dir/page.html"}, false);
    ExpectCombined(base, {u"//cdn.lan/x.js", u"http://cdn.lan/x.js"}, false);
}

TEST(URICombination, QueryReplacesTheQuery)
{
    const URI base(u"http://h/a?old");
    ExpectCombined(base, {u"?", u"http://h/a"}, true);
    ExpectCombined(base, {u"?new", u"http://h/a?new"}, true);
}

TEST(URICombination, AuthorityIsKeptAsWritten)
{
    const URI base(u"http://Joe:pw@Host.lan:8080/a/b");
    ExpectCombined(base, {u"c", u"http://Joe:pw@Host.lan:8080/a/c"}, true);
    ExpectCombined(base, {u"c", u"http://Joe:pw@host.lan:8080/a/c"}, false);
}

TEST(URICombination, FileAddresses)
{
    const URI drive(u"file:///c:/dir/a.txt");
    ExpectCombined(drive, {u"b.txt", u"file:///c:/dir/b.txt"}, true);
    ExpectCombined(drive, {u"..\\x\\y.txt", u"file:///c:/x/y.txt"}, true);
    const URI posix(u"file:///home/x/a.txt");
    ExpectCombined(posix, {u"b.txt", u"file:///home/x/b.txt"}, true);
    ExpectCombined(posix, {u"../../etc/../y", u"file:///y"}, true);
    ExpectCombined(posix, {u"c d.txt", u"file:///home/x/c d.txt"}, false);
    std::u16string escaped;
    posix.CombineEscaped(u"c d.txt", escaped, false);
    EXPECT_EQ(Utf8(escaped), "file:///home/x/c%20d.txt");
}

TEST(URICombination, EscapesAreDecodedOnceMoreByTheUnescapedForm)
{
    const URI base(u"http://h/d/");
    std::u16string output;
    base.CombineUnescaped(u"a%2541", output, false);
    EXPECT_EQ(Utf8(output), "http://h/d/aA");
    base.CombineUnescaped(u"a%2541", output, true);
    EXPECT_EQ(Utf8(output), "http://h/d/a%41");
    base.CombineEscaped(u"a b", output, true);
    EXPECT_EQ(Utf8(output), "http://h/d/a%20b");
    base.CombineEscaped(std::string("caf\xE9"), Vorsk::CHARSET_CP1252, output, true);
    EXPECT_EQ(Utf8(output), "http://h/d/caf%e9");
    base.CombineUnescaped(std::string("caf%C3%A9"), Vorsk::CHARSET_UTF8, output, false);
    EXPECT_EQ(output, std::u16string(u"http://h/d/caf\u00C3\u00A9"));
}

TEST(URICombination, InPlace)
{
    URI uri(u"http://h/dir/page.html#f", false, false);
    uri.CombineInPlace(u"../x/y.html?q#g", false);
    EXPECT_EQ(Utf8(uri.GetUnescapedURI()), "http://h/x/y.html?q");
    EXPECT_TRUE(uri.Fragment().empty());
    EXPECT_FALSE(uri.IsCaseSensitive());
    uri.CombineInPlace(std::string("https://Other:444/"), Vorsk::CHARSET_CP1252, true);
    EXPECT_EQ(uri.SchemeType(), URI::SCHEME_HTTPS);
    EXPECT_EQ(uri.Port(), 444);
    uri.CombineInPlace(u"#frag", true);
    EXPECT_EQ(Utf8(uri.Fragment()), "frag");
    EXPECT_EQ(Utf8(uri.GetUnescapedURI()), "https://other:444/");
}

TEST(URICombination, Refusals)
{
    const URI base(u"http://h/dir/");
    std::u16string output;
    EXPECT_THROW(base.CombineUnescaped(u"//bad host/", output, true), NetworkInvalidURIException);
    EXPECT_EQ(Utf8(output), "http://bad host/");
    EXPECT_THROW(base.CombineEscaped(u"a/.../b", output, true), NetworkInvalidURIException);

    URI target(u"http://h/dir/");
    EXPECT_THROW(target.CombineInPlace(u"http://h:x/", true), NetworkInvalidURIException);
    EXPECT_EQ(Utf8(target.Text()), "http://h:x/");

    const URI empty;
    EXPECT_THROW(empty.CombineUnescaped(u"a.html", output, true), NetworkInvalidURIException);
    EXPECT_EQ(Utf8(output), "///a.html");
}

// RFC 3986, section 5.4, against its base "http://a/b/c/d;p?q". Where the
// address value resolves otherwise (fragments of path references are
// dropped, the empty reference names the folder, unknown schemes are
// paths), its own result is listed.
TEST(URICombination, ResolutionVectors)
{
    const URI base(u"http://a/b/c/d;p?q");
    const CombineCase vectors[] = {
        // Normal examples.
        {u"g:h", u"http://a/b/c/g:h"}, // an unknown scheme is a path
        {u"g", u"http://a/b/c/g"},
        {u"./g", u"http://a/b/c/g"},
        {u"g/", u"http://a/b/c/g/"},
        {u"/g", u"http://a/g"},
        {u"//g", u"http://g"},
        {u"?y", u"http://a/b/c/d;p?y"},
        {u"g?y", u"http://a/b/c/g?y"},
        {u"#s", u"http://a/b/c/d;p?q#s"},
        {u"g#s", u"http://a/b/c/g"}, // the fragment is dropped
        {u"g?y#s", u"http://a/b/c/g?y"},
        {u";x", u"http://a/b/c/;x"},
        {u"g;x", u"http://a/b/c/g;x"},
        {u"g;x?y#s", u"http://a/b/c/g;x?y"},
        {u"", u"http://a/b/c/"}, // the folder, not the address
        {u".", u"http://a/b/c/"},
        {u"./", u"http://a/b/c/"},
        {u"..", u"http://a/b/"},
        {u"../", u"http://a/b/"},
        {u"../g", u"http://a/b/g"},
        {u"../..", u"http://a/"},
        {u"../../", u"http://a/"},
        {u"../../g", u"http://a/g"},
        // Abnormal examples.
        {u"../../../g", u"http://a/g"},
        {u"../../../../g", u"http://a/g"},
        {u"/./g", u"http://a/g"},
        {u"/../g", u"http://a/g"},
        {u"g.", u"http://a/b/c/g."},
        {u".g", u"http://a/b/c/.g"},
        {u"g..", u"http://a/b/c/g.."},
        {u"..g", u"http://a/b/c/..g"},
        {u"./../g", u"http://a/b/g"},
        {u"./g/.", u"http://a/b/c/g/"},
        {u"g/./h", u"http://a/b/c/g/h"},
        {u"g/../h", u"http://a/b/c/h"},
        {u"g;x=1/./y", u"http://a/b/c/g;x=1/y"},
        {u"g;x=1/../y", u"http://a/b/c/y"},
        {u"g?y/./x", u"http://a/b/c/g?y/./x"},
        {u"g?y/../x", u"http://a/b/c/g?y/../x"},
        {u"g#s/./x", u"http://a/b/c/g"},
        {u"g#s/../x", u"http://a/b/c/g"},
        {u"http:g", u"http:g"},
    };
    for (const CombineCase& c : vectors)
        ExpectCombined(base, c, true);
}

} // namespace
