// Converts arbitrary bytes with one Unicode form's reader or writer (a
// ContinuedConversion), or from one form to another (a ConversionClass),
// whole and in source blocks of a few bytes: both must give the same bytes
// and leave the same tail unconsumed, whatever the input (marks anywhere,
// lone surrogates, cut and invalid sequences). The first byte chooses the
// conversion, the second the block size.

#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConversionClass.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Converted {
    std::string output;
    std::string left;
};

template <class Conversion>
Converted InBlocks(Conversion convert, const std::uint8_t* data, std::size_t size, std::size_t block)
{
    Converted result;
    std::string pending;
    char target[64];
    std::size_t next = 0;
    do {
        const std::size_t take = block < size - next ? block : size - next;
        pending.append(reinterpret_cast<const char*>(data + next), take);
        next += take;
        for (;;) {
            std::uint32_t consumed = 0;
            std::uint32_t produced = 0;
            convert(pending.data(), static_cast<std::uint32_t>(pending.size()), consumed, target, sizeof target,
                    produced, false, false);
            result.output.append(target, produced);
            pending.erase(0, consumed);
            if (consumed == 0)
                break;
        }
    } while (next < size);
    result.left = pending;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const Vorsk::CHARSET FORMS[] = {1200, 1201, 1210, 1211, 65001, 65010};
    const Vorsk::CHARSET source = FORMS[(data[0] / 3) % 6];
    const Vorsk::CHARSET target = FORMS[(data[0] / 18) % 6];
    const std::size_t block = 1 + data[1] % 9;
    Converted whole;
    Converted blocks;
    if (data[0] % 3 == 2) {
        const VorskCharset::Conv::ConversionClass chain(source, target);
        whole = InBlocks(chain, data + 2, size - 2, size);
        blocks = InBlocks(chain, data + 2, size - 2, block);
    } else {
        const VorskCharset::Conv::ContinuedConversion function(data[0] % 3 == 0
                                                                   ? VorskCharset::Conv::MbToWcConversionFunction(source)
                                                                   : VorskCharset::Conv::WcToMbConversionFunction(source));
        whole = InBlocks(function, data + 2, size - 2, size);
        blocks = InBlocks(function, data + 2, size - 2, block);
    }
    if (whole.output != blocks.output || whole.left != blocks.left)
        __builtin_trap();
    return 0;
}
