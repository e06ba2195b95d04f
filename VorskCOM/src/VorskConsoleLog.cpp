/*
 * Connects a log to a console reached through COM, and supplies a terminal console that prints
 * entries to a FILE. ConsoleLog creates the console by class id, sends log entries to its log
 * interface and runs a function when the console calls Notify. The console holds a
 * ConsoleLogCycleBreaker that knows only the shared Link, not the ConsoleLog, so the two do not
 * keep each other alive. Link's lock and its log pointer decide whether a Notify still reaches the
 * ConsoleLog.
 */
#include <VorskCOM/VorskConsoleLog.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskCore/VorskUtilities.h>

#include <Platform/OleTime.h>
#include <Platform/Utf8.h>

#include <ctime>

namespace VorskCOM {

VORSK_DEFINE_EXCEPTION(ConsoleLog::ConsoleLogException)
VORSK_DEFINE_EXCEPTION(ConsoleLog::CannotCreateConsoleException)

namespace ConsoleDetail {

Platform::HRESULT GetTerminalConsoleClass(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return GetClassObjectOf<TerminalConsole>(clsid, iid, object);
}

// The terminal console joins the class registry while the library is loaded.
const ClassRegistrar TERMINAL_CONSOLE_REGISTRAR(
    {&VorskConsole::uuid, u"VorskCOM.VorskConsole.1", u"VorskCOM.VorskConsole", u"VorskConsole Class", u"Free"},
    &GetTerminalConsoleClass);

// Takes over the BSTR: the text is copied before the string is freed, and the caller must not use
// it again. Null gives empty text, as SysStringLen(nullptr) is 0.
std::string EntryText(Platform::BSTR text)
{
    std::u16string value(text != nullptr ? text : u"", Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    return Platform::NarrowToUtf8(value);
}

// Maps 0 to 4 to a name, so 2 gives "WARNING"; -1 or 5 gives "UNKNOWN" instead of reading outside
// the array.
const char* SeverityName(std::int32_t severity)
{
    static const char* const NAMES[] = {"NORMAL", "IMPORTANT", "WARNING", "ERROR", "FATAL"};
    return severity >= 0 && severity < 5 ? NAMES[severity] : "UNKNOWN";
}

} // namespace ConsoleDetail

ConsoleLog::ConsoleLog(const Vorsk::SmartPtr<VorskThread::Function>& function, const Platform::CLSID& consoleClass)
    : m_Function(function), m_Link(std::make_shared<Link>())
{
    IVorskConsole* console = nullptr;
    Platform::HRESULT result = CoCreateInstance(consoleClass, nullptr, CLSCTX_INPROC_SERVER, IVorskConsole::uuid,
                                                reinterpret_cast<void**>(&console));
    if (Platform::FAILED(result))
        throw CannotCreateConsoleException(Vorsk::GetLastErrorMessage(result));
    m_Console = Vorsk::SmartPtr<IVorskConsole>(console, false);
    // Set before SetCallback, so a Notify that comes at once already finds the log.
    m_Link->log = this;
    Vorsk::SmartPtr<IVorskConsoleLogCallback> callback(new ConsoleLogCycleBreaker(m_Link));
    m_Console->SetCallback(callback.Get());
    IVorskLogCallInterface* log = nullptr;
    result = m_Console->QueryInterface(IVorskLogCallInterface::uuid, reinterpret_cast<void**>(&log));
    if (Platform::FAILED(result) || log == nullptr) {
        // The destructor does not run when a constructor throws, so the link is cut here. The
        // console may still hold the callback, which would otherwise point to a dead object.
        std::lock_guard<std::recursive_mutex> lock(m_Link->lock);
        m_Link->log = nullptr;
        throw CannotCreateConsoleException(Vorsk::GetLastErrorMessage(result));
    }
    m_Log = Vorsk::SmartPtr<VorskCOM::LogCallInterface>(new VorskCOM::LogCallInterface(Vorsk::SmartPtr<IVorskLogCallInterface>(log, false)));
}

ConsoleLog::~ConsoleLog()
{
    // Waits for a Notify running on another thread, then cuts the link so that later ones skip the
    // function. The mutex is recursive, so code run by Notify can take it again on the same
    // thread.
    std::lock_guard<std::recursive_mutex> lock(m_Link->lock);
    m_Link->log = nullptr;
}

void ConsoleLog::Show()
{
    m_Console->Show();
}

void ConsoleLog::Hide()
{
    m_Console->Hide();
}

void ConsoleLog::EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    m_Log->EntryAdded(entry);
}

void ConsoleLog::EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    m_Log->EntryClosed(entry);
}

