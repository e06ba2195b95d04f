#pragma once
// glibc's iconv(3), the plain-text converter's reference in its tests and
// benchmark: bytes re-encoded from one charset into another.

#include <iconv.h>

#include <optional>
#include <string>

namespace ZorvoConverters::Testing {

// `bytes` in `from` re-encoded in `to`; nothing when iconv refuses them
// (a character `to` lacks, an invalid sequence, an unknown charset).
inline std::optional<std::string> Iconv(const std::string& bytes, const char* from, const char* to)
{
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* target = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(descriptor, &in, &inLeft, &target, &outLeft);
    iconv_close(descriptor);
    if (done == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace ZorvoConverters::Testing
