/*
 * Shows log entries in a terminal from a thread of its own, which reads keys and mouse input and
 * paints. Logging threads put their entries into the model under m_Data, then wake that thread;
 * the next pass of its loop applies size and visibility changes and draws the lines marked
 * invalid. Selecting a line can pause the log: EntryAdded then blocks its callers until Escape,
 * Close or the destructor lets them go. Lock order matters: m_PauseLock may be taken while m_Data
 * is held, so EntryAdded releases m_PauseLock before it takes m_Data.
 */
#include <VorskWindows/VorskConsoleLog.h>

#include "VorskTerminalScreen.h"

#include <VorskCore/VorskDateTime.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThread.h>

#include <Platform/ControlCharacters.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <cmath>
#include <sys/syscall.h>
#include <unistd.h>

namespace VorskWindows {

namespace ConsoleLogDetail {

// The platform's window measures, to bound the terminal's use: a line is
// 13 pixels high and a column about 7 wide.
constexpr std::int32_t PIXELS_PER_LINE = 13;
constexpr std::int32_t PIXELS_PER_COLUMN = 7;
constexpr std::int32_t PROGRESS_WIDTH = 12;  // "[" ten cells "]"
// How long a lone Escape waits for the rest of a key's sequence.
constexpr int ESCAPE_MILLISECONDS = 60;

// The kernel's thread id, compared in EntryAdded with m_ThreadId to recognise the console's own
// thread.
long CurrentThreadId()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// `text` cut or filled with spaces to `columns` units, control characters
// (C0, DEL, C1) and the controls of bidirectional text shown as spaces:
// what an entry quotes (a file's name, a title) never drives the terminal.
std::string Fitted(std::u16string text, std::size_t columns)
{
    // Replacement is one unit for one, so the length stays as it was for the cut and fill below.
    for (char16_t& c : text)
        if (Platform::IsControlCharacter(c) || Platform::IsBidiControl(c))
            c = u' ';
    if (text.size() > columns)
        text.resize(columns);
    // The cut above keeps this unsigned difference from wrapping. "abc" fitted to 5 gets two
    // spaces, which also erase what the terminal showed there before.
    text.append(columns - text.size(), u' ');
    return Platform::NarrowToUtf8(text);
}

// Terminal positions count from 1, while the model's rows and the mouse coordinates count from 0.
std::string CursorTo(std::int32_t line, std::int32_t column)
{
    return "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
}

// The text column's attributes by severity: grey on white for normal
// entries (bold while open, struck out when cancelled), bold black on white
// for important ones, on yellow for warnings, bold white on red for errors.
std::string TextAttributes(const ConsoleLogModel::Record& record, bool paused)
{
    // Pausing changes the background of normal entries alone, from 107 to 47. An open entry gives
    // "1;90;107", a cancelled and closed one "9;90;107"; one that is cancelled but still open
    // shows as bold.
    switch (record.entry->GetSeverity()) {
    case Vorsk::LogEntryCallInterface::IMPORTANT:
        return "1;30;107";
    case Vorsk::LogEntryCallInterface::WARNING:
        return "1;30;103";
    case Vorsk::LogEntryCallInterface::ERROR:
    case Vorsk::LogEntryCallInterface::FATAL:
        return "1;97;41";
    default: {
        const bool open = !record.entry->IsClosed();
        std::string attributes = open ? "1;" : record.cancelled ? "9;" : "";
        return attributes + (paused ? "90;47" : "90;107");
    }
    }
}

} // namespace ConsoleLogDetail

// The pixel measures give a first size for when the terminal cannot tell its own: 700 by 390
// becomes 100 columns and 390 / 13 - 1 = 29 lines, one line being kept for the title. Neither
// falls below 1.
ConsoleLog::ConsoleLog(const std::u16string& title, std::int32_t width, std::int32_t height, const void*,
                       VorskThread::EventSemaphore* shutdownEvent, std::uint32_t maximumEntries)
    : m_Title(title),
      m_ShutdownEvent(shutdownEvent),
      m_Screen(std::make_unique<TerminalScreen>()),
      m_Model(maximumEntries, std::max(width / ConsoleLogDetail::PIXELS_PER_COLUMN, 1),
              std::max(height / ConsoleLogDetail::PIXELS_PER_LINE - 1, 1))
{
    std::int32_t columns = 0;
    std::int32_t lines = 0;
    if (m_Screen->Size(columns, lines))
        m_Model.Resize(columns, lines - 1);
    // Started last, because the thread uses the screen and the model at once.
    m_Thread = std::make_unique<VorskThread::Thread>(
        Platform::NarrowToUtf8(title), VorskThread::MakeCallable([this](void*) { return EntryPoint(nullptr); }));
    m_Thread->Run();
    // Waiting for m_Running also ensures that m_ThreadId is set before a caller can log through
    // this object.
    std::unique_lock<std::mutex> lock(m_StartLock);
    m_Started.wait(lock, [this] { return m_Running; });
}

ConsoleLog::~ConsoleLog()
{
    {
        // Logging threads held by a pause go first.
        std::unique_lock<std::mutex> lock(m_PauseLock);
        // m_Ending stays set, so a logging thread that arrives after this point does not wait even
        // if the console's thread pauses again.
        m_Ending = true;
        m_Paused = false;
        m_PauseChanged.notify_all();
        // Threads inside EntryAdded still use the model and the screen after their wait, so both
        // must outlive them.
        m_PauseChanged.wait(lock, [this] { return m_Adding == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(m_StartLock);
        m_Quit = true;
    }
    // Cuts short the Wait in EntryPoint, so that m_Quit is seen without waiting for the timeout.
    m_Screen->Wake();
    m_Thread.reset();  // waits for the thread
    // The loop can end with the screen still entered. After the join no other thread of the
    // console draws, so the terminal can be given back here.
    m_Screen->Leave();
}

// Records the wish and wakes the console's thread, which does the Enter or Leave itself. Several
// calls to Show and Hide before its next pass come down to the last one.
void ConsoleLog::Show()
{
    std::lock_guard<std::recursive_mutex> lock(m_Data);
    if (!m_Visible) {
        m_Visible = true;
        m_VisibilityChanged = true;
    }
    m_Screen->Wake();
}

void ConsoleLog::Hide()
{
    std::lock_guard<std::recursive_mutex> lock(m_Data);
    if (m_Visible) {
        m_Visible = false;
        m_VisibilityChanged = true;
    }
    m_Screen->Wake();
}

bool ConsoleLog::IsVisible() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Data);
    return m_Visible;
}

// Blocks the logging thread while the log is paused, before the entry reaches the model, so the
// lines stand still under a selection.
void ConsoleLog::EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    {
        std::unique_lock<std::mutex> lock(m_PauseLock);
        // Counted before the wait, so that the destructor also waits for threads the pause is
        // holding.
        ++m_Adding;
        // The console's own thread never waits on its own pause.
        if (ConsoleLogDetail::CurrentThreadId() != m_ThreadId)
            m_PauseChanged.wait(lock, [this] { return !m_Paused || m_Ending; });
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Data);
        m_Model.Add(entry);
        // Counted rather than flagged: the console's thread calls NewEntry once for each entry
        // added since its last pass.
        ++m_NewEntries;
    }
    m_Screen->Wake();
    std::lock_guard<std::mutex> lock(m_PauseLock);
    // The destructor waits for this count to reach zero; nothing of the object may be used after
    // it is released.
    if (--m_Adding == 0)
        m_PauseChanged.notify_all();
}

