// The byte mutations of the fuzz driver's short runs.

#include "VorskFuzzMutator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

namespace Vorsk::Testing {

namespace {

// Values that sit on the edges readers check: zero, one, all bits set, the
// signed limits, powers of two around the usual size fields.
constexpr std::array<std::uint64_t, 14> INTERESTING = {
    0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
};

// The value of `width` bytes at `at`, little- or big-endian.
std::uint64_t ReadInteger(const std::string& bytes, std::size_t at, std::size_t width, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // The most significant byte is taken first, whichever end it sits at: the bytes 34 12 read
        // little-endian give 0x12, then 0x1234.
        const std::size_t from = bigEndian ? at + i : at + width - 1 - i;
        value = (value << 8) | static_cast<std::uint8_t>(bytes[from]);
    }
    return value;
}

// Stores the low byte first and drops whatever does not fit in `width`, so 0x10000 written as two
// bytes leaves 00 00.
void WriteInteger(std::string& bytes, std::size_t at, std::size_t width, bool bigEndian, std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t to = bigEndian ? at + width - 1 - i : at + i;
        bytes[to] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

} // namespace

// A limit of 0 is raised to 1, so that the single byte ChangeByte gives an empty input still fits.
FuzzMutator::FuzzMutator(std::uint64_t seed, std::size_t maxLength)
    : m_Random(seed), m_MaxLength(std::max<std::size_t>(maxLength, 1))
{
}

// A bound of 0 uses up no random number. The order and number of draws decide every later input,
// so changing either changes what a given seed reproduces.
std::size_t FuzzMutator::Below(std::size_t bound)
{
    return bound == 0 ? 0 : static_cast<std::size_t>(m_Random() % bound);
}

// Needs `low` <= `high`, as the subtraction is unsigned; callers rule out empty ranges first.
std::size_t FuzzMutator::Between(std::size_t low, std::size_t high)
{
    return low + Below(high - low + 1);
}

std::uint8_t FuzzMutator::Byte()
{
    return static_cast<std::uint8_t>(m_Random());
}

std::string FuzzMutator::Next(const std::vector<std::string>& corpus)
{
    std::string bytes = corpus[Below(corpus.size())];
    // A seed over the limit loses its tail before the mutations, so they work on bytes that can
    // stay in the result.
    if (bytes.size() > m_MaxLength)
        bytes.resize(m_MaxLength);
    Mutate(bytes, corpus);
    return bytes;
}

// Applies one to five random mutations, each to the result of the one before. A mutation that
// cannot work on the present bytes hands over to another, and these chains end in ChangeByte,
// which accepts an empty input.
void FuzzMutator::Mutate(std::string& bytes, const std::vector<std::string>& corpus)
{
    const std::size_t depth = Between(1, 5);
    for (std::size_t step = 0; step < depth; ++step) {
        switch (Below(8)) {
        case 0: EraseBytes(bytes); break;
        case 1: InsertBytes(bytes); break;
        case 2: ChangeByte(bytes); break;
        case 3: FlipBit(bytes); break;
        case 4: ChangeInteger(bytes); break;
        case 5: ChangeAsciiNumber(bytes); break;
        case 6: CopyPart(bytes); break;
        default: CrossOver(bytes, corpus[Below(corpus.size())]); break;
        }
    }
    // CrossOver's append and a longer number from ChangeAsciiNumber can pass the limit between
    // steps; this cut restores it.
    if (bytes.size() > m_MaxLength)
        bytes.resize(m_MaxLength);
}

void FuzzMutator::EraseBytes(std::string& bytes)
{
    if (bytes.size() <= 1) {
        InsertBytes(bytes);
        return;
    }
    // At least two bytes are left here, so the half is at least 1. Five bytes lose one or two, and
    // at most 16 go at once from longer inputs.
    const std::size_t count = Between(1, std::min<std::size_t>(bytes.size() / 2, 16));
    bytes.erase(Below(bytes.size() - count + 1), count);
}

void FuzzMutator::InsertBytes(std::string& bytes)
{
    if (bytes.size() >= m_MaxLength) {
        ChangeByte(bytes);
        return;
    }
    // At least 1 after the check above, which also keeps this subtraction from wrapping when an
    // earlier step went over the limit.
    const std::size_t room = m_MaxLength - bytes.size();
    const std::size_t at = Below(bytes.size() + 1);
    if (Below(2) == 0) {
        // A few random bytes.
        std::string inserted(std::min<std::size_t>(Between(1, 8), room), '\0');
        for (char& c : inserted)
            c = static_cast<char>(Byte());
        bytes.insert(at, inserted);
    } else {
        // A run of one byte: long fields, padding, repeated markers.
        const std::uint8_t value = Below(2) == 0 ? Byte() : (Below(2) == 0 ? 0x00 : 0xFF);
        bytes.insert(at, std::min<std::size_t>(Between(1, 128), room), static_cast<char>(value));
    }
}

void FuzzMutator::ChangeByte(std::string& bytes)
{
    if (bytes.empty()) {
        bytes.push_back(static_cast<char>(Byte()));
        return;
    }
    bytes[Below(bytes.size())] = static_cast<char>(Byte());
}

void FuzzMutator::FlipBit(std::string& bytes)
{
    if (bytes.empty()) {
        ChangeByte(bytes);
        return;
    }
    bytes[Below(bytes.size())] ^= static_cast<char>(1u << Below(8));
}

void FuzzMutator::ChangeInteger(std::string& bytes)
{
    constexpr std::size_t WIDTHS[] = {1, 2, 4, 8};
    std::size_t width = WIDTHS[Below(4)];
    // Halves the width until it fits: with three bytes, 8 becomes 4 and then 2. Only an empty
    // input still fails the test below.
    while (width > bytes.size() && width > 1)
        width /= 2;
    if (width > bytes.size()) {
        ChangeByte(bytes);
        return;
    }
    const std::size_t at = Below(bytes.size() - width + 1);
    const bool bigEndian = Below(2) == 0;
    std::uint64_t value;
    switch (Below(3)) {
    case 0:
        value = INTERESTING[Below(INTERESTING.size())];
        break;
    // The std::min stops the subtraction at 0 when 2 is drawn for a one-byte input.
    case 1:
        // The input's own length, or near it: sizes that point to its end.
        value = bytes.size() - std::min<std::size_t>(Below(3), bytes.size());
        break;
    default: {
        // The sum may wrap, which is harmless as only the low `width` bytes are written back:
        // 0x0005 minus 16 in two bytes becomes 0xFFF5.
        const std::uint64_t delta = Between(1, 16);
        value = ReadInteger(bytes, at, width, bigEndian);
        value = Below(2) == 0 ? value + delta : value - delta;
        break;
    }
    }
    if (Below(4) == 0)
        value = ~value; // and the negative side
    WriteInteger(bytes, at, width, bigEndian, value);
}

void FuzzMutator::ChangeAsciiNumber(std::string& bytes)
{
    // The search runs forward only, so a start inside a number changes just its tail: from the
    // third digit of "1234", adding one to 34 gives "1235". An empty input falls through to
    // ChangeInteger.
    const std::size_t start = Below(bytes.size());
    std::size_t begin = start;
    while (begin < bytes.size() && !std::isdigit(static_cast<unsigned char>(bytes[begin])))
        ++begin;
    if (begin == bytes.size()) {
        ChangeInteger(bytes);
        return;
    }
    std::size_t end = begin;
    std::uint64_t value = 0;
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) {
        // Once another digit might overflow, the remaining digits are skipped but still counted in
        // `end`, so the whole run is replaced.
        if (value < std::numeric_limits<std::uint64_t>::max() / 10)
            value = value * 10 + static_cast<std::uint64_t>(bytes[end] - '0');
        ++end;
    }
    // Unsigned wrapping is wanted as an edge value: 0 minus one becomes 18446744073709551615, so
    // one digit can turn into twenty. Leading zeros are lost, "007" plus one giving "8".
    switch (Below(6)) {
    case 0: ++value; break;
    case 1: --value; break;
    case 2: value *= 2; break;
    case 3: value /= 2; break;
    case 4: value = 0; break;
    default: value = m_Random(); break;
    }
    bytes.replace(begin, end - begin, std::to_string(value));
}

