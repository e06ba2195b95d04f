#pragma once
// The errors of the encoding and cryptography library: an algorithm number
// that the library does not know, a key that cannot be used, text that a
// strict decoder refuses, and failures of the cryptography back end. The
// texts come from the library's catalogue (module "VorskEncoding"). No text
// ever holds key bytes or data bytes.

#include <VorskBase/VorskException.h>

namespace VorskEncoding {

VORSK_DECLARE_EXCEPTION(EncodingException, Vorsk::Exception);

} // namespace VorskEncoding