void ConsoleLog::EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    EntryChanged(entry, CHANGE_UNSPECIFIED);
}

void ConsoleLog::EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Data);
        m_Model.Cancelled(entry);
    }
    m_Screen->Wake();
}

// The kind of change is ignored. Unlike EntryAdded, this does not wait on a pause, so entries
// already shown keep changing while the log is paused.
void ConsoleLog::EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Data);
        m_Model.Changed(entry);
    }
    m_Screen->Wake();
}

// Called with m_Data held by Key, Click and Close. Waking the waiters when a pause begins is
// harmless, since they test the condition again.
void ConsoleLog::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(m_PauseLock);
    m_Paused = paused;
    m_PauseChanged.notify_all();
}

// Reads the model without locking; Paint calls it with m_Data held.
std::string ConsoleLog::TitleText() const
{
    return Platform::NarrowToUtf8(m_Title) + (m_Model.Paused() ? " (press ESC to unlock)" : "");
}

// With a shutdown event the owner is told and the console stays visible; without one it is hidden.
void ConsoleLog::Close()
{
    if (m_ShutdownEvent != nullptr)
        m_ShutdownEvent->Post();
    else
        Hide();
    std::lock_guard<std::recursive_mutex> lock(m_Data);
    // A pause must not outlive the closing, or logging threads would stay blocked with no one left
    // to press Escape. The title and the colours depend on the pause, hence the full repaint.
    if (m_Model.Paused()) {
        m_Model.Unpaused();
        m_Model.InvalidateAll();
        SetPaused(false);
    }
}

