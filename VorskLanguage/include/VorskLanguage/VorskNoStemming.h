#pragma once
// The identity stemmer (stemming type 0).

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskStemmingBase.h>

namespace VorskLanguage {

class VORSKLANGUAGE_EXPORT NoStemming : public StemmingBase {
public:
    void StemWord(const std::u16string& in, std::u16string& out) const override;
};

} // namespace VorskLanguage
