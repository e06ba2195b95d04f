/*
 * Publishes a row's values under the names that property lookups use, and derives its icon from
 * state and severity.
 */
#include "ViewItem.h"

#include <Pavex/PavexProperties.h>

namespace KytoConsole {

PAVEX_DEFINE_CLASS_PROPERTIES(TViewItem, Pavex::Published::Integer<&TViewItem::Progress>("Progress"),
                              Pavex::Published::DateTime<&TViewItem::DateTime>("DateTime"),
                              Pavex::Published::String<&TViewItem::Comment>("Comment"))

TViewItem::TViewItem() = default;

TViewItem::TViewItem(ILogEntry* entry) : m_Entry(entry) {}

TViewItem::~TViewItem() = default;

std::int32_t TViewItem::ImageIndex() const noexcept
{
    // State outranks severity: an error (3) shows 1 while open and 4 once closed.
    if (m_State != ekClosed)
        return 1;
    switch (m_Severity) {
    case 1: return 3;
    case 2: return 2;
    case 3:
    case 4: return 4;
    default: return 0;
    }
}

} // namespace KytoConsole
