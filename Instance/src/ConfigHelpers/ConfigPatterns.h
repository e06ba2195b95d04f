#pragma once
// The two patterns of the configuration checks (Vorsk::RegularExpression,
// compiled at their first use): Perl syntax, case-sensitive, matched
// against the whole text byte by byte (\w is ASCII letters, digits and
// "_"; a byte outside ASCII matches nothing). A text so long or so
// tangled that the engine gives up on it is refused.

#include <string>

namespace Tolvan::ConfigPatterns {

// One e-mail address: at least two characters after the last dot.
bool IsMailAddress(const std::string& text);
// A host or domain name: dot-separated parts of letters, digits, "-" and "_".
bool IsHostName(const std::string& text);

} // namespace Tolvan::ConfigPatterns
