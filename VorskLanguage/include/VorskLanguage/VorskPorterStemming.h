#pragma once
// The English Porter stemmer (stemming type 1), in the rule-table form that
// the indexes were built with: every step is a list of (old suffix, new
// suffix, minimum measure, condition) rules tried in order, and the first
// rule that fires ends its step.
//
// The gate: a word of fewer than 5 or more than 63 characters, or one with
// any character outside "a".."z", is returned unchanged.
//
// This form differs from the reference algorithm in five places that
// stored stems depend on: a shorter suffix of a step is tried after a
// longer one failed its condition; "sion" and "tion" are measured without
// their "s" or "t"; the final "ll" is measured before the double letter;
// step 2 knows "fulnes" (never "fulness"); and step 1b undoes only the
// doubles bb dd ff gg mm nn pp rr tt ww xx.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskStemmingBase.h>

namespace VorskLanguage {

class VORSKLANGUAGE_EXPORT PorterStemming : public StemmingBase {
public:
    void StemWord(const std::u16string& in, std::u16string& out) const override;
};

} // namespace VorskLanguage