void FuzzMutator::CopyPart(std::string& bytes)
{
    if (bytes.empty()) {
        InsertBytes(bytes);
        return;
    }
    // `from` is a valid index, so at least one byte follows it and Between gets a proper range; in
    // ten bytes, 7 allows lengths 1 to 3.
    const std::size_t from = Below(bytes.size());
    const std::size_t length = Between(1, bytes.size() - from);
    const std::string part = bytes.substr(from, length);
    if (Below(2) == 0) {
        // Overwriting keeps the size: `to` leaves room for all of `length`. The part was copied
        // out first, so the two ranges may overlap.
        const std::size_t to = Below(bytes.size() - length + 1);
        bytes.replace(to, length, part);
    } else if (bytes.size() < m_MaxLength) {
        bytes.insert(Below(bytes.size() + 1), part, 0, std::min(length, m_MaxLength - bytes.size()));
    }
}

void FuzzMutator::CrossOver(std::string& bytes, const std::string& other)
{
    // An empty seed has no piece to give, so this step erases instead.
    if (other.empty()) {
        EraseBytes(bytes);
        return;
    }
    const std::size_t from = Below(other.size());
    const std::size_t length = Between(1, other.size() - from);
    // One past the last byte is allowed, so the piece can also go at the very end, or into an
    // empty input.
    const std::size_t at = Below(bytes.size() + 1);
    if (Below(2) == 0) {
        // The rest of this input replaced by a piece of the other.
        bytes.resize(at);
        bytes.append(other, from, length);
    } else if (bytes.size() < m_MaxLength) {
        bytes.insert(at, other, from, std::min(length, m_MaxLength - bytes.size()));
    }
}

} // namespace Vorsk::Testing
