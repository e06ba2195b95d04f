// Scrambled passwords as a configuration file may hold them. The first
// byte chooses: even, the rest (as Latin-1) after ":" is unscrambled, which
// may only fail with the stream's errors; odd, the rest (as UTF-16 units)
// is scrambled, and must come back as it was.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::u16string text;
    if (data[0] % 2 == 0) {
        text = u":";
        for (std::size_t at = 1; at < size; ++at)
            text += static_cast<char16_t>(data[at]);
        try {
            (void)Tolvan::ConfigHelpers::EncryptedStringToString(text);
        } catch (const Vorsk::BinaryStreamException&) {
        }
        return 0;
    }
    for (std::size_t at = 1; at + 1 < size; at += 2)
        text += static_cast<char16_t>(data[at] | data[at + 1] << 8);
    // Lone surrogates do not survive UTF-8, which the scrambled form is.
    for (char16_t& unit : text) {
        if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = u'?';
    }
    if (Tolvan::ConfigHelpers::EncryptedStringToString(Tolvan::ConfigHelpers::StringToEncryptedString(text)) != text)
        std::abort();
    return 0;
}
