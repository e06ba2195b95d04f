/*
 * Replays one stored log call on a given log, chosen by m_Type. The notification keeps its entry,
 * so Execute can run again.
 */
#include <VorskCore/VorskLogNotification.h>

namespace Vorsk {

void LogNotification::Execute(LogCallInterface& log) const
{
    switch (m_Type) {
    case NOTIFY_ADDED:
        log.EntryAdded(m_Entry);
        break;
    case NOTIFY_CLOSED:
        log.EntryClosed(m_Entry);
        break;
    case NOTIFY_CANCELLED:
        log.EntryCancelled(m_Entry);
        break;
    case NOTIFY_CHANGED:
        log.EntryChanged(m_Entry, m_Change);
        break;
    // A type outside these four makes no call.
    default:
        break;
    }
}

} // namespace Vorsk
