#pragma once
// TPavexIntegerList: the typed list of 32-bit signed integers (the console's
// rows to repaint, the selection iterator's selected row indexes).

#include <Pavex/PavexTypedList.h>

namespace Pavex {

class PAVEX_EXPORT TPavexIntegerList : public TPavexTypedList<std::int32_t> {
public:
    explicit TPavexIntegerList(bool threadSafe = false) : TPavexTypedList<std::int32_t>(threadSafe) {}
    ~TPavexIntegerList() override;

protected:
    // a - b with 32-bit wrap-around (unsigned, then cast), as the platform's
    // plain subtraction: it orders any two values whose difference fits.
    std::int32_t CompareItems(const std::int32_t& a, const std::int32_t& b) override;
};

} // namespace Pavex
