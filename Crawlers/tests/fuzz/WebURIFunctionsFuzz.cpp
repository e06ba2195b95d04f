// The shared URI functions over any UTF-16 text: they stay within the
// text, and their results are pieces of it.

#include <Crawlers/WebURIFunctions.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

// Builds UTF-16 text from the fuzzer's bytes and aborts when a URI function's result breaks a
// rule. The extension and server name are checked first, then the split into folder and page,
// whose folder must equal what DefaultPageFolder gives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string uri(size / 2, u'\0');
    // Low byte first: 41 00 gives u'A'. An odd last byte is dropped, so five bytes make two units.
    for (std::size_t i = 0; i < uri.size(); ++i)
        uri[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    std::u16string extension;
    Tolvan::GetURIExtension(uri, extension);
    if (extension.size() > uri.size() || (!extension.empty() && extension[0] != u'.'))
        std::abort();

    std::u16string server;
    Tolvan::GetURIServerName(uri, server);
    // An empty server passes the find, which matches at 0.
    if (server.size() > uri.size() || uri.find(server) == std::u16string::npos ||
        Tolvan::URIHasServerName(uri) == server.empty())
        std::abort();

    static const std::set<std::u16string> pages = {u"index.html", u"a", u"?", u"/"};
    std::u16string folder;
    std::u16string name;
    if (Tolvan::SplitDefaultPage(pages, uri, folder, name)) {
        if (folder.size() + name.size() != uri.size())
            std::abort();
        std::u16string only;
        if (!Tolvan::DefaultPageFolder(pages, uri, only) || only != folder)
            std::abort();
    } else if (!name.empty()) {
        std::abort();
    }
    return 0;
}