void ConsoleLog::Key(std::int32_t key)
{
    std::lock_guard<std::recursive_mutex> lock(m_Data);
    switch (key) {
    case ConsoleLogModel::KEY_UP:
    case ConsoleLogModel::KEY_DOWN:
        // With a line selected the arrows move the selection; otherwise
        // they scroll.
        if (m_Model.SelectedLine() >= 0)
            m_Model.KeyDown(key);
        else
            m_Model.VerticalScroll(key == ConsoleLogModel::KEY_UP ? ConsoleLogModel::LINE_UP
                                                                  : ConsoleLogModel::LINE_DOWN,
                                   0);
        break;
    case ConsoleLogModel::KEY_ESCAPE:
        // The logging threads are released only when the model reports that the key ended
        // something.
        if (m_Model.KeyDown(key))
            SetPaused(false);
        break;
    case TerminalScreen::KEY_PAGE_UP:
        m_Model.VerticalScroll(ConsoleLogModel::PAGE_UP, 0);
        break;
    case TerminalScreen::KEY_PAGE_DOWN:
        m_Model.VerticalScroll(ConsoleLogModel::PAGE_DOWN, 0);
        break;
    case TerminalScreen::KEY_HOME:
        m_Model.VerticalScroll(ConsoleLogModel::TOP, 0);
        break;
    case TerminalScreen::KEY_END:
        m_Model.VerticalScroll(ConsoleLogModel::BOTTOM, 0);
        break;
    case TerminalScreen::KEY_LEFT:
        m_Model.HorizontalScroll(ConsoleLogModel::LINE_UP, 0);
        break;
    case TerminalScreen::KEY_RIGHT:
        m_Model.HorizontalScroll(ConsoleLogModel::LINE_DOWN, 0);
        break;
    default:
        break;
    }
}

void ConsoleLog::Click(std::int32_t x, std::int32_t y)
{
    // The first line is the title.
    if (y < 1)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Data);
    // y counts from 0 with the title, so a click at y = 3 is the model's row 2. The model decides
    // whether the click starts a pause.
    if (m_Model.Click(x, y - 1))
        SetPaused(true);
}

void* ConsoleLog::EntryPoint(void*)
{
    {
        std::lock_guard<std::mutex> lock(m_StartLock);
        m_ThreadId = ConsoleLogDetail::CurrentThreadId();
        m_Running = true;
    }
    m_Started.notify_all();
    // Set when a pass leaves an incomplete sequence behind. The next wait is then 60 ms instead of
    // 500, and the first Next after it is told to accept a lone Escape; later calls in that pass
    // are not.
    bool escapePending = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_StartLock);
            if (m_Quit)
                break;
        }
        const bool resized = m_Screen->Wait(escapePending ? ConsoleLogDetail::ESCAPE_MILLISECONDS : 500);
        // Input, with a lone Escape taken as the key once nothing follows.
        for (;;) {
            const TerminalScreen::Input input = m_Screen->Next(escapePending);
            escapePending = false;
            if (input.kind == TerminalScreen::InputKind::NONE)
                break;
            switch (input.kind) {
            case TerminalScreen::InputKind::KEY:
                Key(input.key);
                break;
            case TerminalScreen::InputKind::MOUSE_PRESS:
                Click(input.x, input.y);
                break;
            case TerminalScreen::InputKind::WHEEL: {
                std::lock_guard<std::recursive_mutex> lock(m_Data);
                m_Model.MouseWheel(input.delta);
                break;
            }
            case TerminalScreen::InputKind::CLOSE:
                Close();
                break;
            default:
                break;
            }
        }
        escapePending = m_Screen->HasPending();
        // Held to the end of the pass, painting included, so the records cannot change between
        // taking the invalid lines and drawing them. The input handlers above take the lock for
        // themselves.
        std::lock_guard<std::recursive_mutex> lock(m_Data);
        if (m_VisibilityChanged) {
            m_VisibilityChanged = false;
            if (m_Visible) {
                m_Screen->Enter();
                m_Model.InvalidateAll();
            } else {
                m_Screen->Leave();
            }
        }
        std::int32_t columns = 0;
        std::int32_t lines = 0;
        if (resized && m_Screen->Size(columns, lines)) {
            m_Model.Resize(columns, lines - 1);
            // The terminal keeps nothing of what was drawn at another size.
            m_Model.InvalidateAll();
        }
        // Done before TakeInvalid, so that whatever these calls mark is drawn in this same pass.
        for (; m_NewEntries > 0; --m_NewEntries)
            m_Model.NewEntry();
        std::set<std::int32_t> invalid;
        // Taken even while hidden, when nothing is painted; the InvalidateAll after Enter makes up
        // for that.
        const bool all = m_Model.TakeInvalid(invalid);
        if (m_Visible && m_Screen->Entered())
            Paint(all, invalid);
    }
    return nullptr;
}

