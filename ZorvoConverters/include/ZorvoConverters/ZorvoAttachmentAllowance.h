#pragma once
// What the conversion of one document may still attach.
//
// A crawled document carries one budget down to every document found inside
// it, however deep: a number of levels of attachments below it, a number of
// attachments and a total of inflated bytes. The indexer hands each
// conversion the share of that budget that is left (the levels left below
// the document converted, the attachments and bytes not yet taken by the
// other documents of the same crawled document); a converter that finds
// documents inside the one it converts takes each from the allowance before
// it inflates it, and stops at the first that passes a bound. What came
// before stays attached; which bound stopped it is recorded, for the log.
//
// A plain value, header only, so that the indexer's shared types carry it
// without linking the conversion framework. The defaults are the bounds of a
// crawled document when nothing else is configured.

#include <cstdint>

namespace ZorvoConvertersNS {

struct AttachmentAllowance {
    // The bound an attachment passed first.
    enum Bound : std::uint8_t {
        NO_BOUND = 0,
        DEPTH_BOUND = 1, // the document lies as deep as attachments may go
        COUNT_BOUND = 2, // the number of attachments
        BYTES_BOUND = 3, // the total of their inflated bytes
    };

    // Levels of attachments below a crawled document, attachments and
    // inflated bytes in all.
    static constexpr std::uint32_t DEFAULT_DEPTH = 10;
    static constexpr std::uint32_t DEFAULT_COUNT = 10000;
    static constexpr std::uint64_t DEFAULT_BYTES = std::uint64_t(1) << 30;

    // Levels of attachments still allowed below the document: 0 takes none
    // of its attachments (they would lie deeper than allowed).
    std::uint32_t Depth = DEFAULT_DEPTH;
    // Attachments still allowed.
    std::uint32_t Count = DEFAULT_COUNT;
    // Inflated bytes still allowed.
    std::uint64_t Bytes = DEFAULT_BYTES;
    // The first bound an attachment passed, NO_BOUND while none did.
    Bound Reached = NO_BOUND;

    // Takes one attachment of `bytes` inflated bytes: true when it fits,
    // counted; false when it passes a bound, which is recorded when it is
    // the first one passed. Nothing is taken on false.
    bool Take(std::uint64_t bytes)
    {
        const Bound passed = Depth == 0 ? DEPTH_BOUND : Count == 0 ? COUNT_BOUND : bytes > Bytes ? BYTES_BOUND : NO_BOUND;
        if (passed != NO_BOUND) {
            if (Reached == NO_BOUND)
                Reached = passed;
            return false;
        }
        --Count;
        Bytes -= bytes;
        return true;
    }

    bool operator==(const AttachmentAllowance&) const = default;
};

} // namespace ZorvoConvertersNS
