#pragma once
// The two patterns of the configuration checks, compiled once when the
// library loads: Perl syntax, case-sensitive, matched against the whole
// text, in the "C" locale (\w is ASCII letters, digits and "_"). A pattern
// that does not compile fails the library's load.

#include <string>

namespace Tolvan::ConfigPatterns {

// One e-mail address: at least two characters after the last dot.
bool IsMailAddress(const std::string& text);
// A host or domain name: dot-separated parts of letters, digits, "-" and "_".
bool IsHostName(const std::string& text);

} // namespace Tolvan::ConfigPatterns