void ConsoleLog::EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    m_Log->EntryCancelled(entry);
}

void ConsoleLog::EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change)
{
    m_Log->EntryChanged(entry, change);
}

void ConsoleLog::RunFunction()
{
    if (!m_Function.IsNull())
        (*m_Function)(nullptr);
}

// Runs the function with the link locked, which keeps the ConsoleLog from finishing its destructor
// on another thread meanwhile. Once the link is cut, the call still answers S_OK and sets the flag
// to 0.
Platform::HRESULT ConsoleLogCycleBreaker::Notify(std::int16_t* flag)
{
    return RunGuarded([&] {
        std::lock_guard<std::recursive_mutex> lock(m_Link->lock);
        if (flag == nullptr)
            return Platform::E_POINTER;
        if (m_Link->log != nullptr)
            m_Link->log->RunFunction();
        *flag = 0;
        return Platform::S_OK;
    });
}

Platform::HRESULT TerminalConsole::Show()
{
    return Guard([&] {
        m_Shown = true;
        return Platform::S_OK;
    });
}

// Entries closed while hidden are dropped, not kept for the next Show.
Platform::HRESULT TerminalConsole::Hide()
{
    return Guard([&] {
        m_Shown = false;
        return Platform::S_OK;
    });
}

Platform::HRESULT TerminalConsole::SetCallback(IVorskConsoleLogCallback* callback)
{
    return Guard([&] {
        m_Callback = callback;
        return Platform::S_OK;
    });
}

// Takes the object lock itself, as it does not go through Guard. The FILE is only stored, not
// closed, and null turns printing off.
void TerminalConsole::SetOutput(std::FILE* output)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Output = output;
}

// Prints nothing: an entry gets its line when it is closed.
Platform::HRESULT TerminalConsole::EntryAdded(IVorskLogEntryCallInterface* entry)
{
    return entry != nullptr ? Platform::S_OK : Platform::E_POINTER;
}

// Writes one line per entry. Seconds 1234567890, severity 2 and the comment "disk\nfull" give
// "2009-02-13 23:31:30 WARNING disk full".
Platform::HRESULT TerminalConsole::EntryClosed(IVorskLogEntryCallInterface* entry)
{
    if (entry == nullptr)
        return Platform::E_POINTER;
    return Guard([&] {
        if (!m_Shown || m_Output == nullptr)
            return Platform::S_OK;
        // The results of the three getters are not checked, so these start values stand in for
        // whatever a getter leaves unset: 1970-01-01 00:00:00, NORMAL and no text.
        std::int32_t seconds = 0;
        std::int32_t severity = 0;
        Platform::BSTR comment = nullptr;
        entry->GetDateTime(&seconds);
        entry->GetSeverity(&severity);
        entry->GetComment(&comment);
        const std::time_t time = seconds;
        std::tm fields = {};
        // The time is printed in UTC, whatever the local time zone.
        gmtime_r(&time, &fields);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &fields);
        std::string text = ConsoleDetail::EntryText(comment);
        // Line breaks become spaces so that an entry stays on one line; a CR LF pair gives two
        // spaces.
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::fprintf(m_Output, "%s %s %s\n", date, ConsoleDetail::SeverityName(severity), text.c_str());
        // Flushed each time, so the line does not wait in the stdio buffer.
        std::fflush(m_Output);
        return Platform::S_OK;
    });
}

Platform::HRESULT TerminalConsole::EntryCancelled(IVorskLogEntryCallInterface* entry)
{
    return entry != nullptr ? Platform::S_OK : Platform::E_POINTER;
}

Platform::HRESULT TerminalConsole::EntryChanged(IVorskLogEntryCallInterface* entry, std::int32_t)
{
    return entry != nullptr ? Platform::S_OK : Platform::E_POINTER;
}

} // namespace VorskCOM
