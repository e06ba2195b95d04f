#pragma once
// File positions are counted in granules of GRANULE_SIZE bytes. G is the
// granule as a 64-bit number, so that granule arithmetic never wraps at 4 GiB.

#include <VorskBTree/VorskBTreeFormat.h>

#include <cstdint>

namespace VorskBTree {

inline constexpr std::uint64_t G = GRANULE_SIZE;

} // namespace VorskBTree
