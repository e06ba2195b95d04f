#pragma once
// One row of the console's view: a log entry as it was when last updated.
// Its published properties (Progress, DateTime, Comment) are what the row
// builder's "property" tags read; the entry object is held while the entry
// is open.

#include "KytoMonitor_TLB.h"

#include <Pavex/PavexObject.h>

#include <cstdint>
#include <string>

namespace KytoConsole {

// The kinds of the monitor's events, and so of a row's last state.
enum TEntryKind : std::uint8_t { ekAdded = 0, ekClosed = 1, ekCancelled = 2, ekChanged = 3 };

class TViewItem : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TViewItem, Pavex::TObject)

public:
    TViewItem();
    explicit TViewItem(ILogEntry* entry);
    ~TViewItem() override;

    // Percent, 0 to 100.
    std::int32_t Progress() const noexcept { return m_Progress; }
    void SetProgress(std::int32_t progress) noexcept { m_Progress = progress; }
    // The entry's date and time (an automation date), taken when the row was made.
    double DateTime() const noexcept { return m_DateTime; }
    void SetDateTime(double dateTime) noexcept { m_DateTime = dateTime; }
    std::string Comment() const { return m_Comment; }
    void SetComment(std::string comment) { m_Comment = std::move(comment); }

    std::uint8_t State() const noexcept { return m_State; }
    void SetState(std::uint8_t state) noexcept { m_State = state; }
    // As the monitor reports it: 0 normal, 1 warning, 2 important, 3 error, 4 fatal.
    std::int32_t Severity() const noexcept { return m_Severity; }
    void SetSeverity(std::int32_t severity) noexcept { m_Severity = severity; }
    ILogEntry* Entry() const noexcept { return m_Entry.Get(); }
    void ReleaseEntry() noexcept { m_Entry.Reset(); }

    // The row's icon in the console's images: 1 while not closed; once
    // closed 3 for a warning, 2 for an important entry, 4 for an error or a
    // fatal one, 0 otherwise.
    std::int32_t ImageIndex() const noexcept;

private:
    std::int32_t m_Progress = 0;
    double m_DateTime = 0;
    std::string m_Comment;
    std::uint8_t m_State = ekAdded;
    std::int32_t m_Severity = 0;
    TComPtr<ILogEntry> m_Entry;
};

} // namespace KytoConsole
