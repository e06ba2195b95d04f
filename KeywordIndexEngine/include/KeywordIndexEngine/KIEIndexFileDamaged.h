#pragma once
// The error of a store that finds its own stored data impossible: a width
// beyond the 24-bit document ids, a length or offset beyond the bytes that
// hold it, a compressed set that does not decode. Message 60, with the
// file's path and what was wrong. Raised before anything is allocated for
// the damaged value; the store's files are left as they are.

#include <KeywordIndexEngine/KIEException.h>

namespace Tolvan {

VORSK_DECLARE_EXCEPTION(KIEIndexFileDamaged, KIEException);

} // namespace Tolvan
