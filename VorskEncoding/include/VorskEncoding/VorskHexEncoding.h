#pragma once
// Hexadecimal text of binary data: two digits per byte, in byte order.
// Callers build it on the stack; it is a BaseEncoding, so it may also be
// handed where an encoder is expected (as a counted object only when it was
// made with new).
//
// Encode writes exactly 2 n digits for n bytes (lower-case unless the
// options ask for capitals), so a target of 2 n bytes suffices. Decode takes
// digits of either case and writes half as many bytes; a character that is
// not a hexadecimal digit, or a lone digit at the end, raises
// EncodingException (the bytes of the complete pairs before it are written).

#include <VorskEncoding/VorskEncodingExport.h>
#include <VorskEncoding/VorskBaseEncoding.h>

#include <cstdint>

namespace VorskEncoding {

class VORSKENCODING_EXPORT HexEncoding : public BaseEncoding {
public:
    enum Options : std::uint32_t {
        UPPER_CASE_DIGITS = 1,
    };

    // Callers pass 0: lower-case digits.
    explicit HexEncoding(std::uint32_t options = 0) : m_Options(options) {}
    ~HexEncoding() override;

    void Encode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) override;
    void Decode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) override;

private:
    std::uint32_t m_Options;
};

} // namespace VorskEncoding
