#pragma once
// printf-style formatting into a std::string, for the library's messages
// ("List index out of bounds: %d").

#include <Pavex/PavexExport.h>

#include <string>

namespace Pavex {

PAVEX_EXPORT std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Pavex
