#pragma once
// The console log: a log sink that shows a log's entries live on the
// terminal, one line per entry, newest at the bottom.
//
// Each line shows the entry's local time (grey column), its comment (bold
// while the entry is open, struck out when it was cancelled; yellow for
// warnings, red for errors), and, while it is open, a progress bar. The
// console draws on its own thread, so logging threads never touch the
// terminal. A mouse click on a line selects it and pauses the log: new
// entries wait (the logging threads block in EntryAdded) until Escape; the
// arrows, page keys, Home and End scroll, the wheel scrolls three lines.
// Show and Hide enter and leave the terminal's alternate screen; a resized
// terminal is drawn again. Ctrl+C on the console signals the shutdown
// event when one was given, and hides the console otherwise.
//
// ConsoleLogModel is the console's state and its rules (the queue, the
// sorted indexes of closed entries, trimming, following the newest entry,
// scrolling, selection and pause), apart from any terminal.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace VorskThread {
class EventSemaphore;
class Thread;
} // namespace VorskThread

namespace VorskWindows {

class TerminalScreen;

class VORSKWINDOWS_EXPORT ConsoleLogModel {
public:
    // Scroll codes, with the platform's numbers.
    enum ScrollCode : std::int32_t {
        LINE_UP = 0,
        LINE_DOWN = 1,
        PAGE_UP = 2,
        PAGE_DOWN = 3,
        THUMB_TRACK = 5,
        TOP = 6,
        BOTTOM = 7,
    };
    // Keys, with the platform's virtual-key numbers.
    enum Key : std::int32_t {
        KEY_ESCAPE = 27,
        KEY_UP = 38,
        KEY_DOWN = 40,
    };
    // The width of the time column, and the horizontal range.
    static constexpr std::int32_t TIME_COLUMN = 10;
    static constexpr std::int32_t HORIZONTAL_RANGE = 1000;

    struct Record {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry;
        bool cancelled = false;
    };

    // `width` and `height`: the columns and the lines that show entries.
    ConsoleLogModel(std::uint32_t maximumEntries, std::int32_t width, std::int32_t height);

    // The logging side.
    void Add(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry);
    // An entry changed or closed: a closed entry's index is recorded once.
    void Changed(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry);
    void Cancelled(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry);

    // The console's side, once per added entry: drops the oldest closed
    // entries above the maximum (open ones stay), then follows the newest
    // entry unless it shows already.
    void NewEntry();
    // Only a larger size asks for the whole view again.
    void Resize(std::int32_t width, std::int32_t height);
    void VerticalScroll(std::int32_t code, std::int32_t position);
    void HorizontalScroll(std::int32_t code, std::int32_t position);
    // One notch (120) moves three lines.
    void MouseWheel(std::int32_t delta);
    // A click at column `x` and line `y` of the entries: selects the line
    // (the last entry below the last line); answers whether the log must
    // pause now (it was not paused).
    bool Click(std::int32_t x, std::int32_t y);
    // Escape, Up and Down, only while a line is selected; answers whether
    // the pause ends (Escape while paused).
    bool KeyDown(std::int32_t key);
    // The pause was ended from outside (the console was closed).
    void Unpaused() { m_Paused = false; }

    const std::deque<Record>& Records() const { return m_Records; }
    const std::vector<std::uint32_t>& ClosedIndexes() const { return m_ClosedIndexes; }
    std::int32_t SelectedLine() const { return m_Selected; }
    bool Paused() const { return m_Paused; }
    std::int32_t VerticalPosition() const { return m_VerticalPosition; }
    std::int32_t VerticalMaximum() const { return m_VerticalMaximum; }
    std::int32_t HorizontalPosition() const { return m_HorizontalPosition; }
    std::int32_t Width() const { return m_Width; }
    std::int32_t Height() const { return m_Height; }

    // What must be drawn again: everything, or these entry indexes. Taking
    // it clears it.
    bool TakeInvalid(std::set<std::int32_t>& lines);
    void InvalidateAll() { m_InvalidAll = true; }

private:
    std::int32_t FindNewest(const Vorsk::LogEntryCallInterface* entry) const;
    void InvalidateLine(std::int32_t index);
    // Sets the vertical position within what the range and the page allow.
    void SetVerticalPosition(std::int32_t position);

    std::uint32_t m_Maximum;
    std::int32_t m_Width;
    std::int32_t m_Height;
    std::deque<Record> m_Records;
    std::size_t m_Announced = 0;                 // records NewEntry has seen
    std::vector<std::uint32_t> m_ClosedIndexes;  // sorted, each once
    std::int32_t m_Selected = -1;
    bool m_Paused = false;
    std::int32_t m_VerticalPosition = 0;
    std::int32_t m_VerticalMaximum = 0;
    std::int32_t m_HorizontalPosition = 0;
    bool m_InvalidAll = true;
    std::set<std::int32_t> m_InvalidLines;
};

class VORSKWINDOWS_EXPORT ConsoleLog : public Vorsk::LogCallInterface {
public:
    // The message a new entry posts to the console's thread.
    static constexpr std::uint32_t MSG_NEW_ENTRY = 0x400;

    // `width` and `height` are pixels of the platform's window (13 per
    // line, about 7 per column) and bound the terminal's use; `icon` is
    // kept for the platform's sake. `shutdownEvent`, when given, is posted
    // when the user closes the console. Returns once the console's thread
    // runs; nothing shows before Show.
    explicit ConsoleLog(const std::u16string& title = u"Console Window", std::int32_t width = 1024,
                        std::int32_t height = 768, const void* icon = nullptr,
                        VorskThread::EventSemaphore* shutdownEvent = nullptr, std::uint32_t maximumEntries = 1000);
    // Lets the logging threads that wait on a pause go first, then ends the
    // console's thread and gives the terminal back.
    ~ConsoleLog() override;

    void Show();
    void Hide();
    bool IsVisible() const;

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override;

private:
    void* EntryPoint(void*);
    // Draws what the model says must be drawn again (data lock held).
    void Paint(bool all, const std::set<std::int32_t>& lines);
    std::string TitleText() const;
    // Input: keys, mouse, Ctrl+C.
    void Key(std::int32_t key);
    void Click(std::int32_t x, std::int32_t y);
    void Close();
    void SetPaused(bool paused);

    std::u16string m_Title;
    VorskThread::EventSemaphore* m_ShutdownEvent;
    std::unique_ptr<TerminalScreen> m_Screen;

    // The data lock: the model, the new-entry count and the visibility.
    mutable std::recursive_mutex m_Data;
    ConsoleLogModel m_Model;
    std::uint32_t m_NewEntries = 0;
    bool m_Visible = false;
    bool m_VisibilityChanged = false;

    // The pause: logging threads wait in EntryAdded while it holds.
    std::mutex m_PauseLock;
    std::condition_variable m_PauseChanged;
    bool m_Paused = false;
    std::uint32_t m_Adding = 0;  // logging threads inside EntryAdded
    bool m_Ending = false;

    std::mutex m_StartLock;
    std::condition_variable m_Started;
    bool m_Running = false;
    bool m_Quit = false;
    long m_ThreadId = 0;
    std::unique_ptr<VorskThread::Thread> m_Thread;
};

} // namespace VorskWindows
