#pragma once
// Inflating the slice's stored blocks (a stored document is one complete
// zlib stream, window 15) on the query path without the setup of a new
// stream and the copies of the general compression buffers on each call.
//
// Each thread keeps one zlib stream and one output buffer, reset for every
// block. The result views the thread's buffer and stays valid until the
// thread's next call. Damaged input fails as the general decoder fails:
// CompressionCorruptedStreamException for bad data or a stream cut short
// (bytes after the stream's end are ignored), CompressionException for any
// other zlib failure. An empty block inflates to nothing.

#include <string_view>

namespace Tolvan::Detail {

std::string_view InflateStoredBlock(std::string_view block);

} // namespace Tolvan::Detail
