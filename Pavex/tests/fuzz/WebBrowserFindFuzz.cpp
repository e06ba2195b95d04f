// Finding and highlighting fixed keywords over arbitrary pages, on the
// headless stand-in: every step of FindNext forwards and backwards and a
// highlight must end, whatever the markup, and leave the visible text as it
// was.

#include <Pavex/WebBrowserFind2.h>

#include <PavexTestBrowser/PavexTestBrowser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Pavex::SetContractHandler(&Pavex::ThrowingContractHandler);
    const std::string html(reinterpret_cast<const char*>(data), size);
    auto browser = PavexTestBrowser::TestBrowser::OpenHtml(html);
    Pavex::TWebBrowserFind2 find(browser.Get());
    for (const char* keyword : {"art", "the page", "a", "&amp;", "(x)"})
        find.Keywords().Add(keyword);
    find.Reset();
    for (const std::uint32_t flags : {10u, 11u, 26u}) {
        find.SetSearchFlags(flags);
        // Each step moves on, so a page of N characters ends in N steps.
        for (std::size_t steps = 0; find.FindNext(); ++steps)
            if (steps > size + 1)
                std::abort();
    }
    const std::u16string before = browser->Document().Text();
    find.SetSearchFlags(0);
    find.Highlight(0, {0x00B2FDFF, 0x00BFBFFF}, true, false);
    find.Highlight(0, {0x00B2FDFF}, false, true);
    if (browser->Document().Text() != before)
        std::abort();
    return 0;
}