// Needs m_Data held. `lines` holds indexes into the records, not screen rows: with top = 20, row 3
// is drawn when 23 is in the set. The output is gathered in one string and written once.
void ConsoleLog::Paint(bool all, const std::set<std::int32_t>& lines)
{
    using ConsoleLogDetail::CursorTo;
    const std::int32_t width = m_Model.Width();
    const std::int32_t height = m_Model.Height();
    const std::int32_t top = m_Model.VerticalPosition();
    const auto records = static_cast<std::int32_t>(m_Model.Records().size());
    const bool paused = m_Model.Paused();
    // Kept from going negative on a narrow terminal, where it would become a huge length for the
    // strings built below.
    const std::int32_t textWidth = std::max(width - ConsoleLogModel::TIME_COLUMN, 0);
    std::string out;
    if (all) {
        const std::string title = TitleText();
        out += "\x1b]2;" + title + "\x07";
        out += CursorTo(1, 1) + "\x1b[0;7m" + ConsoleLogDetail::Fitted(Platform::WidenUtf8(title), width);
    }
    for (std::int32_t row = 0; row < height; ++row) {
        const std::int32_t line = top + row;
        if (!all && lines.count(line) == 0)
            continue;
        out += CursorTo(row + 2, 1);
        // Rows past the last record are filled with blanks, to erase what stood there.
        if (line >= records) {
            out += "\x1b[0;100m" + std::string(ConsoleLogModel::TIME_COLUMN, ' ');
            out += std::string(paused ? "\x1b[0;47m" : "\x1b[0;107m") + std::string(textWidth, ' ');
            continue;
        }
        const ConsoleLogModel::Record& record = m_Model.Records()[static_cast<std::size_t>(line)];
        const std::u16string time =
            u" " + Platform::WidenUtf8(record.entry->GetDateTime().AsStringLocal("%H:%M:%S")) + u" ";
        out += "\x1b[0;97;100m" + ConsoleLogDetail::Fitted(time, ConsoleLogModel::TIME_COLUMN);
        std::string attributes = ConsoleLogDetail::TextAttributes(record, paused);
        if (line == m_Model.SelectedLine())
            attributes += ";7";
        std::u16string comment = record.entry->GetComment();
        const auto shift = static_cast<std::size_t>(m_Model.HorizontalPosition());
        // substr throws when the start lies beyond the end, so a comment shorter than the scroll
        // position becomes empty.
        comment = shift < comment.size() ? comment.substr(shift) : std::u16string();
        const double progress = record.entry->GetProgress();
        // A bar needs an open entry, some progress, and room for at least one column of text
        // beside it.
        const bool bar = !record.entry->IsClosed() && progress != 0 && textWidth > ConsoleLogDetail::PROGRESS_WIDTH;
        const std::int32_t commentWidth = bar ? textWidth - ConsoleLogDetail::PROGRESS_WIDTH : textWidth;
        out += "\x1b[0;" + attributes + "m" + ConsoleLogDetail::Fitted(comment, static_cast<std::size_t>(commentWidth));
        if (bar) {
            // A progress of 0.37 rounds to 4 cells, "[####------]"; values outside 0 to 1 are held
            // to an empty or a full bar, so neither string length can be negative.
            const int cells = std::clamp(static_cast<int>(std::lround(progress * 10)), 0, 10);
            out += std::string(paused ? "\x1b[0;90;47m" : "\x1b[0;90;107m") + "[" + std::string(cells, '#') +
                   std::string(10 - cells, '-') + "]";
        }
    }
    out += "\x1b[0m";
    m_Screen->Write(out);
}

} // namespace VorskWindows
