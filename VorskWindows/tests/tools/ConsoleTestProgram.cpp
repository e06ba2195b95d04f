// The console log on a real terminal, for the console tests:
//   ConsoleTestProgram <stop file>
// It shows entries of every kind (closed, open, cancelled, with progress,
// important, warning, error, one whose text would drive the terminal),
// then adds "tick <n>" every 200 ms from a
// logging thread, until the stop file exists.

#include <VorskWindows/VorskConsoleLog.h>

#include <VorskCore/VorskLogEntry.h>

#include <Platform/Utf8.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string stop = argv[1];
    using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
    Vorsk::SmartPtr<VorskWindows::ConsoleLog> console(new VorskWindows::ConsoleLog(u"Kyto console test"));
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(console.Get());
    console->Show();
    log->AddEntry(u"closed normal entry", Severity::NORMAL);
    const Vorsk::SmartPtr<Vorsk::LogEntry> open(new Vorsk::LogEntry(log, u"open normal entry"));
    const Vorsk::SmartPtr<Vorsk::LogEntry> progress(new Vorsk::LogEntry(log, u"copying with progress"));
    progress->SetProgress(0.5);
    const Vorsk::SmartPtr<Vorsk::LogEntry> cancelled(new Vorsk::LogEntry(log, u"cancelled entry"));
    cancelled->Cancel();
    log->AddEntry(u"important entry", Severity::IMPORTANT);
    log->AddEntry(u"warning entry", Severity::WARNING);
    log->AddEntry(u"error entry", Severity::ERROR);
    // As a ZIP member's name may come: OSC 52 (the clipboard) ended by BEL,
    // CSI in its 7-bit form and as the C1 code point, a right-to-left
    // override.
    log->AddEntry(u"member x\x1b]52;c;YQ==\a \x1b[31mred \u009b31mC1 \u202etxt.exe", Severity::NORMAL);
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        for (int tick = 1; !done; ++tick) {
            log->AddEntry(u"tick " + Platform::WidenUtf8(std::to_string(tick)), Severity::NORMAL);
            ::usleep(200000);
        }
    });
    while (::access(stop.c_str(), F_OK) != 0)
        ::usleep(50000);
    done = true;
    // The ticker may wait on a pause: the console lets it go when it ends.
    console->Hide();
    ticker.join();
    return 0;
}
