// Beautify over arbitrary bytes in a charset the first byte chooses, and
// GetBeautifiedTextFromString over the same bytes as one string and as an
// array of strings (split at NUL bytes). The entry point must answer with a
// result code, never with an escaped exception (E_FAIL).

#include <Kestrova/KestrovaBeautify.h>
#include <Kestrova/KestrovaExports.h>

#include <Platform/ComSafeArray.h>
#include <Platform/Utf8.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskParser/VorskParserInvalidEncodingException.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The first input byte modulo the list's length picks the entry: with 11 entries, byte 13 gives
// index 2, charset 1201. Adding or removing an entry therefore changes the charset that a saved
// input runs under.
constexpr Vorsk::CHARSET FUZZ_CHARSETS[] = {65001, 1252, 1201, 1210, 20127, 28591, 1250, 437, 0, 65010, -1};

// Frees only the two results; `html` stays the caller's to clear.
void CheckStringEntryPoint(Platform::VARIANT& html)
{
    Platform::VARIANT essence{};
    Platform::VARIANT title{};
    const Platform::HRESULT result = GetBeautifiedTextFromString(&html, &essence, &title);
    if (result == Platform::E_FAIL)
        std::abort();
    // Only these two codes pass, so an error other than E_FAIL aborts as well, at a different
    // place in the crash trace.
    if (result != Platform::S_OK && result != KestrovaNS::KESTROVA_S_NOTHING)
        std::abort();
    Platform::VariantClear(&essence);
    Platform::VariantClear(&title);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no charset byte; the 1 MiB cap keeps the 32-bit length casts below
    // lossless.
    if (size == 0 || size > (1u << 20))
        return 0;
    const Vorsk::CHARSET charset = FUZZ_CHARSETS[data[0] % std::size(FUZZ_CHARSETS)];
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);

    VorskFile::StaticMemoryBuffer input(page.data(), static_cast<std::uint32_t>(page.size()));
    std::u16string text;
    std::u16string title;
    KestrovaNS::DocumentType kind = KestrovaNS::ContentDocument;
    try {
        KestrovaNS::Beautify(input, charset, text, &title, &kind);
        VorskFile::MemoryBuffer output(4096);
        // A fresh buffer, so this run does not depend on where the first call left the read
        // position.
        VorskFile::StaticMemoryBuffer again(page.data(), static_cast<std::uint32_t>(page.size()));
        KestrovaNS::Beautify(again, charset, output, nullptr, nullptr);
        // Both forms must be empty or filled together, at two bytes per UTF-16 unit: 3 units need
        // 6 bytes.
        if ((output.Size() != 0) != !text.empty() || output.Size() != text.size() * 2)
            std::abort();
    } catch (const VorskParser::ParserInvalidEncodingException&) {
        // Other exception types are not caught and end the run as a crash.
        if (charset != Vorsk::CHARSET_UNSUPPORTED)
            std::abort();
    }

    // The bytes as UTF-8 text: one string, then the pieces between NULs.
    const std::u16string wide = Platform::WidenUtf8(page);
    Platform::VARIANT html{};
    html.vt = Platform::VT_BSTR;
    html.bstrVal = Platform::SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
    CheckStringEntryPoint(html);
    Platform::VariantClear(&html);

    // Starting with one piece keeps back() valid; n NULs give n + 1 pieces, so "a", NUL, NUL, "b"
    // gives "a", "", "b".
    std::vector<std::u16string> pieces(1);
    for (const char16_t c : wide) {
        if (c == 0)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    // The clear above released the string, so the variant can be reused.
    html.vt = Platform::VT_ARRAY | Platform::VT_BSTR;
    html.parray = Platform::SafeArrayCreateVector(Platform::VT_BSTR, 0, static_cast<std::uint32_t>(pieces.size()));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(pieces.size()); ++i) {
        const Platform::BSTR piece =
            Platform::SysAllocStringLen(pieces[i].data(), static_cast<std::uint32_t>(pieces[i].size()));
        Platform::SafeArrayPutElement(html.parray, &i, piece);
        // The array stores its own copy of the string.
        Platform::SysFreeString(piece);
    }
    CheckStringEntryPoint(html);
    Platform::VariantClear(&html);
    return 0;
}
