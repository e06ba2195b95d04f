#pragma once
// Text helpers shared by the two halves of the path class (its text
// algorithms and its file-system operations), for both character types.

#include <Platform/Utf8.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace VorskFile::PathText {

// An ASCII literal in the character type C.
template <class C>
std::basic_string<C> Literal(std::string_view ascii)
{
    return std::basic_string<C>(ascii.begin(), ascii.end());
}

// The kernel's bytes of a path (UTF-8 for a well-formed name). A wide path
// holds a name that is not UTF-8 in the exact form of Platform's file-name
// conversion, which gives its bytes back.
inline const std::string& ToUtf8(const std::string& text)
{
    return text;
}
inline std::string ToUtf8(const std::u16string& text)
{
    return Platform::NarrowFileName(text);
}

// The UTF-16 form of a path, every byte kept (see ToUtf8).
inline std::u16string ToUtf16(const std::string& text)
{
    return Platform::WidenFileName(text);
}
inline const std::u16string& ToUtf16(const std::u16string& text)
{
    return text;
}

// A path's bytes in the character type C (see ToUtf16).
template <class C>
std::basic_string<C> FromUtf8(std::string_view text);
template <>
inline std::string FromUtf8<char>(std::string_view text)
{
    return std::string(text);
}
template <>
inline std::u16string FromUtf8<char16_t>(std::string_view text)
{
    return Platform::WidenFileName(text);
}

// Whether the text is a network name: exactly two slashes, then a name.
template <class C>
bool IsNetworkName(const std::basic_string<C>& text)
{
    return text.size() > 2 && text[0] == C('/') && text[1] == C('/') && text[2] != C('/');
}

// The server of a network name: the text between the two leading slashes
// and the next one.
template <class C>
std::basic_string<C> ServerOfNetworkName(const std::basic_string<C>& text)
{
    const std::size_t end = text.find(C('/'), 2);
    return text.substr(2, end == std::basic_string<C>::npos ? std::basic_string<C>::npos : end - 2);
}

// ASCII letters lowered, every other code unit kept.
template <class C>
C AsciiLower(C c)
{
    return c >= C('A') && c <= C('Z') ? C(c - C('A') + C('a')) : c;
}

} // namespace VorskFile::PathText
