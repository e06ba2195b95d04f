#pragma once
// Forward declarations of the binary stream and buffer types, for headers
// that only name them.

namespace Vorsk {

template <class SizeT>
class BaseBinaryStreamBufT;
template <class SizeT>
class BinaryStreamBufT;
template <class SizeT>
class BaseBinaryStreamT;
template <class SizeT>
class BinaryStreamT;

using BaseBinaryStreamBuf = BaseBinaryStreamBufT<unsigned int>;
using BinaryStreamBuf = BinaryStreamBufT<unsigned int>;
using BaseBinaryStream = BaseBinaryStreamT<unsigned int>;
using BinaryStream = BinaryStreamT<unsigned int>;

} // namespace Vorsk
