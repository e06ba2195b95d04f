// Scans arbitrary UTF-16 text with both word scanners: the range scanner
// must always advance and end, every word must be made of word characters
// (plus the unbreakable "+" and "#"), and the stream scanner must respect
// its length limit.

#include <VorskLanguage/VorskLanguage.h>

#include <VorskFile/VorskFastBufferedStreamInput.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using VorskLanguage::Language;
    const Language language(Language::PORTER_STEMMING);
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);

    const char16_t* current = text.data();
    const char16_t* end = current + text.size();
    std::u16string word;
    std::size_t words = 0;
    while (current < end) {
        const char16_t* before = current;
        language.FindWord(current, end, word);
        if (current <= before && current != end)
            std::abort();
        for (char16_t c : word)
            if (!Language::IsWordCharacter(c, true))
                std::abort();
        words += word.empty() ? 0 : 1;
    }
    if (words != language.CountWords(text))
        std::abort();

    const std::uint32_t maxLength = size != 0 ? data[0] % 16 : 5;
    Vorsk::ByteStreamBuf buffer(std::string(reinterpret_cast<const char*>(data), size));
    VorskFile::FastBufferedStreamInput input(buffer);
    for (;;) {
        const bool cut = language.FindWord(input, word, maxLength);
        if (word.empty())
            break;
        if (word.size() > maxLength || (cut && word.size() != maxLength))
            std::abort();
    }
    std::u16string excerpt;
    language.GetExcerpt(text, excerpt, maxLength);
    excerpt.clear();
    language.GetExcerpt(buffer, excerpt, maxLength);
    return 0;
}
