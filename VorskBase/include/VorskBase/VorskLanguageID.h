#pragma once
// Language identifiers.
//
// A LANGUAGE names the language of a text. 0 means that no reliable guess
// was made and -1 that the language is not one the system knows; English,
// French, German and Spanish (1, 2, 4, 5) have word tables of their own.
// The values are stored with documents and compared by number across
// libraries: they never change.

#include <cstdint>

namespace Vorsk {

using LANGUAGE = std::int32_t;

inline constexpr LANGUAGE LANGUAGE_UNSUPPORTED = -1;
inline constexpr LANGUAGE LANGUAGE_UNSURE = 0;
inline constexpr LANGUAGE LANGUAGE_ENGLISH = 1;
inline constexpr LANGUAGE LANGUAGE_FRENCH = 2;
inline constexpr LANGUAGE LANGUAGE_GERMAN = 4;
inline constexpr LANGUAGE LANGUAGE_SPANISH = 5;

} // namespace Vorsk
