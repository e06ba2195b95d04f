// The two C entry points.

#include <Kestrova/KestrovaExports.h>

#include "KestrovaCom.h"

#include <Kestrova/KestrovaBeautify.h>

#include <Platform/ComSafeArray.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <optional>
#include <string>

namespace KestrovaNS {

// Serves the two C entry points: one reads a loaded browser document with its frames, the other
// takes HTML from a variant holding a string or an array. Both let Beautify extract the essence
// and return it through StoreString. Exceptions stop at the entry points, which turn them into
// E_FAIL, so the helpers may throw; BeautifyArray catches one only to release the array before
// passing it on.
void StoreString(Platform::VARIANT& variant, const std::u16string& text)
{
    if (Platform::FAILED(Platform::VariantClear(&variant)))
        return;
    const Platform::BSTR copy = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (copy == nullptr) {
        variant.vt = Platform::VT_ERROR;
        variant.scode = Platform::E_OUTOFMEMORY;
        return;
    }
    variant.vt = Platform::VT_BSTR;
    variant.bstrVal = copy;
}

namespace {

constexpr std::uint32_t STRING_PAGE_BLOCK_SIZE = 8192;

std::u16string_view StringView(Platform::BSTR text)
{
    return text != nullptr ? std::u16string_view(text, Platform::SysStringLen(text)) : std::u16string_view();
}

// The string an array element holds: the string of a string array; the
// string, or the string referred to, of a variant array's element. Other
// elements hold none.
std::optional<std::u16string_view> ElementText(const void* data, Platform::VARTYPE elementType, std::size_t index)
{
    if (elementType == Platform::VT_BSTR)
        return StringView(static_cast<const Platform::BSTR*>(data)[index]);
    const Platform::VARIANT& element = static_cast<const Platform::VARIANT*>(data)[index];
    if (element.vt == Platform::VT_BSTR)
        return StringView(element.bstrVal);
    // A reference whose pointer is null falls through and counts as holding no string.
    if (element.vt == (Platform::VT_BSTR | Platform::VT_BYREF) && element.pbstrVal != nullptr)
        return StringView(*element.pbstrVal);
    return std::nullopt;
}

// A page with its frames from the texts of a one-dimensional array: the
// first non-empty text is the page, each later one a frame, in index order.
Platform::HRESULT BeautifyArray(Platform::SAFEARRAY* array, Platform::VARTYPE elementType, std::u16string& essence,
                                std::u16string& title)
{
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    if (Platform::SafeArrayGetDim(array) != 1 || Platform::FAILED(Platform::SafeArrayGetLBound(array, 1, &lower)) ||
        Platform::FAILED(Platform::SafeArrayGetUBound(array, 1, &upper)))
        return KESTROVA_E_UNSUPPORTED;
    void* data = nullptr;
    // From here on the array's data is held, so each way out, exceptions included, has to call
    // SafeArrayUnaccessData.
    const Platform::HRESULT accessed = Platform::SafeArrayAccessData(array, &data);
    if (Platform::FAILED(accessed))
        return accessed;
    HtmlDocPartitions root;
    try {
        // The 64-bit index lets the loop end even when `upper` is the largest 32-bit value.
        // Offsets count from the lower bound, so bounds 1 to 3 read elements 0 to 2; an array
        // without elements has `upper` below `lower` and skips the loop.
        for (std::int64_t index = lower; index <= upper; ++index) {
            const auto text = ElementText(data, elementType, static_cast<std::size_t>(index - lower));
            if (!text || text->empty())
                continue;
            // The root's stream doubles as the mark that the page was found: of the texts "", "A"
            // and "B", the first is skipped, "A" finds no stream and becomes the page, and "B"
            // becomes its frame.
            if (!root.GetStream()) {
                root.SetStream(Utf8Stream(*text));
                root.SetCharset(Vorsk::CHARSET_UTF8);
            } else {
                HtmlDocPartitions& frame = root.AddChild();
                frame.SetStream(Utf8Stream(*text));
                frame.SetCharset(Vorsk::CHARSET_UTF8);
            }
        }
    } catch (...) {
        Platform::SafeArrayUnaccessData(array);
        throw;
    }
    // The streams hold their own UTF-8 copies of the texts, so the array can be let go before the
    // extraction starts.
    Platform::SafeArrayUnaccessData(array);
    if (!root.GetStream())
        return KESTROVA_S_NOTHING;
    // The result is S_OK even when no essence was found; the caller tells that from the empty
    // string.
    Beautify(root, essence, &title);
    return Platform::S_OK;
}

Platform::HRESULT BeautifyHtml(const Platform::VARIANT& html, std::u16string& essence, std::u16string& title)
{
    const Platform::VARTYPE type = html.vt;
    if (type == Platform::VT_BSTR || type == (Platform::VT_BSTR | Platform::VT_BYREF)) {
        const Platform::BSTR text =
            type == Platform::VT_BSTR ? html.bstrVal : (html.pbstrVal != nullptr ? *html.pbstrVal : nullptr);
        // Only a null string ends here; an empty one that is allocated goes through Beautify like
        // other pages.
        if (text == nullptr)
            return KESTROVA_S_NOTHING;
        std::string bytes;
        VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, std::u16string(StringView(text)), bytes);
        VorskFile::MemoryBuffer page(STRING_PAGE_BLOCK_SIZE);
        page.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        Beautify(page, Vorsk::CHARSET_UTF8, essence, &title);
        return Platform::S_OK;
    }
    // Arrays of strings or of variants, held or referred to.
    const Platform::VARTYPE element = type & ~(Platform::VT_ARRAY | Platform::VT_BYREF);
    // The mask above leaves the element type: 0x6008, a string array held by reference, becomes 8,
    // VT_BSTR, and passes. A variant merely referring to another variant lacks the array bit and
    // is refused.
    if ((type & Platform::VT_ARRAY) == 0 || (element != Platform::VT_BSTR && element != Platform::VT_VARIANT))
        return KESTROVA_E_UNSUPPORTED;
    Platform::SAFEARRAY* array = (type & Platform::VT_BYREF) != 0
                                     ? (html.pparray != nullptr ? *html.pparray : nullptr)
                                     : html.parray;
    return BeautifyArray(array, element, essence, title);
}

} // namespace

} // namespace KestrovaNS

