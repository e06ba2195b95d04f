// The table-definition parser and one layout pass over arbitrary text: no
// crash, and work bounded by the caps on columns and rows.

#include <Pavex/PavexVisualTables.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Pavex::SetContractHandler(&Pavex::ThrowingContractHandler);
    const std::string definition(reinterpret_cast<const char*>(data), size);
    Pavex::TPavexTable table;
    // Cells measure by their content's length, as text would.
    table.OnGetCellWidth = [](Pavex::TPavexTable&, Pavex::TPavexTableCell& cell, std::int32_t& width) {
        width = static_cast<std::int32_t>(cell.Content().size() * 7);
    };
    table.OnGetCellHeight = [](Pavex::TPavexTable&, Pavex::TPavexTableCell& cell, std::int32_t width,
                               std::int32_t& height) {
        height = width > 0 ? static_cast<std::int32_t>(cell.Content().size() * 7 / width + 1) * 14 : 14;
    };
    try {
        table.SetTableDefinition(definition);
    } catch (const Pavex::EPavexException&) {
        // A size that overflows 32 bits raises the conversion error.
    }
    table.SetBounds(0, 0, 640, 480);
    for (std::int32_t y = -5; y < 480; y += 37)
        for (std::int32_t x = -5; x < 640; x += 41) {
            Pavex::TPavexTableHitInfo hit;
            hit.X = x;
            hit.Y = y;
            table.HitTest(hit);
        }
    return 0;
}
