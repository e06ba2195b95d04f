#pragma once
// The Base64 codec (RFC 4648 alphabet, "=" padding) that callers use
// directly, for example for an HTTP authorization value that must stand on
// one line. It writes and reads as the BASE64 encoder does
// (VorskBaseEncoding.h): no line breaks when encoding; characters outside
// the alphabet skipped and "=" ending a group when decoding.

#include <VorskEncoding/VorskEncodingExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

namespace VorskEncoding {

class VORSKENCODING_EXPORT Base64Codec {
public:
    Base64Codec() = default;
    virtual ~Base64Codec();

    // Both read the input from its read position to its end and append to
    // the output.
    void Encode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) const;
    void Decode(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output) const;
};

} // namespace VorskEncoding
