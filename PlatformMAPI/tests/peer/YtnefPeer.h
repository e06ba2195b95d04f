#pragma once
// libytnef's compressed RTF decoder, the comparison peer of ours. Its
// headers define mail names as macros, so they stay inside YtnefPeer.cpp.

#include <optional>
#include <string>

namespace PlatformMAPIPeer {

// The RTF libytnef decodes from a whole compressed property; none when it refuses.
std::optional<std::string> YtnefDecompressRTF(const std::string& compressed);

} // namespace PlatformMAPIPeer
