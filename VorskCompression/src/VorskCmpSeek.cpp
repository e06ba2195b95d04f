/*
 * Turns a seek that cannot be served into a BinaryStreamException.
 */
#include "VorskCmpSeek.h"

#include <VorskBase/VorskException.h>

namespace VorskCompression::Detail {

void ThrowSeekOutOfRange()
{
    throw Vorsk::BinaryStreamException(u"Seek out of range.");
}

} // namespace VorskCompression::Detail
