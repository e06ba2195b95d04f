// The unique id reader of the search objects over arbitrary texts: it must
// answer for every text (never crash or read past it), and an id it reads
// must come back the same from the text the search objects write for it.
//
// Input: the text, its bytes taken in pairs as UTF-16 units (a last odd
// byte as one unit), except that bytes below 0x80 standing alone (a pair
// whose high byte is 0xFF) stay ASCII, so digits and separators are common.

#include "UniqueID.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0x80 && (i + 1 >= size || data[i + 1] != 0xFF)) {
            text.push_back(static_cast<char16_t>(data[i]));
            continue;
        }
        const std::uint8_t high = i + 1 < size ? data[i + 1] : 0;
        text.push_back(static_cast<char16_t>(data[i] | high << 8));
        ++i;
    }
    Tolvan::DocumentAddress address;
    if (!KytoSearch::ReadUniqueID(text, address))
        return 0;
    const std::string written = std::to_string(address.GetPhysicalIndexID()) + "." +
                                std::to_string(address.GetMirrorID()) + "." + std::to_string(address.GetSliceID()) +
                                "." + std::to_string(address.GetDocumentID());
    Tolvan::DocumentAddress again;
    if (!KytoSearch::ReadUniqueID(std::u16string(written.begin(), written.end()), again) ||
        again.GetPhysicalIndexID() != address.GetPhysicalIndexID() || again.GetMirrorID() != address.GetMirrorID() ||
        again.GetSliceID() != address.GetSliceID() || again.GetDocumentID() != address.GetDocumentID())
        std::abort();
    return 0;
}
