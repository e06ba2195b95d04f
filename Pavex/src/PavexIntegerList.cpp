#include <Pavex/PavexIntegerList.h>

namespace Pavex {

TPavexIntegerList::~TPavexIntegerList() = default;

std::int32_t TPavexIntegerList::CompareItems(const std::int32_t& a, const std::int32_t& b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace Pavex
