// The Unicode forms: the internal UTF-16 (1201) and its big-endian twin
// (1210), the mark-driven UCS2 form, UCS4, the UTF-16 byte stream with its
// mark, and UTF-8.

#include "VorskConvDetail.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// ---- 1201 and 1210: UTF-16 in either byte order -------------------------------

// The unit at index `k` of a source of `length` bytes, or -1 when the source
// does not hold it whole.
inline std::int32_t UnitAt(const std::uint8_t* in, std::uint32_t length, std::uint32_t k, bool bigEndian)
{
    if (std::uint64_t{k} * 2 + 2 > length)
        return -1;
    return bigEndian ? LoadBE16(in + 2 * k) : LoadLE16(in + 2 * k);
}

// Shortens a copy of the first `count` bytes (whole units) of a UTF-16
// source so that it keeps surrogate pairs whole: it never ends between the
// two halves of a pair, nor after a high surrogate whose partner has not
// arrived (the source ends with it). The high surrogate then waits for the
// caller's next call. Lone surrogates are copied as they are.
std::uint32_t PairSafeCopyLength(const std::uint8_t* in, std::uint32_t sourceLength, std::uint32_t count,
                                 bool bigEndian)
{
    if (count == 0)
        return 0;
    const std::uint32_t last = count / 2 - 1;
    const std::int32_t unit = UnitAt(in, sourceLength, last, bigEndian);
    if (!IsHighSurrogate(static_cast<std::uint32_t>(unit)))
        return count;
    const std::int32_t next = UnitAt(in, sourceLength, last + 1, bigEndian);
    return next < 0 || IsLowSurrogate(static_cast<std::uint32_t>(next)) ? count - 2 : count;
}

// The bytes of the first character of a UTF-16 source: a pair, or a unit.
std::uint32_t FirstCharacterLength(const std::uint8_t* in, std::uint32_t sourceLength, bool bigEndian)
{
    const std::int32_t first = UnitAt(in, sourceLength, 0, bigEndian);
    const std::int32_t second = UnitAt(in, sourceLength, 1, bigEndian);
    if (first >= 0 && IsHighSurrogate(static_cast<std::uint32_t>(first)) && second >= 0 &&
        IsLowSurrogate(static_cast<std::uint32_t>(second)))
        return 4;
    return 2;
}

// Copies whole units of UTF-16, keeping pairs whole, with each unit's bytes
// swapped or not. 1201, the internal form, is copied as it is both ways;
// 1210 is the same with the bytes of each unit swapped. An odd last byte of
// the source waits for the rest of its unit (it may begin a pair), and an
// odd last byte of room stays unused.
void CopyUtf16Units(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                    std::uint32_t targetLength, std::uint32_t& produced, bool oneCharacter, bool sourceBigEndian,
                    bool swap)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t count = std::min(sourceLength, targetLength) & ~1u;
    if (oneCharacter)
        count = std::min(count, FirstCharacterLength(in, sourceLength, sourceBigEndian));
    count = PairSafeCopyLength(in, sourceLength, count, sourceBigEndian);
    if (swap) {
        for (std::uint32_t i = 0; i < count; i += 2) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
    } else {
        std::memcpy(out, in, count);
    }
    consumed = count;
    produced = count;
}

void Ucs2LeToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    CopyUtf16Units(source, sourceLength, consumed, target, targetLength, produced, oneCharacter, false, false);
}

void Utf16ToUcs2Le(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    CopyUtf16Units(source, sourceLength, consumed, target, targetLength, produced, oneCharacter, false, false);
}

void Ucs2BeToUtf16(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    CopyUtf16Units(source, sourceLength, consumed, target, targetLength, produced, oneCharacter, true, true);
}

void Utf16ToUcs2Be(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                   std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    CopyUtf16Units(source, sourceLength, consumed, target, targetLength, produced, oneCharacter, false, true);
}

// ---- 1200, UCS2 in the order its marks say --------------------------------

