/*
 * Turns log callbacks into two effects: a flag raised for the idle timer and, on request, a
 * console line written under a process-wide lock.
 */
#include "KytoConsoleUpdater.h"

#include <Platform/Utf8.h>

#include <mutex>
#include <string>

namespace KytoConverterNS {

namespace {

// Serialises the console lines of every sink of the process.
std::mutex g_ConsoleLock;

} // namespace

ConsoleUpdater::ConsoleUpdater(bool showConversions, std::atomic<bool>& activity, std::FILE* console)
    : m_ShowConversions(showConversions), m_Activity(activity), m_Console(console)
{
}

void ConsoleUpdater::EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    // Raised before the early return, so hidden or null entries count as activity too.
    m_Activity = true;
    if (!m_ShowConversions || entry.IsNull())
        return;
    // The newline joins the text before the lock is taken, so one write carries the whole line.
    const std::string line = Platform::NarrowToUtf8(entry->GetComment()) + "\n";
    const std::lock_guard<std::mutex> lock(g_ConsoleLock);
    std::fwrite(line.data(), 1, line.size(), m_Console);
    std::fflush(m_Console);
}

void ConsoleUpdater::EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges)
{
    m_Activity = true;
}

} // namespace KytoConverterNS
