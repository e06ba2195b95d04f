// The Unicode forms: the internal UTF-16 (1201) and its plain copies, the
// UCS2 forms with and without a byte-order mark, UCS4, the UTF-16 byte
// stream with its mark, and UTF-8.

#include "VorskConvDetail.h"

#include <algorithm>
#include <cstring>

namespace VorskCharset::Conv::Detail {

namespace {

constexpr char16_t SPACE = 0x0020;
constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;
constexpr char16_t SWAPPED_MARK = 0xFFFE;

// Writes UTF-16 units into the target while room lasts; the readers build
// on it so that a character (one unit or a pair) is written whole or not
// at all.
class Utf16Output {
public:
    Utf16Output(void* target, std::uint32_t length) : m_Out(static_cast<std::uint8_t*>(target)), m_Length(length) {}

    bool Put(char16_t unit)
    {
        if (m_Length - m_Written < 2)
            return false;
        StoreLE16(m_Out + m_Written, unit);
        m_Written += 2;
        return true;
    }

    // A supplementary character as its surrogate pair.
    bool PutPair(std::uint32_t codePoint)
    {
        if (m_Length - m_Written < 4)
            return false;
        StoreLE16(m_Out + m_Written, HighSurrogateOf(codePoint));
        StoreLE16(m_Out + m_Written + 2, LowSurrogateOf(codePoint));
        m_Written += 4;
        return true;
    }

    // A code point from a reader that can name any: supplementary ones
    // become pairs; surrogates and values beyond U+10FFFF become a space.
    bool PutCodePoint(std::uint32_t codePoint)
    {
        if (codePoint >= 0x10000 && codePoint <= 0x10FFFF)
            return PutPair(codePoint);
        if (codePoint > 0x10FFFF || IsSurrogate(codePoint))
            return Put(SPACE);
        return Put(static_cast<char16_t>(codePoint));
    }

