#include <ZorvoConverters/ZorvoStringSorter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace ZorvoConvertersNS {

namespace {

constexpr float SAME_FONT_SIZE = 0.0001f;
constexpr float SAME_BASE_LINE = 0.1f;
constexpr std::uint32_t SECONDARY_TEXT_UNITS = 100;
constexpr std::uint32_t NO_COLUMN = std::numeric_limits<std::uint32_t>::max();

bool StartsSecondary(const StringSorter::Line& line)
{
    return (line.front()->StringAttributes() &
            (ConverterString::STRING_SECONDARY | ConverterString::STRING_SECONDARY_OTHER)) != 0;
}

// A line's box, or a column's extent.
struct Box {
    float Left;
    float Right;
    float Bottom;
    float Top;
    float FontSize;
};

Box BoxOf(const StringSorter::Line& line)
{
    const ConverterString& first = *line.front();
    const ConverterString& last = *line.back();
    const float length = last.Length() > 0.0f ? last.Length() : 0.0f;
    return Box{first.X(), last.X() + length, first.Y(), first.Y() + first.FontSize(), first.FontSize()};
}

struct Column {
    // The input line that created it.
    std::int32_t Id;
    Box Extent;
    bool Alive = true;
};

void Grow(Box& into, const Box& other)
{
    into.Left = std::fmin(into.Left, other.Left);
    into.Right = std::fmax(into.Right, other.Right);
    into.Top = std::fmax(into.Top, other.Top);
    into.Bottom = std::fmin(into.Bottom, other.Bottom);
}

// Whether a line (box `b`) joins column extent `c`.
bool JoinsColumn(const Box& c, const Box& b)
{
    if (!(std::fabs(c.FontSize - b.FontSize) <= SAME_FONT_SIZE))
        return false;
    const bool vertical = std::fabs(c.Bottom - b.Top) <= 0.5f * b.FontSize || (c.Bottom <= b.Top && c.Top >= b.Bottom);
    if (!vertical || !(b.Left <= c.Right && b.Right >= c.Left))
        return false;
    const float overlap = std::fmin(b.Right, c.Right) - std::fmax(b.Left, c.Left);
    const float half = (std::fmax(b.Right, c.Right) - std::fmin(b.Left, c.Left)) * 0.5f;
    return overlap >= std::fmin(half, std::fmin(b.Right - b.Left, c.Right - c.Left));
}

// Whether column B merges into column A.
bool Merges(const Box& a, const Box& b)
{
    const float tolerance = 0.7f * a.FontSize;
    const float half = 0.5f * std::fmin(a.FontSize, b.FontSize);
    const bool inside = (a.Left >= b.Left - tolerance && a.Right <= b.Right + tolerance) ||
                        (b.Left >= a.Left - tolerance && b.Right <= a.Right + tolerance);
    const bool touching = (a.Bottom <= b.Top + 0.1f && a.Top >= b.Bottom - 0.1f) || std::fabs(a.Bottom - b.Top) <= half;
    return inside && touching;
}

class PageSorter {
public:
    PageSorter(const StringSorter::Lines& lines, StringSorter::Counters& counters)
        : m_Lines(lines), m_Counters(counters)
    {
    }

    void Sort(bool keepSecondaryText, StringSorter::Lines& result)
    {
        std::vector<std::uint32_t> order;
        if (BuildColumns()) {
            MergeColumns();
            for (std::uint32_t i = 0; i < m_Columns.size(); ++i) {
                if (m_Columns[i].Alive)
                    order.push_back(i);
            }
        }
        m_Counters.Columns = order.size() >= 2 ? static_cast<std::uint32_t>(order.size()) : 0;
        std::vector<std::int32_t> ids; // column id of every result line
        const std::size_t first = result.size();
        if (order.size() < 2)
            KeepArrivalOrder(keepSecondaryText, result, ids);
        else
            OrderColumns(order, keepSecondaryText, result, ids);
        JoinBaseLines(result, first, ids);
    }

private:
    // Assigns every line to a column; false when the page has more than
    // MAX_COLUMNS of them.
    bool BuildColumns()
    {
        m_LineColumn.reserve(m_Lines.size());
        for (std::size_t i = 0; i < m_Lines.size(); ++i) {
            const Box box = BoxOf(m_Lines[i]);
            std::uint32_t found = NO_COLUMN;
            for (std::uint32_t c = 0; c < m_Columns.size(); ++c) {
                ++m_Counters.Comparisons;
                if (JoinsColumn(m_Columns[c].Extent, box)) {
                    found = c;
                    break;
                }
            }
            if (found != NO_COLUMN) {
                Grow(m_Columns[found].Extent, box);
            } else {
                if (m_Columns.size() == StringSorter::MAX_COLUMNS)
                    return false;
                found = static_cast<std::uint32_t>(m_Columns.size());
                m_Columns.push_back(Column{static_cast<std::int32_t>(i), box});
            }
            m_LineColumn.push_back(found);
        }
        return true;
    }

