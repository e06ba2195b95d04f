/*
 * Builds the key that the web tables share, and computes the source that follows another in the
 * order physical index, collection, source id.
 */
#include <Crawlers/WebDBKey.h>

#include <Tolvan/Document.h>

namespace Tolvan {

WebDBKey MakeWebDBKey(const SourceKey& source, const std::u16string& uri)
{
    WebDBKey key{source, std::string()};
    ConvertUriInString(uri, key.URI);
    return key;
}

bool NextWebDBSource(const SourceKey& source, SourceKey& next)
{
    // The three ids as one 48-bit number, plus one.
    const std::uint64_t number = (std::uint64_t(source.GetPhysicalIndexID()) << 32) |
                                 (std::uint64_t(source.GetCollectionID()) << 16) | source.GetSourceID();
    // All three ids are 65535: there is no following source, and `next` is left untouched.
    if (number == 0xFFFFFFFFFFFFu)
        return false;
    // The casts cut the number back into ids, so a carry moves up: (1, 2, 65535) is followed by
    // (1, 3, 0).
    const std::uint64_t following = number + 1;
    next = SourceKey(static_cast<std::uint16_t>(following >> 32), static_cast<std::uint16_t>(following >> 16),
                     static_cast<std::uint16_t>(following));
    return true;
}

} // namespace Tolvan
