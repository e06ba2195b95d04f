#pragma once
// The identity stemmer (stemming type 0).

#include <VorskLanguage/VorskStemmingBase.h>

namespace VorskLanguage {

class NoStemming : public StemmingBase {
public:
    void StemWord(const std::u16string& in, std::u16string& out) const override;
};

} // namespace VorskLanguage
