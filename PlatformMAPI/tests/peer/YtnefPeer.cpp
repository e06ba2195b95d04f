#include "YtnefPeer.h"

#include <cstdlib>
#include <vector>

extern "C" {
#include <ytnef.h>
}

namespace PlatformMAPIPeer {

std::optional<std::string> YtnefDecompressRTF(const std::string& compressed)
{
    std::vector<BYTE> bytes(compressed.begin(), compressed.end());
    variableLength property;
    property.data = bytes.data();
    property.size = static_cast<int>(bytes.size());
    int size = 0;
    BYTE* decoded = DecompressRTF(&property, &size);
    if (decoded == nullptr)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(decoded), static_cast<std::size_t>(size));
    std::free(decoded);
    return text;
}

} // namespace PlatformMAPIPeer
