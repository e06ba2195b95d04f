// The address one level up, over web and file addresses.

#include <ZorvoExplorerToolbar/URITools.h>

#include <gtest/gtest.h>

namespace URIToolsTest {

// Checks the parent address over a table of pairs, where an empty parent means there is no level
// above, as for a bare host.
struct ParentCase {
    const char* address;
    const char* parent;
};

TEST(URITools, ExtractURIParent)
{
    // Slashes inside a query do not count as levels, trailing slashes are dropped together with
    // the last segment, and file paths split at backslashes.
    const ParentCase cases[] = {
        {"http://h/a/b/c.html?q=1", "http://h/a/b"},
        {"http://h/a/b/c.html", "http://h/a/b"},
        {"http://h/a/", "http://h"},
        {"http://h/a//", "http://h"},
        {"http://h/a", "http://h"},
        {"http://h", ""},
        {"http://h/", ""},
        {"http://h/?q=/x/y", ""},
        {"http://h/a?q=/x/y", "http://h"},
        {"file://C:\\docs\\a\\b.txt", "file://C:\\docs\\a"},
        {"C:\\docs\\a\\b.txt", "C:\\docs\\a"},
        {"C:\\docs\\", "C:"},
        {"\\\\server\\share\\x", "\\\\server\\share"},
        {"", ""},
        {"/", ""},
        {"a/b", "a"},
    };
    for (const ParentCase& c : cases)
        EXPECT_EQ(Toolbar::ExtractURIParent(c.address), c.parent) << c.address;
}

} // namespace URIToolsTest
