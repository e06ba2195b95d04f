#pragma once
// Exception classes of the compression library. Only CompressionException
// carries a catalogue text (module "VorskCompression", a failed zlib call);
// the specific classes carry an empty text unless noted, and callers that
// do not care which failure happened catch CompressionException.

#include <VorskBase/VorskException.h>

namespace VorskCompression {

// A zlib call failed: "There is an error in ZLib %1:%2 (%3)." with the
// source file, the line of the call and zlib's result.
VORSK_DECLARE_EXCEPTION(CompressionException, Vorsk::Exception);

// A whole run found no input; a bit reader ran dry; an LZW stream holds no
// code where one must be.
VORSK_DECLARE_EXCEPTION(CompressionEmptyInputStreamException, CompressionException);

// An LZW table size outside 4096 to 65536, or not a power of two.
VORSK_DECLARE_EXCEPTION(CompressionInvalidTableSizeException, CompressionException);

// Compressed data that cannot be decoded: truncated, inconsistent or
// failing its checksum. A zlib data error keeps the zlib text above.
VORSK_DECLARE_EXCEPTION(CompressionCorruptedStreamException, CompressionException);

// A zlib compressor over a source and a sink was given a level outside 1 to 9.
VORSK_DECLARE_EXCEPTION(CompressionInvalidCompressionLevelException, CompressionException);

// A ZIP entry is encrypted.
VORSK_DECLARE_EXCEPTION(CompressionFileEncryptedException, CompressionException);

// A ZIP entry is neither stored nor deflated.
VORSK_DECLARE_EXCEPTION(CompressionNotSupportedCompressionMethodException, CompressionException);

} // namespace VorskCompression
