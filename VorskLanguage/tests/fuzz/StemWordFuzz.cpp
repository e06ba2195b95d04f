// Feeds arbitrary UTF-16 words to every stemmer: each must return a stem
// (no crash, no read outside the word), the suffix-table stems must keep
// their length bounds, and a second run must give the same stem.

#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskPorterStemming.h>
#include <VorskLanguage/VorskStemmy.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string word(size / 2, u'\0');
    if (!word.empty())
        std::memcpy(word.data(), data, word.size() * 2);

    const VorskLanguage::NoStemming none;
    const VorskLanguage::PorterStemming porter;
    const VorskLanguage::Stemmy300 stemmy300;
    const VorskLanguage::Stemmy301 stemmy301;
    const VorskLanguage::StemmingBase* stemmers[] = {&none, &porter, &stemmy300, &stemmy301};
    std::u16string stem, again;
    for (const VorskLanguage::StemmingBase* stemmer : stemmers) {
        stemmer->StemWord(word, stem);
        stemmer->StemWord(word, again);
        if (stem != again)
            std::abort();
        if (stemmer == &stemmy300 || stemmer == &stemmy301) {
            if (stem != word && (stem.size() > 20 || stem.size() < 4))
                std::abort();
        }
        stemmer->StemPhrase(word, stem);
    }
    return 0;
}
