#pragma once
// Operations a buffer of this library does not offer: calling one is a
// programming error, reported as std::logic_error with the operation's text.

#include <stdexcept>

namespace VorskCompression::Detail {

[[noreturn]] inline void NotImplemented(const char* what)
{
    throw std::logic_error(what);
}

} // namespace VorskCompression::Detail
