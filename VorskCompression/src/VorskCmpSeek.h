#pragma once
// The refusal of a seek that the compressed buffers cannot serve.

namespace VorskCompression::Detail {

[[noreturn]] void ThrowSeekOutOfRange();

} // namespace VorskCompression::Detail
