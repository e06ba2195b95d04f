#pragma once
// Text helpers of the file crawler's sources.

#include <string>

namespace Tolvan::FileCrawling {

inline bool StartsWith(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace Tolvan::FileCrawling
