#pragma once
// The configuration's lookup errors, shared by its two sources. The
// parameters are the names held by the handle or given by the caller.

#include <string>

namespace Vorsk::ConfigErrors {

[[noreturn]] void ThrowSectionNotFound(const std::u16string& section);
[[noreturn]] void ThrowValueNotFound(const std::u16string& value);
[[noreturn]] void ThrowValueAlreadyExists(const std::u16string& section, const std::u16string& value);
[[noreturn]] void ThrowInvalidConversion(const std::u16string& section, const std::u16string& value);

} // namespace Vorsk::ConfigErrors
