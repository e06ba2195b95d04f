#pragma once
// Text encodings of binary data, behind one counted interface: the caller
// names an algorithm, receives an encoder and streams bytes from one
// buffer into another through it.
//
// Encode and Decode read the source from its read position to its end
// (until Get delivers nothing) and append the result to the target at its
// write position; a target that takes fewer bytes than it is given raises
// the base library's BinaryStreamPutEOFException. An encoder keeps nothing
// between calls, so one encoder may serve any number of texts, one call at
// a time.
//
// What each algorithm writes and how it treats malformed input:
// - BASE64: the standard alphabet with "=" padding, on one line (no line
//   breaks), nothing for no bytes. The decoder skips every character outside
//   the alphabet (line breaks, blanks, stray bytes) as MIME asks; a "=" ends
//   the current group, so padded pieces may follow each other; a last group
//   of one character stands for no byte.
// - QUOTED_PRINTABLE: the encoder writes lines of at most 76 characters with
//   CR LF breaks, "=" and two upper-case hexadecimal digits for the bytes
//   that need it, and soft breaks ("=" at the end of a line) inside long
//   lines; a CR LF or lone LF of the data is a hard break. The decoder turns
//   "=XX" (either case) into the byte, removes soft breaks and the blanks
//   at the end of each line, keeps the line ends as they are, and copies
//   any other "=" unchanged.
// - UUENCODE: the data lines of one file, without the "begin" line and the
//   closing lines: a length character and up to 45 bytes in 60 characters
//   per line, each line ended by LF, "`" standing for the zero value. The
//   decoder reads such lines (a CR before the LF is dropped, empty lines are
//   skipped), takes a missing character as zero, never writes more bytes
//   than a line announces, and stops at a line that announces no bytes.

#include <VorskEncoding/VorskEncodingExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace VorskEncoding {

enum EncodingAlgo : std::int32_t {
    BASE64 = 0,
    QUOTED_PRINTABLE = 1,
    UUENCODE = 2,
};

class VORSKENCODING_EXPORT BaseEncoding : public Vorsk::RefCounted {
public:
    ~BaseEncoding() override;

    virtual void Encode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) = 0;
    virtual void Decode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target) = 0;

protected:
    BaseEncoding() = default;
    BaseEncoding(const BaseEncoding&) = default;
    BaseEncoding& operator=(const BaseEncoding&) = default;
};

// A new encoder of the algorithm; an unknown number raises EncodingException.
VORSKENCODING_EXPORT Vorsk::SmartPtr<BaseEncoding> CreateEncoder(EncodingAlgo algorithm);

} // namespace VorskEncoding
