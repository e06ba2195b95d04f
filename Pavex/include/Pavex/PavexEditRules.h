#pragma once
// The edit boxes' Ctrl+Backspace: deleting the word before the caret.
//
// Separators are the blank and the 19 characters ! " & ' ( ) . / : ; < = > ?
// [ ] { | }; every other character, control characters and all characters
// above 127 included, belongs to a word. From the caret back, separators
// before the first word character are passed over; after a word character
// the first separator met is where the cut goes: the text keeps everything
// up to and including it (nothing, when there is none) and then the text
// after the caret.

#include <cstddef>
#include <string>
#include <type_traits>

namespace Pavex {

constexpr bool IsWordSeparator(char32_t c) noexcept
{
    return c == 0x20 || c == 0x21 || c == 0x22 || (c >= 0x26 && c <= 0x29) || c == 0x2E || c == 0x2F ||
           (c >= 0x3A && c <= 0x3F) || c == 0x5B || c == 0x5D || (c >= 0x7B && c <= 0x7D);
}

// The text without the word before `caret` (a count of units of the string)
// and the new caret; false (and nothing changed) when the caret is at 0, the
// text is empty or the caret lies beyond it.
template <class String>
bool DeleteWordBeforeCaret(const String& text, std::size_t caret, String& result, std::size_t& newCaret)
{
    if (text.empty() || caret == 0 || caret > text.size())
        return false;
    std::size_t keep = 0;
    bool word = false;
    for (std::size_t i = caret; i > 0; --i) {
        const char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<typename String::value_type>>(text[i - 1]));
        if (IsWordSeparator(c)) {
            if (word) {
                keep = i;
                break;
            }
        } else {
            word = true;
        }
    }
    result = text.substr(0, keep) + text.substr(caret);
    newCaret = caret + result.size() - text.size();
    return true;
}

} // namespace Pavex
