#pragma once
// The stemmer interface. A stemmer reduces a word to the stem under which
// the keyword index stores and matches it. Stems are stored in index files,
// so what a stemmer makes of a word must never change once released.
//
// Stemmers expect words already folded as their callers fold them (lower
// case; the suffix-table stemmers keep accents); they fold nothing
// themselves, and a word outside a stemmer's gate is returned unchanged.
// Every operation is const and keeps no state, so one stemmer serves any
// number of threads.

#include <VorskLanguage/VorskLanguageExport.h>

#include <string>

namespace VorskLanguage {

class VORSKLANGUAGE_EXPORT StemmingBase {
public:
    virtual ~StemmingBase();

    // Writes the stem of `in` into `out`, replacing out's content.
    virtual void StemWord(const std::u16string& in, std::u16string& out) const = 0;

    // Stems each piece between spaces (U+0020). Spaces are kept where they
    // are, so empty pieces (two spaces in a row, a leading or trailing
    // space) stem to empty pieces and the phrase keeps its shape.
    void StemPhrase(const std::u16string& phrase, std::u16string& out) const;
};

} // namespace VorskLanguage
