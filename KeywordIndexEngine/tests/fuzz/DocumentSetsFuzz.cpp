// The readers of stored document sets (the blocks of the document-id lists
// and of the security lists) over damaged bytes. The first four bytes give
// the width of the set (taken modulo 2^24, the document ids), the fifth
// chooses the form (even: one snapshot and deltas with removals; odd: two
// snapshots and increments, as the security lists store them); the rest is
// the block. A reader either refuses the block with KIEIndexFileDamaged or
// yields sets no wider than it was given.

#include <KeywordIndexEngine/KIEIndexFileDamaged.h>

#include "../../src/files/DocumentSetBlocks.h"

#include <VorskCore/VorskBitVector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    std::uint32_t width;
    std::memcpy(&width, data, 4);
    width %= Tolvan::DocumentSets::MAX_DOCUMENT_ID + 1;
    const bool security = (data[4] & 1) != 0;
    const std::uint8_t* block = data + 5;
    const std::size_t length = size - 5;
    const std::string name = "fuzz";
    Vorsk::BitVector first(width + 1, false);
    Vorsk::BitVector second(width + 1, false);
    try {
        std::size_t position = Tolvan::DocumentSets::ReadSnapshot(block, length, 0, first, name);
        if (security) {
            position = Tolvan::DocumentSets::ReadSnapshot(block, length, position, second, name);
            while (position < length) {
                const std::uint8_t flags = block[position++];
                if ((flags & 1) != 0)
                    position = Tolvan::DocumentSets::ApplyIDList(block, length, position, first, true, name);
                if ((flags & 2) != 0)
                    position = Tolvan::DocumentSets::ApplyIDList(block, length, position, second, true, name);
            }
        } else {
            Tolvan::DocumentSets::ApplyDeltas(block, length, position, first, true, name);
        }
    } catch (const Tolvan::KIEIndexFileDamaged&) {
        return 0;
    }
    if (first.size() != width + 1 || second.size() != width + 1)
        std::abort();
    return 0;
}
