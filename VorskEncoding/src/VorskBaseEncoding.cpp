/*
 * Maps an algorithm number to a newly allocated encoder, returned as a smart pointer to the common
 * base; a value outside the three cases raises EncodingException, so null is never returned.
 */
#include <VorskEncoding/VorskBaseEncoding.h>

#include "VorskEncodingCommon.h"
#include "VorskTextEncodings.h"

namespace VorskEncoding {

BaseEncoding::~BaseEncoding() = default;

Vorsk::SmartPtr<BaseEncoding> CreateEncoder(EncodingAlgo algorithm)
{
    switch (algorithm) {
    case BASE64:
        return new Detail::Base64Encoding;
    case QUOTED_PRINTABLE:
        return new Detail::QuotedPrintableEncoding;
    case UUENCODE:
        return new Detail::UUEncoding;
    }
    VORSK_ENCODING_FAIL(EncodingMessages::UNKNOWN_ENCODING_ALGORITHM, static_cast<std::int32_t>(algorithm));
}

} // namespace VorskEncoding