    std::uint32_t Written() const { return m_Written; }

private:
    std::uint8_t* m_Out;
    std::uint32_t m_Length;
    std::uint32_t m_Written = 0;
};

// ---- 1201, the internal form -------------------------------------------------

void Ucs2LeToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    if (oneCharacter)
        sourceLength = std::min(sourceLength, 2u);
    const std::uint32_t count = std::min(sourceLength, targetLength & ~1u);
    std::memcpy(target, source, count);
    consumed = count;
    produced = count;
}

void Utf16ToUcs2Le(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    if (oneCharacter)
        sourceLength = std::min(sourceLength, 2u);
    const std::uint32_t count = std::min(sourceLength, targetLength);
    std::memcpy(target, source, count);
    consumed = count;
    produced = count;
}

// ---- The UCS2 writers ----------------------------------------------------------------

// Writes big-endian units. Surrogates have no place in UCS2: a lone one and
// a whole pair each become one space; a high surrogate at the end of the
// source waits for its partner. `alsoBlank` names one more unit written as
// a space (U+FFFE for the mark-driven form).
void WriteUcs2(const std::uint8_t* in, std::uint32_t sourceLength, std::uint32_t& consumed, std::uint8_t* out,
               std::uint32_t targetLength, std::uint32_t& produced, bool oneCharacter, char16_t alsoBlank)
{
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (sourceLength - i >= 2 && targetLength - written >= 2) {
        char16_t unit = LoadLE16(in + i);
        std::uint32_t size = 2;
        if (IsSurrogate(unit)) {
            const Utf16Character c = ReadUtf16Character(in, i, sourceLength);
            if (c.kind == Utf16Character::INCOMPLETE)
                break;
            size = c.size;
            unit = SPACE;
        } else if (unit == alsoBlank) {
            unit = SPACE;
        }
        StoreBE16(out + written, unit);
        written += 2;
        i += size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

// ---- 1200, UCS2 in the order its marks say --------------------------------

// Big-endian until a swapped mark switches the order; marks are dropped.
void Ucs2ToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                 std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    Utf16Output out(target, targetLength);
    bool bigEndian = true;
    std::uint32_t i = 0;
    while (sourceLength - i >= 2) {
        const char16_t unit = bigEndian ? LoadBE16(in + i) : LoadLE16(in + i);
        if (unit == BYTE_ORDER_MARK || unit == SWAPPED_MARK) {
            if (unit == SWAPPED_MARK)
                bigEndian = !bigEndian;
            i += 2;
            continue;
        }
        if (!out.Put(IsSurrogate(unit) ? SPACE : unit))
            break;
        i += 2;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = out.Written();
}

// Big-endian units, without a mark. U+FFFE, lone surrogates and each
// surrogate pair (a character UCS2 cannot hold) are written as one space.
void Utf16ToUcs2(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                 std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    WriteUcs2(static_cast<const std::uint8_t*>(source), sourceLength, consumed, static_cast<std::uint8_t*>(target),
              targetLength, produced, oneCharacter, SWAPPED_MARK);
}

// ---- 1210, UCS2 big-endian ------------------------------------------------------

// Marks are characters here.
void Ucs2BeToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t count = std::min(sourceLength / 2, targetLength / 2);
    if (oneCharacter)
        count = std::min(count, 1u);
    for (std::uint32_t k = 0; k < count; ++k) {
        const char16_t unit = LoadBE16(in + 2 * k);
        StoreLE16(out + 2 * k, IsSurrogate(unit) ? SPACE : unit);
    }
    consumed = count * 2;
    produced = count * 2;
}

// Surrogates as in UCS2; marks are written as they are.
void Utf16ToUcs2Be(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    WriteUcs2(static_cast<const std::uint8_t*>(source), sourceLength, consumed, static_cast<std::uint8_t*>(target),
              targetLength, produced, oneCharacter, SPACE);
}

// ---- 1211, UCS4 -------------------------------------------------------------------

// 4-byte code points, big-endian until a mark in the other order switches
// the order; marks are dropped.
void Ucs4ToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                 std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    Utf16Output out(target, targetLength);
    bool bigEndian = true;
    std::uint32_t i = 0;
    while (sourceLength - i >= 4) {
        const std::uint32_t value = bigEndian ? LoadBE32(in + i) : LoadLE32(in + i);
        if (value == BYTE_ORDER_MARK || value == 0xFFFE0000) {
            if (value == 0xFFFE0000)
                bigEndian = !bigEndian;
            i += 4;
            continue;
        }
        if (!out.PutCodePoint(value))
            break;
        i += 4;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = out.Written();
}

// Big-endian code points, without a mark; U+FFFE and lone surrogates are
// written as a space.
void Utf16ToUcs4(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                 std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (sourceLength - i >= 2 && targetLength - written >= 4) {
        const Utf16Character c = ReadUtf16Character(in, i, sourceLength);
        if (c.kind == Utf16Character::INCOMPLETE)
            break;
        const bool blank = c.kind == Utf16Character::LONE_SURROGATE || c.value == SWAPPED_MARK;
        StoreBE32(out + written, blank ? SPACE : c.value);
        written += 4;
        i += c.size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

// ---- 65010, the UTF-16 byte stream ----------------------------------------------

// Big-endian until a swapped mark switches the order; marks are dropped.
void Utf16StreamToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                        std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/,
                        bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    Utf16Output out(target, targetLength);
    bool bigEndian = true;
    std::uint32_t i = 0;
    while (sourceLength - i >= 2) {
        const char16_t unit = bigEndian ? LoadBE16(in + i) : LoadLE16(in + i);
        if (unit == BYTE_ORDER_MARK || unit == SWAPPED_MARK) {
            if (unit == SWAPPED_MARK)
                bigEndian = !bigEndian;
            i += 2;
            continue;
        }
        std::uint32_t size = 2;
        bool written;
        if (IsHighSurrogate(unit)) {
            if (sourceLength - i < 4)
                break;  // the partner may come with the next call
            const char16_t next = bigEndian ? LoadBE16(in + i + 2) : LoadLE16(in + i + 2);
            if (IsLowSurrogate(next)) {
                written = out.PutPair(CombineSurrogates(unit, next));
                size = 4;
            } else {
                // A lone high surrogate; the unit after it is read on its own.
                written = out.Put(SPACE);
            }
        } else {
            written = out.Put(IsLowSurrogate(unit) ? SPACE : unit);
        }
        if (!written)
            break;
        i += size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = out.Written();
}

// Big-endian units after the mark FE FF, which each call writes before its
// first character that is not replaced; the reader drops repeated marks.
// U+FFFE and lone surrogates are written as a space.
void Utf16ToUtf16Stream(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                        std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/,
                        bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    bool markWritten = false;
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (sourceLength - i >= 2) {
        const Utf16Character c = ReadUtf16Character(in, i, sourceLength);
        if (c.kind == Utf16Character::INCOMPLETE)
            break;
        const bool blank = c.kind == Utf16Character::LONE_SURROGATE || c.value == SWAPPED_MARK;
        const std::uint32_t markSize = (blank || markWritten) ? 0 : 2;
        if (targetLength - written < markSize + c.size)
            break;
        if (markSize != 0) {
            StoreBE16(out + written, BYTE_ORDER_MARK);
            written += 2;
            markWritten = true;
        }
        if (c.kind == Utf16Character::PAIR) {
            StoreBE16(out + written, HighSurrogateOf(c.value));
            StoreBE16(out + written + 2, LowSurrogateOf(c.value));
        } else {
            StoreBE16(out + written, blank ? SPACE : static_cast<char16_t>(c.value));
        }
        written += c.size;
        i += c.size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

// ---- 65001, UTF-8 ---------------------------------------------------------------------

// The shape of a sequence by its lead byte: how many continuation bytes
// follow, and the least second byte (which refuses overlong forms). Leads
// F8-FD begin the old 5- and 6-byte forms; their values lie beyond
// U+10FFFF and read as a space, as do F5-F7 and encoded surrogates.
struct Utf8Lead {
    std::uint8_t trailing;  // 0: the byte begins no sequence
    std::uint8_t leastSecond;
    std::uint8_t valueBits;
};

constexpr Utf8Lead LeadOf(std::uint8_t b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {1, 0x80, 0x1F};
    if (b == 0xE0)
        return {2, 0xA0, 0x0F};
    if (b >= 0xE1 && b <= 0xEF)
        return {2, 0x80, 0x0F};
    if (b == 0xF0)
        return {3, 0x90, 0x07};
    if (b >= 0xF1 && b <= 0xF7)
        return {3, 0x80, 0x07};
    if (b == 0xF8)
        return {4, 0x88, 0x03};
    if (b >= 0xF9 && b <= 0xFB)
        return {4, 0x80, 0x03};
    if (b == 0xFC)
        return {5, 0x84, 0x01};
    if (b == 0xFD)
        return {5, 0x80, 0x01};
    return {0, 0, 0};
}

void Utf8ToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                 std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (i < sourceLength) {
        // Runs of ASCII, eight bytes at a time.
        while (!oneCharacter && sourceLength - i >= 8 && targetLength - written >= 16) {
            std::uint64_t eight;
            std::memcpy(&eight, in + i, sizeof eight);
            if ((eight & 0x8080808080808080ULL) != 0)
                break;
            for (std::uint32_t k = 0; k < 8; ++k) {
                out[written + 2 * k] = in[i + k];
                out[written + 2 * k + 1] = 0;
            }
            i += 8;
            written += 16;
        }
        if (i >= sourceLength)
            break;
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            if (targetLength - written < 2)
                break;
            out[written] = b;
            out[written + 1] = 0;
            written += 2;
            ++i;
            if (oneCharacter)
                break;
            continue;
        }
        const Utf8Lead lead = LeadOf(b);
        std::uint32_t size = 1;
        std::uint32_t value = SPACE;
        if (lead.trailing != 0) {
            // The sequence stands when every continuation byte present is
            // right; it waits for more bytes when they are right but too few.
            const std::uint32_t available = std::min<std::uint32_t>(lead.trailing, sourceLength - i - 1);
            std::uint32_t decoded = b & lead.valueBits;
            bool valid = true;
            for (std::uint32_t k = 1; k <= available; ++k) {
                const std::uint8_t next = in[i + k];
                if (next < (k == 1 ? lead.leastSecond : 0x80) || next > 0xBF) {
                    valid = false;
                    break;
                }
                decoded = (decoded << 6) | (next & 0x3F);
            }
            if (valid && available < lead.trailing)
                break;
            if (valid) {
                size = 1 + lead.trailing;
                value = decoded;
            }
        }
        Utf16Output character(out + written, targetLength - written);
        if (!character.PutCodePoint(value))
            break;
        written += character.Written();
        i += size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

// Lone surrogates are written as a space.
void Utf16ToUtf8(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                 std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (sourceLength - i >= 2) {
        const char16_t unit = LoadLE16(in + i);
        if (unit < 0x80) {
            if (written == targetLength)
                break;
            out[written++] = static_cast<std::uint8_t>(unit);
            i += 2;
            if (oneCharacter)
                break;
            continue;
        }
        const Utf16Character c = ReadUtf16Character(in, i, sourceLength);
        if (c.kind == Utf16Character::INCOMPLETE)
            break;
        const std::uint32_t value = c.kind == Utf16Character::LONE_SURROGATE ? SPACE : c.value;
        std::uint8_t bytes[4];
        std::uint32_t size;
        if (value < 0x80) {
            bytes[0] = static_cast<std::uint8_t>(value);
            size = 1;
        } else if (value < 0x800) {
            bytes[0] = static_cast<std::uint8_t>(0xC0 | (value >> 6));
            bytes[1] = static_cast<std::uint8_t>(0x80 | (value & 0x3F));
            size = 2;
        } else if (value < 0x10000) {
            bytes[0] = static_cast<std::uint8_t>(0xE0 | (value >> 12));
            bytes[1] = static_cast<std::uint8_t>(0x80 | ((value >> 6) & 0x3F));
            bytes[2] = static_cast<std::uint8_t>(0x80 | (value & 0x3F));
            size = 3;
        } else {
            bytes[0] = static_cast<std::uint8_t>(0xF0 | (value >> 18));
            bytes[1] = static_cast<std::uint8_t>(0x80 | ((value >> 12) & 0x3F));
            bytes[2] = static_cast<std::uint8_t>(0x80 | ((value >> 6) & 0x3F));
            bytes[3] = static_cast<std::uint8_t>(0x80 | (value & 0x3F));
            size = 4;
        }
        if (targetLength - written < size)
            break;
        std::memcpy(out + written, bytes, size);
        written += size;
        i += c.size;
        if (oneCharacter)
            break;
    }
    consumed = i;
    produced = written;
}

} // namespace

void CopyBytes(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
               std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool /*oneCharacter*/)
{
    const std::uint32_t count = std::min(sourceLength, targetLength);
    std::memcpy(target, source, count);
    consumed = count;
    produced = count;
}

ConversionFunction UnicodeFormReader(Vorsk::CHARSET id)
{
    switch (id) {
    case Vorsk::CHARSET_UCS2: return &Ucs2ToUtf16;
    case Vorsk::CHARSET_UCS2LE: return &Ucs2LeToUtf16;
    case Vorsk::CHARSET_UCS2BE: return &Ucs2BeToUtf16;
    case Vorsk::CHARSET_UCS4: return &Ucs4ToUtf16;
    case Vorsk::CHARSET_UTF8: return &Utf8ToUtf16;
    case Vorsk::CHARSET_UTF16: return &Utf16StreamToUtf16;
    default: return nullptr;
    }
}

ConversionFunction UnicodeFormWriter(Vorsk::CHARSET id)
{
    switch (id) {
    case Vorsk::CHARSET_UCS2: return &Utf16ToUcs2;
    case Vorsk::CHARSET_UCS2LE: return &Utf16ToUcs2Le;
    case Vorsk::CHARSET_UCS2BE: return &Utf16ToUcs2Be;
    case Vorsk::CHARSET_UCS4: return &Utf16ToUcs4;
    case Vorsk::CHARSET_UTF8: return &Utf16ToUtf8;
    case Vorsk::CHARSET_UTF16: return &Utf16ToUtf16Stream;
    default: return nullptr;
    }
}

} // namespace VorskCharset::Conv::Detail
