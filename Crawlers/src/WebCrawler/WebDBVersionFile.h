#pragma once
// The version file beside each web table: a decimal number, no sign, no
// zeros in front, no line end ("3", "4", "5").

#include <cstdint>
#include <string>

namespace Tolvan {

// When the file `name` exists, reads the number in it (white space before
// it skipped) and calls `throwBadVersion` unless it is `version`; a file
// without a decimal number of at most 16 bits counts as another version and
// is left as it is. A missing file is created holding `version`, written
// whole or not at all. A version file is never rewritten.
void CheckWebDBVersion(const std::string& name, std::uint16_t version, void (*throwBadVersion)());

} // namespace Tolvan