// Big-endian until a swapped mark switches the order; marks are dropped.
void Ucs2ToUtf16Continued(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                          std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/,
                          bool oneCharacter, ConversionState& state)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    Utf16Output out(target, targetLength);
    std::uint32_t i = 0;
    while (sourceLength - i >= 2) {
        const char16_t unit = state.swapped ? LoadLE16(in + i) : LoadBE16(in + i);
        if (unit == BYTE_ORDER_MARK || unit == SWAPPED_MARK) {
            if (unit == SWAPPED_MARK)
                state.swapped = !state.swapped;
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

// Big-endian units, without a mark. Surrogates have no place in UCS2: a
// lone one and a whole pair each become one space; a high surrogate at the
// end of the source waits for its partner. U+FFFE, which would read as a
// mark, is written as a space too.
void Utf16ToUcs2(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                 std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/, bool oneCharacter)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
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
        } else if (unit == SWAPPED_MARK) {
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

// ---- 1211, UCS4 -------------------------------------------------------------------

// 4-byte code points, big-endian until a mark in the other order switches
// the order; marks are dropped.
void Ucs4ToUtf16Continued(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                          std::uint32_t targetLength, std::uint32_t& produced, bool /*useMappings*/,
                          bool oneCharacter, ConversionState& state)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    Utf16Output out(target, targetLength);
    std::uint32_t i = 0;
    while (sourceLength - i >= 4) {
        const std::uint32_t value = state.swapped ? LoadLE32(in + i) : LoadBE32(in + i);
        if (value == BYTE_ORDER_MARK || value == 0xFFFE0000) {
            if (value == 0xFFFE0000)
                state.swapped = !state.swapped;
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
void Utf16StreamToUtf16Continued(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed,
                                 void* target, std::uint32_t targetLength, std::uint32_t& produced,
                                 bool /*useMappings*/, bool oneCharacter, ConversionState& state)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    Utf16Output out(target, targetLength);
    std::uint32_t i = 0;
    while (sourceLength - i >= 2) {
        const char16_t unit = state.swapped ? LoadLE16(in + i) : LoadBE16(in + i);
        if (unit == BYTE_ORDER_MARK || unit == SWAPPED_MARK) {
            if (unit == SWAPPED_MARK)
                state.swapped = !state.swapped;
            i += 2;
            continue;
        }
        std::uint32_t size = 2;
        bool written;
        if (IsHighSurrogate(unit)) {
            if (sourceLength - i < 4)
                break;  // the partner may come with the next call
            const char16_t next = state.swapped ? LoadLE16(in + i + 2) : LoadBE16(in + i + 2);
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

// Big-endian units after the mark FE FF, which goes before the first
// character of the text. U+FFFE and lone surrogates are written as a space.
void Utf16ToUtf16StreamContinued(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed,
                                 void* target, std::uint32_t targetLength, std::uint32_t& produced,
                                 bool /*useMappings*/, bool oneCharacter, ConversionState& state)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t i = 0;
    std::uint32_t written = 0;
    while (sourceLength - i >= 2) {
        const Utf16Character c = ReadUtf16Character(in, i, sourceLength);
        if (c.kind == Utf16Character::INCOMPLETE)
            break;
        const bool blank = c.kind == Utf16Character::LONE_SURROGATE || c.value == SWAPPED_MARK;
        const std::uint32_t markSize = state.markWritten ? 0 : 2;
        if (targetLength - written < markSize + c.size)
            break;
        if (markSize != 0) {
            StoreBE16(out + written, BYTE_ORDER_MARK);
            written += 2;
            state.markWritten = true;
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

// The plain forms of the functions that carry a state start afresh at
// every call.
template <StatefulConversionFunction Continued>
void Afresh(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
            std::uint32_t targetLength, std::uint32_t& produced, bool useMappings, bool oneCharacter)
{
    ConversionState state;
    Continued(source, sourceLength, consumed, target, targetLength, produced, useMappings, oneCharacter, state);
}

constexpr ConversionFunction Ucs2ToUtf16 = &Afresh<&Ucs2ToUtf16Continued>;
constexpr ConversionFunction Ucs4ToUtf16 = &Afresh<&Ucs4ToUtf16Continued>;
constexpr ConversionFunction Utf16StreamToUtf16 = &Afresh<&Utf16StreamToUtf16Continued>;
constexpr ConversionFunction Utf16ToUtf16Stream = &Afresh<&Utf16ToUtf16StreamContinued>;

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
#if defined(__SSE2__)
        // Runs of ASCII, sixteen bytes at a time: each byte and a zero byte
        // make one little-endian unit.
        while (!oneCharacter && sourceLength - i >= 16 && targetLength - written >= 32) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            if (_mm_movemask_epi8(sixteen) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm_unpacklo_epi8(sixteen, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written + 16), _mm_unpackhi_epi8(sixteen, zero));
            i += 16;
            written += 32;
        }
#endif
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

StatefulConversionFunction StatefulForm(ConversionFunction function)
{
    if (function == Ucs2ToUtf16)
        return &Ucs2ToUtf16Continued;
    if (function == Ucs4ToUtf16)
        return &Ucs4ToUtf16Continued;
    if (function == Utf16StreamToUtf16)
        return &Utf16StreamToUtf16Continued;
    if (function == Utf16ToUtf16Stream)
        return &Utf16ToUtf16StreamContinued;
    return nullptr;
}

ConversionFunction UnicodeFormReader(Vorsk::CHARSET id)
{
    switch (id) {
    case Vorsk::CHARSET_UCS2: return Ucs2ToUtf16;
    case Vorsk::CHARSET_UCS2LE: return &Ucs2LeToUtf16;
    case Vorsk::CHARSET_UCS2BE: return &Ucs2BeToUtf16;
    case Vorsk::CHARSET_UCS4: return Ucs4ToUtf16;
    case Vorsk::CHARSET_UTF8: return &Utf8ToUtf16;
    case Vorsk::CHARSET_UTF16: return Utf16StreamToUtf16;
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
    case Vorsk::CHARSET_UTF16: return Utf16ToUtf16Stream;
    default: return nullptr;
    }
}

} // namespace VorskCharset::Conv::Detail
