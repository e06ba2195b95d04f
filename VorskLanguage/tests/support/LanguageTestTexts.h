#pragma once
// Real texts for the analysis tests and benchmarks: the GPL-3 text of
// base-files and man pages of manpages, manpages-fr, manpages-de and
// manpages-es rendered with groff (groff-base).

#include <VorskBase/VorskLanguageID.h>

#include <string>
#include <vector>

namespace LanguageTestTexts {

struct Text {
    std::string name;
    Vorsk::LANGUAGE language;
    std::u16string text;
};

// The texts, read once per process; a page that is missing, or that groff
// cannot render, is left out (so the list is empty without them). Pages are
// rendered once per build folder (VORSK_LANGUAGE_TEXTS_CACHE names where they
// are kept; without it, every process renders them).
const std::vector<Text>& RealTexts();

// The names of the pages looked for in each language (man7).
const std::vector<std::string>& PageNames();

} // namespace LanguageTestTexts
