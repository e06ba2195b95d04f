#pragma once
// The encoders that CreateEncoder hands out. Their formats and their
// treatment of malformed input are described in VorskBaseEncoding.h.

#include <VorskEncoding/VorskBase64Codec.h>
#include <VorskEncoding/VorskBaseEncoding.h>

namespace VorskEncoding::Detail {

class Base64Encoding final : public BaseEncoding {
public:
    void Encode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) override;
    void Decode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) override;

private:
    Base64Codec m_Codec;
};

class QuotedPrintableEncoding final : public BaseEncoding {
public:
    // Lines of the encoded text hold at most this many characters, a soft
    // break's "=" included.
    static constexpr std::uint32_t MAX_LINE_LENGTH = 76;

    void Encode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) override;
    void Decode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) override;
};

class UUEncoding final : public BaseEncoding {
public:
    // Bytes per full data line.
    static constexpr std::uint32_t LINE_BYTES = 45;

    void Encode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) override;
    void Decode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) override;
};

} // namespace VorskEncoding::Detail
