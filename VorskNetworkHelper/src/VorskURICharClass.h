#pragma once
// The character sets of addresses: which ASCII characters each part of an
// address may hold unescaped. Every printable ASCII character (U+0020 to
// U+007E) is in ALL_URI_CHARS, so an ASCII character outside it is a
// control character.

#include <array>
#include <string_view>

namespace VorskNetwork::Detail {

struct URICharClass {
    std::array<bool, 128> member{};

    constexpr explicit URICharClass(std::string_view characters)
    {
        for (char c : characters)
            member[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool Has(char16_t c) const { return c < 128 && member[c]; }

    static const URICharClass ALPHANUM;
    static const URICharClass DIGITS;
    static const URICharClass HEX_DIGITS;
    static const URICharClass PATH_CHARS;
    static const URICharClass URIC_CHARS;
    static const URICharClass USERINFO_CHARS;
    static const URICharClass ALL_URI_CHARS;
};

#define VORSK_URI_ALPHANUM "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"
#define VORSK_URI_URIC VORSK_URI_ALPHANUM "-_.!~*'();/?:@&=+$,"

inline constexpr URICharClass URICharClass::ALPHANUM{VORSK_URI_ALPHANUM};
inline constexpr URICharClass URICharClass::DIGITS{"1234567890"};
inline constexpr URICharClass URICharClass::HEX_DIGITS{"0123456789abcdefABCDEF"};
inline constexpr URICharClass URICharClass::PATH_CHARS{VORSK_URI_ALPHANUM "-_.!~*'():@&=+$,/;"};
inline constexpr URICharClass URICharClass::URIC_CHARS{VORSK_URI_URIC};
inline constexpr URICharClass URICharClass::USERINFO_CHARS{VORSK_URI_ALPHANUM "-_.!~*'();:&=+$,"};
inline constexpr URICharClass URICharClass::ALL_URI_CHARS{VORSK_URI_URIC " \"#%<>[]\\^`{}|"};

#undef VORSK_URI_URIC
#undef VORSK_URI_ALPHANUM

} // namespace VorskNetwork::Detail
