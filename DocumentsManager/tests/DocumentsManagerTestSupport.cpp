#include "DocumentsManagerTestSupport.h"

#include <limits>
#include <random>

namespace DocumentsManagerNS::Testing {

std::string Data::Bytes()
{
    std::string bytes;
    SeekG(0);
    Copy(bytes, std::numeric_limits<std::uint32_t>::max());
    return bytes;
}

DocumentsManagerConfig StoreConfig(const std::string& folder, bool readOnly, bool accessTime)
{
    return DocumentsManagerConfig(folder, "Repository", 524288, 1048576, accessTime, readOnly);
}

std::string Filler(std::uint32_t size, std::uint32_t seed)
{
    static const char* const WORDS[] = {"index ", "document ", "store ", "block ", "commit ", "log ", "<p>", "</p>\n"};
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += WORDS[random() % 8];
        if (random() % 7 == 0)
            text += static_cast<char>('A' + random() % 26);
    }
    text.resize(size);
    return text;
}

} // namespace DocumentsManagerNS::Testing
