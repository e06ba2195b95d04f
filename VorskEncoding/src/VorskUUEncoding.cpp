// The data lines of a uuencoded file.

#include "VorskLineReader.h"
#include "VorskTextEncodings.h"

#include <string_view>

namespace VorskEncoding::Detail {

namespace {

// The character of a 6-bit value; the zero value is written as "`", which,
// unlike a space, survives the trimming of line ends.
char Character(std::uint32_t value)
{
    return value == 0 ? '`' : static_cast<char>(value + 32);
}

std::uint32_t Value(char c) { return (static_cast<std::uint8_t>(c) - 32u) & 63u; }

void PutLine(Output& out, const std::uint8_t* bytes, std::uint32_t count)
{
    out.Put(static_cast<std::uint8_t>(Character(count)));
    for (std::uint32_t i = 0; i < count; i += 3) {
        const std::uint32_t bits = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                                   (i + 1 < count ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
                                   (i + 2 < count ? bytes[i + 2] : 0);
        out.Put(static_cast<std::uint8_t>(Character((bits >> 18) & 63)));
        out.Put(static_cast<std::uint8_t>(Character((bits >> 12) & 63)));
        out.Put(static_cast<std::uint8_t>(Character((bits >> 6) & 63)));
        out.Put(static_cast<std::uint8_t>(Character(bits & 63)));
    }
    out.Put('\n');
}

} // namespace

void UUEncoding::Encode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    Output out(target);
    std::uint8_t line[LINE_BYTES];
    std::uint32_t held = 0;
    ForEachBlock(source, [&](const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            line[held++] = bytes[i];
            if (held == LINE_BYTES) {
                PutLine(out, line, held);
                held = 0;
            }
        }
    });
    if (held != 0)
        PutLine(out, line, held);
    out.Flush();
}

void UUEncoding::Decode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    Output out(target);
    bool ended = false;
    ForEachLine(source, [&](std::string_view line, std::string_view) {
        if (ended || line.empty())
            return;
        std::uint32_t remaining = Value(line[0]);
        if (remaining == 0) {
            ended = true;
            return;
        }
        // Groups of four characters give three bytes; characters missing at
        // the end of a short line count as zero.
        for (std::size_t i = 1; remaining != 0; i += 4) {
            std::uint32_t bits = 0;
            for (std::size_t k = 0; k < 4; ++k)
                bits = (bits << 6) | (i + k < line.size() ? Value(line[i + k]) : 0);
            for (int shift = 16; shift >= 0 && remaining != 0; shift -= 8, --remaining)
                out.Put(static_cast<std::uint8_t>(bits >> shift));
        }
    });
    out.Flush();
}

} // namespace VorskEncoding::Detail