    bool Match(std::uint32_t a, std::uint32_t b)
    {
        ++m_Counters.Comparisons;
        return Merges(m_Columns[a].Extent, m_Columns[b].Extent);
    }

    // The first live column, in list order, that merges into `a`.
    std::uint32_t FirstMatch(std::uint32_t a)
    {
        for (std::uint32_t b = 0; b < m_Columns.size(); ++b) {
            if (b != a && m_Columns[b].Alive && Match(a, b))
                return b;
        }
        return NO_COLUMN;
    }

    // Merges the first matching pair (A first in list order, then B) until
    // none is left. Each column keeps its first match; a merge of B into A
    // changes only the matches that named A or B, and may give A as a new
    // earlier match, so only those are examined again.
    void MergeColumns()
    {
        const std::uint32_t count = static_cast<std::uint32_t>(m_Columns.size());
        std::vector<std::uint32_t> first(count);
        m_Absorbed.assign(count, NO_COLUMN);
        for (std::uint32_t a = 0; a < count; ++a)
            first[a] = FirstMatch(a);
        for (;;) {
            std::uint32_t a = 0;
            while (a < count && (!m_Columns[a].Alive || first[a] == NO_COLUMN))
                ++a;
            if (a == count)
                return;
            const std::uint32_t b = first[a];
            Grow(m_Columns[a].Extent, m_Columns[b].Extent);
            m_Columns[b].Alive = false;
            m_Absorbed[b] = a;
            first[a] = FirstMatch(a);
            for (std::uint32_t k = 0; k < count; ++k) {
                if (k == a || !m_Columns[k].Alive)
                    continue;
                if (first[k] == a || first[k] == b)
                    first[k] = FirstMatch(k);
                else if ((first[k] == NO_COLUMN || first[k] > a) && Match(k, a))
                    first[k] = a;
            }
        }
    }

    // The live column a line ended in.
    std::uint32_t ColumnOf(std::size_t line)
    {
        std::uint32_t c = m_LineColumn[line];
        while (m_Absorbed[c] != NO_COLUMN)
            c = m_Absorbed[c];
        return m_LineColumn[line] = c;
    }

    void KeepArrivalOrder(bool keepSecondaryText, StringSorter::Lines& result, std::vector<std::int32_t>& ids)
    {
        result.reserve(result.size() + m_Lines.size());
        ids.reserve(m_Lines.size());
        for (const StringSorter::Line& line : m_Lines) {
            if (!keepSecondaryText && StartsSecondary(line))
                continue;
            result.push_back(line);
            // One column, or none that counts: every line is in the same one.
            ids.push_back(0);
        }
    }

    void OrderColumns(std::vector<std::uint32_t>& order, bool keepSecondaryText, StringSorter::Lines& result,
                      std::vector<std::int32_t>& ids)
    {
        SortColumns(order);
        // The lines of each column, in arrival order.
        std::vector<std::vector<std::size_t>> members(m_Columns.size());
        for (std::size_t i = 0; i < m_Lines.size(); ++i)
            members[ColumnOf(i)].push_back(i);
        result.reserve(result.size() + m_Lines.size());
        ids.reserve(m_Lines.size());
        const std::size_t first = result.size();
        float fontSize = 0.0f;
        for (const std::uint32_t c : order) {
            if (!keepSecondaryText && IsSecondaryColumn(members[c]))
                continue;
            for (const std::size_t i : members[c]) {
                const StringSorter::Line& line = m_Lines[i];
                const float size = line.front()->FontSize();
                if (std::fabs(size - fontSize) > SAME_FONT_SIZE) {
                    fontSize = size;
                    if (result.size() > first)
                        result.back().back()->String() += u'\n';
                }
                result.push_back(line);
                ids.push_back(m_Columns[c].Id);
            }
        }
    }

    bool IsSecondaryColumn(const std::vector<std::size_t>& members) const
    {
        std::uint64_t units = 0;
        for (const std::size_t i : members) {
            if (!StartsSecondary(m_Lines[i]))
                return false;
            for (const ConverterString* text : m_Lines[i])
                units += text->String().size();
        }
        return units < SECONDARY_TEXT_UNITS;
    }

