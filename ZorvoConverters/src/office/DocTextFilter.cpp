/*
 * Rewrites text in place, passing units below 0x20 to a switch that also tracks the open fields.
 * Text is kept only while no open field is in its instruction and none lies past the depth limit,
 * so the result of a field nested in another's instruction is dropped as well.
 */
#include "DocTextFilter.h"

namespace ZorvoConvertersNS::Doc {

std::size_t DocTextFilter::Filter(char16_t* units, std::size_t count)
{
    std::size_t kept = 0;
    for (std::size_t index = 0; index < count; ++index) {
        char16_t unit = units[index];
        if (unit < 0x20) {
            unit = Control(unit);
            if (unit == 0)
                continue;
        } else if (unit == 0x00A0) {
            unit = u' ';
        }
        // Control units are handled before this test, so fields are tracked inside dropped text
        // too. `kept` never passes `index`, so no unread unit is overwritten.
        if (m_Instructions == 0 && m_Deeper == 0)
            units[kept++] = unit;
    }
    return kept;
}

char16_t DocTextFilter::Control(char16_t unit)
{
    switch (unit) {
    case 0x0D:
    case 0x0B:
    case 0x0C:
        return u'\n';
    case 0x07:
    case 0x09:
        return u'\t';
    case 0x1E:
        return u'-';
    case 0x01:
    case 0x02:
    case 0x05:
    case 0x08:
    case 0x1F:
        return 0;
    case FIELD_BEGIN:
        if (m_Fields.size() < MAX_FIELD_DEPTH) {
            m_Fields.push_back(true);
            ++m_Instructions;
        } else {
            ++m_Deeper;
        }
        return 0;
    case FIELD_SEPARATOR:
        if (m_Deeper == 0 && !m_Fields.empty() && m_Fields.back()) {
            m_Fields.back() = false;
            --m_Instructions;
        }
        return 0;
    case FIELD_END:
        // Fields past the limit are the innermost ones, so they close first.
        if (m_Deeper != 0) {
            --m_Deeper;
        } else if (!m_Fields.empty()) {
            if (m_Fields.back())
                --m_Instructions;
            m_Fields.pop_back();
        }
        return 0;
    default:
        return unit;
    }
}

} // namespace ZorvoConvertersNS::Doc
