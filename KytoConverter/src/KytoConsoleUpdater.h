#pragma once
// ConsoleUpdater: the conversion module's log sink. Every added or changed
// entry marks the module active (the idle timer reads and clears the flag);
// with the show flag, the comment of every added entry is also written to
// the console as one UTF-8 line. Closing or cancelling an entry is neither
// shown nor counted as activity. Lines of different threads never mix.

#include <VorskCore/VorskLogCallInterface.h>

#include <atomic>
#include <cstdio>

namespace KytoConverterNS {

class ConsoleUpdater : public Vorsk::LogCallInterface {
public:
    // `activity` must outlive the sink.
    ConsoleUpdater(bool showConversions, std::atomic<bool>& activity, std::FILE* console = stdout);

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override;

private:
    const bool m_ShowConversions;
    std::atomic<bool>& m_Activity;
    std::FILE* const m_Console;
};

} // namespace KytoConverterNS