    // Orders the live columns `order` (list indexes) by the precedences of
    // horizontally overlapping pairs, resolved once into reachability.
    void SortColumns(std::vector<std::uint32_t>& order)
    {
        const std::size_t n = order.size();
        const std::size_t words = (n + 63) / 64;
        // reach[x]: the columns from which a chain of predecessors leads to x
        // (bit y set: y comes before x).
        std::vector<std::uint64_t> reach(n * words, 0);
        const auto set = [&](std::size_t x, std::size_t y) { reach[x * words + y / 64] |= std::uint64_t(1) << (y % 64); };
        const auto has = [&](std::size_t x, std::size_t y) {
            return (reach[x * words + y / 64] >> (y % 64) & 1) != 0;
        };
        for (std::size_t i = 0; i < n; ++i) {
            const Box& a = m_Columns[order[i]].Extent;
            for (std::size_t j = i + 1; j < n; ++j) {
                const Box& b = m_Columns[order[j]].Extent;
                if (!(a.Left <= b.Right && a.Right >= b.Left))
                    continue;
                bool aFirst;
                if (std::fabs(a.Top - b.Top) > SAME_FONT_SIZE)
                    aFirst = a.Top > b.Top;
                else
                    aFirst = a.Left < b.Left;
                if (aFirst)
                    set(j, i);
                else
                    set(i, j);
            }
        }
        // Transitive closure (Warshall, a row of bits at a time).
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t x = 0; x < n; ++x) {
                if (has(x, k)) {
                    for (std::size_t w = 0; w < words; ++w)
                        reach[x * words + w] |= reach[k * words + w];
                }
            }
        }
        // Positions in `order` sort; a column's index in the table stays its
        // original position.
        std::vector<std::size_t> sorted(n);
        for (std::size_t i = 0; i < n; ++i)
            sorted[i] = i;
        const auto less = [&](std::size_t x, std::size_t y) {
            ++m_Counters.Comparisons;
            if (has(x, y))
                return false; // y comes before x
            if (has(y, x))
                return true;
            return m_Columns[order[x]].Extent.Left < m_Columns[order[y]].Extent.Left;
        };
        // Insertion sort: within the list and finished after at most n²/2
        // comparisons, whatever they answer.
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t moving = sorted[i];
            std::size_t j = i;
            while (j > 0 && less(moving, sorted[j - 1])) {
                sorted[j] = sorted[j - 1];
                --j;
            }
            sorted[j] = moving;
        }
        std::vector<std::uint32_t> columns(n);
        for (std::size_t i = 0; i < n; ++i)
            columns[i] = order[sorted[i]];
        order.swap(columns);
    }

    // Joins each result line from `first` on with the lines after it that
    // stand on its base line in its column; `ids` holds the column of each
    // result line from `first` on, and moves with the lines kept.
    static void JoinBaseLines(StringSorter::Lines& result, std::size_t first, std::vector<std::int32_t>& ids)
    {
        std::size_t kept = first;
        for (std::size_t i = first; i < result.size(); ++i) {
            const std::int32_t id = ids[i - first];
            if (kept > first && id == ids[kept - 1 - first]) {
                StringSorter::Line& line = result[kept - 1];
                const ConverterString& head = *line.front();
                const ConverterString& next = *result[i].front();
                if (std::fabs(head.FontSize() - next.FontSize()) <= SAME_FONT_SIZE &&
                    std::fabs(head.Y() - next.Y()) < SAME_BASE_LINE) {
                    ConverterString& last = *line.back();
                    const std::u16string& lastText = std::as_const(last).String();
                    const bool blankBefore = !lastText.empty() && lastText.back() == u' ';
                    const bool blankAfter = !next.String().empty() && next.String().front() == u' ';
                    if (!blankBefore && !blankAfter)
                        last.String() += u' ';
                    line.insert(line.end(), result[i].begin(), result[i].end());
                    continue;
                }
            }
            if (kept != i) {
                result[kept] = std::move(result[i]);
                ids[kept - first] = id;
            }
            ++kept;
        }
        result.resize(kept);
    }

    const StringSorter::Lines& m_Lines;
    StringSorter::Counters& m_Counters;
    std::vector<Column> m_Columns;
    std::vector<std::uint32_t> m_LineColumn;
    std::vector<std::uint32_t> m_Absorbed;
};

} // namespace

void StringSorter::Sort(const Lines& lines, const OutputDevice& device, Lines& result, Counters* counters)
{
    Sort(lines, (device.GetOutputFlags() & OutputDevice::OUTPUT_FLAG_KEEP_SECONDARY_TEXT) != 0, result, counters);
}

void StringSorter::Sort(const Lines& lines, bool keepSecondaryText, Lines& result, Counters* counters)
{
    Counters local;
    Counters& used = counters != nullptr ? *counters : local;
    used = Counters();
    if (lines.empty())
        return;
    PageSorter(lines, used).Sort(keepSecondaryText, result);
}

} // namespace ZorvoConvertersNS