extern "C" {

Platform::HRESULT GetBeautifiedText(Platform::IHTMLDocument2* document, Platform::VARIANT* result)
{
    if (document == nullptr || result == nullptr)
        return Platform::E_INVALIDARG;
    try {
        KestrovaNS::HtmlDocPartitions root;
        // The holder below takes over this added reference and releases it on leaving, so the
        // caller's own reference is untouched.
        document->AddRef();
        const Vorsk::SmartPtr<Platform::IHTMLDocument2> held(document, false);
        const Platform::HRESULT code = KestrovaNS::ReadBrowserFrames(*document, root);
        // Success codes other than S_OK also return here, with `result` left unchanged.
        if (code != Platform::S_OK)
            return code;
        std::u16string text;
        KestrovaNS::Beautify(root, text);
        // An empty essence is stored too, as an empty string, unlike in the entry point for
        // strings.
        KestrovaNS::StoreString(*result, text);
        return code;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

Platform::HRESULT GetBeautifiedTextFromString(Platform::VARIANT* html, Platform::VARIANT* essence,
                                              Platform::VARIANT* title)
{
    if (html == nullptr || essence == nullptr || title == nullptr)
        return Platform::E_INVALIDARG;
    try {
        // The texts are gathered in locals because StoreString clears its target; nothing is
        // cleared until the input has been read.
        std::u16string essenceText;
        std::u16string titleText;
        const Platform::HRESULT code = KestrovaNS::BeautifyHtml(*html, essenceText, titleText);
        // Without an essence both output variants keep their old values, even if a title was
        // found.
        if (!essenceText.empty()) {
            KestrovaNS::StoreString(*essence, essenceText);
            KestrovaNS::StoreString(*title, titleText);
        }
        return code;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

} // extern "C"
