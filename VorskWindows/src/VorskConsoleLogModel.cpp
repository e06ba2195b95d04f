/*
 * Keeps the records of a console log and works out, without drawing, which lines are in view and
 * which need repainting. Add appends records, Changed and Cancelled update them, and NewEntry then
 * trims the list and scrolls to its end; scrolling, clicks and keys move the view or the
 * selection. What needs repainting gathers in one set of line indexes and one flag for the whole
 * window, until TakeInvalid hands both over and resets them. A line index is a record's place in
 * the list, not a row of the window.
 */
#include <VorskWindows/VorskConsoleLog.h>

#include <algorithm>

namespace VorskWindows {

ConsoleLogModel::ConsoleLogModel(std::uint32_t maximumEntries, std::int32_t width, std::int32_t height)
    : m_Maximum(maximumEntries), m_Width(std::max(width, 1)), m_Height(std::max(height, 1))
{
}

void ConsoleLogModel::Add(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    m_Records.push_back({entry, false});
}

// Searches backwards, so an entry added twice is found at its later record; entries are compared
// by address. The loop tests i before lowering it, which ends the unsigned count at zero without
// wrapping. -1 means no record.
std::int32_t ConsoleLogModel::FindNewest(const Vorsk::LogEntryCallInterface* entry) const
{
    for (std::size_t i = m_Records.size(); i-- > 0;)
        if (m_Records[i].entry.Get() == entry)
            return static_cast<std::int32_t>(i);
    return -1;
}

void ConsoleLogModel::Changed(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    const std::int32_t index = FindNewest(entry.Get());
    if (index < 0)
        return;
    if (entry->IsClosed()) {
        const auto value = static_cast<std::uint32_t>(index);
        // m_ClosedIndexes stays ascending and free of duplicates, which the trimming in NewEntry
        // relies on. An index at or past the last one needs no search.
        if (m_ClosedIndexes.empty() || value >= m_ClosedIndexes.back()) {
            if (m_ClosedIndexes.empty() || value != m_ClosedIndexes.back())
                m_ClosedIndexes.push_back(value);
        } else {
            // The value is below the last element here, so lower_bound finds an element and at can
            // be dereferenced. With 2, 5 and 9 held, 5 is left alone and 7 goes in before 9.
            const auto at = std::lower_bound(m_ClosedIndexes.begin(), m_ClosedIndexes.end(), value);
            if (*at != value)
                m_ClosedIndexes.insert(at, value);
        }
    }
    InvalidateLine(index);
}

void ConsoleLogModel::Cancelled(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    const std::int32_t index = FindNewest(entry.Get());
    if (index < 0)
        return;
    m_Records[static_cast<std::size_t>(index)].cancelled = true;
    InvalidateLine(index);
}

void ConsoleLogModel::NewEntry()
{
    // Trimming: the oldest closed entries go, never an open one.
    const std::size_t count = m_Records.size();
    if (!m_ClosedIndexes.empty() && count > m_Maximum) {
        // With 105 records, a maximum of 100 and 3 closed ones, n is 3 and 102 records stay.
        const std::size_t n = std::min<std::size_t>(m_ClosedIndexes.size(), count - m_Maximum);
        // Erasing from the highest index down keeps the lower indexes valid.
        for (std::size_t i = n; i-- > 0;)
            m_Records.erase(m_Records.begin() + m_ClosedIndexes[i]);
        m_ClosedIndexes.erase(m_ClosedIndexes.begin(), m_ClosedIndexes.begin() + static_cast<std::ptrdiff_t>(n));
        // The indexes left lie above all the erased ones, so each drops by the full n: of 1, 3 and
        // 5 with n at 2, the 5 becomes 3.
        for (std::uint32_t& index : m_ClosedIndexes)
            index -= static_cast<std::uint32_t>(n);
        m_InvalidAll = true;
        m_VerticalPosition = 0;
        m_Announced = m_Announced > n ? m_Announced - n : 0;
    }
    // Following: the newest entry becomes the last visible line.
    const auto records = static_cast<std::int32_t>(m_Records.size());
    m_VerticalMaximum = std::max(records - 1, 0);
    if (m_VerticalPosition + m_Height < records) {
        m_VerticalPosition = std::max(0, records - m_Height);
        m_InvalidAll = true;
    } else {
        // Every entry added since the last message, not only the newest:
        // several may have come before the console's thread ran.
        for (auto line = static_cast<std::int32_t>(m_Announced); line < records; ++line)
            InvalidateLine(line);
    }
    m_Announced = m_Records.size();
    SetVerticalPosition(m_VerticalPosition);
}

void ConsoleLogModel::Resize(std::int32_t width, std::int32_t height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Growing uncovers area not painted yet and can pull the position back; shrinking does
    // neither.
    if (width > m_Width || height > m_Height)
        m_InvalidAll = true;
    m_Width = width;
    m_Height = height;
    SetVerticalPosition(m_VerticalPosition);
}

void ConsoleLogModel::SetVerticalPosition(std::int32_t position)
{
    // The platform keeps a position within the range less the page.
    const std::int32_t highest = std::max(0, m_VerticalMaximum - m_Height + 1);
    m_VerticalPosition = std::clamp(position, 0, highest);
}

namespace ConsoleLogModelDetail {

// Where a scroll code moves a scroll bar's position.
std::int32_t ScrollTarget(std::int32_t code, std::int32_t requested, std::int32_t position, std::int32_t page,
                          std::int32_t maximum)
{
    switch (code) {
    case ConsoleLogModel::LINE_UP:
        return position - 1;
    case ConsoleLogModel::LINE_DOWN:
        return position + 1;
    case ConsoleLogModel::PAGE_UP:
        return std::max(0, position - page);
    case ConsoleLogModel::PAGE_DOWN:
        return std::min(maximum, position + page);
    case ConsoleLogModel::THUMB_TRACK:
        return requested;
    case ConsoleLogModel::TOP:
        return 0;
    case ConsoleLogModel::BOTTOM:
        return maximum;
    default:
        return position;
    }
}

} // namespace ConsoleLogModelDetail

void ConsoleLogModel::VerticalScroll(std::int32_t code, std::int32_t position)
{
    SetVerticalPosition(
        ConsoleLogModelDetail::ScrollTarget(code, position, m_VerticalPosition, m_Height, m_VerticalMaximum));
    m_InvalidAll = true;
}

void ConsoleLogModel::HorizontalScroll(std::int32_t code, std::int32_t position)
{
    const std::int32_t page = std::max(1, m_Width - TIME_COLUMN);
    m_HorizontalPosition = std::clamp(
        ConsoleLogModelDetail::ScrollTarget(code, position, m_HorizontalPosition, page, HORIZONTAL_RANGE), 0,
        HORIZONTAL_RANGE);
    m_InvalidAll = true;
}

void ConsoleLogModel::MouseWheel(std::int32_t delta)
{
    // A delta of 120 moves 3 lines up and -240 moves 6 down; the integer division drops anything
    // short of 120.
    const std::int32_t next = m_VerticalPosition + (delta / -120) * 3;
    SetVerticalPosition(std::clamp(next, 0, m_VerticalMaximum));
    m_InvalidAll = true;
}

// Returns true only for the click that starts the pause; later clicks just move the selection. The
// row counts from the top of the window, and one below the last record selects that record.
bool ConsoleLogModel::Click(std::int32_t, std::int32_t y)
{
    if (m_Records.empty())
        return false;
    if (m_Selected >= 0)
        InvalidateLine(m_Selected);
    const bool pauseNow = !m_Paused;
    if (pauseNow) {
        m_Paused = true;
        m_InvalidAll = true;
    }
    m_Selected = std::min(static_cast<std::int32_t>(m_Records.size()) - 1, m_VerticalPosition + std::max(y, 0));
    InvalidateLine(m_Selected);
    return pauseNow;
}

// Returns true only when Escape ends the pause. Without a selection no key does anything.
bool ConsoleLogModel::KeyDown(std::int32_t key)
{
    if (m_Selected < 0)
        return false;
    switch (key) {
    case KEY_ESCAPE:
        if (!m_Paused)
            return false;
        InvalidateLine(m_Selected);
        m_Selected = -1;
        m_Paused = false;
        m_InvalidAll = true;
        return true;
    case KEY_UP:
        if (m_Selected > 0) {
            InvalidateLine(m_Selected);
            --m_Selected;
            InvalidateLine(m_Selected);
        }
        return false;
    case KEY_DOWN:
        if (m_Selected < static_cast<std::int32_t>(m_Records.size()) - 1) {
            InvalidateLine(m_Selected);
            ++m_Selected;
            InvalidateLine(m_Selected);
        }
        return false;
    default:
        return false;
    }
}

void ConsoleLogModel::InvalidateLine(std::int32_t index)
{
    if (index >= 0)
        m_InvalidLines.insert(index);
}

bool ConsoleLogModel::TakeInvalid(std::set<std::int32_t>& lines)
{
    const bool all = m_InvalidAll;
    // The swap hands over the gathered lines and the clear drops whatever the caller's set held
    // before, so the next round starts empty.
    lines.swap(m_InvalidLines);
    m_InvalidLines.clear();
    m_InvalidAll = false;
    return all;
}

} // namespace VorskWindows
