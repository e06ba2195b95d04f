#pragma once
// ASCII-only character helpers of the HTML readers: tag and parameter names
// are compared without regard to case, whatever the page's charset.

namespace VorskParser::Ascii {

inline char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace VorskParser::Ascii
