#pragma once
// The suffix-table stemmers (stemming types 2 and 3). Each table holds the
// English, French, Spanish and German suffixes together, so one stemmer
// serves all four languages at once; the two differ only in their tables
// (see VorskStemmyImpl.h).

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskStemmingBase.h>

namespace VorskLanguage {

class VORSKLANGUAGE_EXPORT Stemmy300 : public StemmingBase {
public:
    void StemWord(const std::u16string& in, std::u16string& out) const override;
};

class VORSKLANGUAGE_EXPORT Stemmy301 : public StemmingBase {
public:
    void StemWord(const std::u16string& in, std::u16string& out) const override;
};

} // namespace VorskLanguage
