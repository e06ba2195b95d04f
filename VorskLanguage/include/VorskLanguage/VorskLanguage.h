#pragma once
// The language object: the entry point of the language library for every
// caller that handles text word by word. It owns the stemmer chosen by its
// stemming type.

#include <cstdint>

namespace VorskLanguage {

class StemmingBase;

class Language {
public:
    // The stemmer a language object creates. The value is stored with every
    // physical index, so the numbers never change.
    enum StemmingType : std::int32_t {
        NO_STEMMING = 0,
        PORTER_STEMMING = 1,
        STEMMY_300 = 2,
        STEMMY_301 = 3,
    };
};

} // namespace VorskLanguage
