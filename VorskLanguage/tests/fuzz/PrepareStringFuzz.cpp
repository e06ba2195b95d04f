// Normalises arbitrary bytes with every option set: the output holds whole
// characters, never fewer than the input's whole characters, and lower
// casing with base letters gives the folded text.

#include <VorskLanguage/VorskLanguage.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using VorskLanguage::Language;
    const Language language(Language::NO_STEMMING);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (std::uint32_t options = 0; options < 4; ++options) {
        Vorsk::ByteStreamBuf in(bytes), out;
        language.PrepareString(in, out, options);
        if (out.Bytes().size() % 2 != 0 || out.Bytes().size() < (size & ~std::size_t{1}))
            std::abort();
        if (options == 3) {
            std::u16string text(size / 2, u'\0');
            if (!text.empty())
                std::memcpy(text.data(), data, text.size() * 2);
            std::u16string folded;
            for (char16_t c : text)
                Language::FoldCharacter(c == u'_' ? u' ' : c, folded);
            if (out.Bytes() != std::string(reinterpret_cast<const char*>(folded.data()), folded.size() * 2))
                std::abort();
        }
    }
    return 0;
}
