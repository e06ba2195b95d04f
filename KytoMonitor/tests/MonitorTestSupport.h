#pragma once
// Helpers of the monitor server's tests: texts for one call, the error
// information a failed call left, a sink that records every event with the
// entry's values as the event saw them, and pumping the calling thread's
// message windows until something has happened.

#include <KytoMonitor/KytoMonitorInterfaces.h>

#include <VorskCOMHelper/VorskCOMErrorInfo.h>

#include <Platform/ComConnectionPoints.h>
#include <Platform/ComErrorInfo.h>
#include <Platform/ComString.h>
#include <Platform/MessageWindow.h>
#include <Platform/ThreadIdentity.h>
#include <Platform/Utf8.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KytoMonitor::Testing {

// Generous, for loaded machines: waits end at the event they wait for.
inline constexpr std::chrono::seconds WAIT{60};

// A BSTR for the length of one call.
class Text {
public:
    Text(const char16_t* text) : m_Text(text != nullptr ? Platform::SysAllocString(text) : nullptr) {}
    Text(const std::u16string& text)
        : m_Text(Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())))
    {
    }
    Text(const std::string& text) : Text(Platform::WidenUtf8(text)) {}
    ~Text() { Platform::SysFreeString(m_Text); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    operator Platform::BSTR() const { return m_Text; }

private:
    Platform::BSTR m_Text;
};

// The text of a result BSTR, freed.
inline std::u16string Take(Platform::BSTR text)
{
    std::u16string value(text != nullptr ? text : u"", Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    return value;
}

inline std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// The error information a failed call left on this thread (taken out).
struct ErrorRecord {
    bool present = false;
    Platform::GUID guid{};
    std::u16string source;
    std::u16string description;
};

inline ErrorRecord TakeErrorInfo()
{
    ErrorRecord record;
    Platform::IErrorInfo* info = nullptr;
    if (VorskCOM::GetErrorInfo(0, &info) != Platform::S_OK || info == nullptr)
        return record;
    record.present = true;
    info->GetGUID(&record.guid);
    Platform::BSTR text = nullptr;
    info->GetSource(&text);
    record.source = Take(text);
    text = nullptr;
    info->GetDescription(&text);
    record.description = Take(text);
    info->Release();
    return record;
}

inline void ClearErrorInfo()
{
    VorskCOM::SetErrorInfo(0, nullptr);
}

// Pumps the calling thread's message windows until `done` holds (checked
// after each pump) or WAIT passes; whether it holds.
inline bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    for (;;) {
        Platform::MessageWindow::PumpPending();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Platform::MessageWindow::WaitForPending(100);
    }
}

// Waits until `condition` holds (looked at every millisecond) or WAIT
// passes; whether it holds.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits (without pumping) until a message waits for the calling thread.
inline bool WaitForMessage()
{
    return Platform::MessageWindow::WaitForPending(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(WAIT).count()));
}

// One event as a sink saw it.
struct Event {
    std::string kind; // "added", "closed", "cancelled", "changed", "disconnected"
    ILogEntry* entry = nullptr;
    std::u16string comment;
    std::int32_t severity = -1;
    double progress = -1;
    bool closed = false;
    // The thread it came on.
    std::uint32_t thread = 0;
};

// A sink on the test's stack: its count starts at 1 and it never deletes
// itself. It keeps a reference to each entry object it saw (released when
// it goes), and answers IMonitorEvents unless told otherwise.
class RecordingSink : public IMonitorEvents {
public:
    explicit RecordingSink(bool answers = true) : m_Answers(answers) {}
    ~RecordingSink()
    {
        for (ILogEntry* entry : m_Held)
            entry->Release();
    }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (iid == Platform::IID_IUnknown || (m_Answers && iid == IMonitorEvents::uuid)) {
            *object = static_cast<IMonitorEvents*>(this);
            AddRef();
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override { return --m_References; }

    Platform::HRESULT EntryAdded(ILogEntry* entry) override { return Record("added", entry); }
    Platform::HRESULT EntryClosed(ILogEntry* entry) override { return Record("closed", entry); }
    Platform::HRESULT EntryCancelled(ILogEntry* entry) override { return Record("cancelled", entry); }
    Platform::HRESULT EntryChanged(ILogEntry* entry) override { return Record("changed", entry); }
    Platform::HRESULT Disconnected() override { return Record("disconnected", nullptr); }

    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const Event& event : Events())
            kinds.push_back(event.kind);
        return kinds;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events.size();
    }
    std::size_t Count(const std::string& kind) const
    {
        std::size_t count = 0;
        for (const Event& event : Events())
            count += event.kind == kind ? 1 : 0;
        return count;
    }
    std::uint32_t References() const { return m_References; }
    // Called after each event is recorded.
    std::function<void(const Event&)> onEvent;

private:
    Platform::HRESULT Record(const char* kind, ILogEntry* entry)
    {
        Event event;
        event.kind = kind;
        event.entry = entry;
        event.thread = Platform::CurrentThreadId();
        if (entry != nullptr) {
            Platform::BSTR comment = nullptr;
            entry->get_Comment(&comment);
            event.comment = Take(comment);
            entry->get_Severity(&event.severity);
            entry->get_Progress(&event.progress);
            Platform::VARIANT_BOOL closed = Platform::VARIANT_FALSE;
            entry->get_Closed(&closed);
            event.closed = closed != Platform::VARIANT_FALSE;
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (entry != nullptr) {
                bool held = false;
                for (ILogEntry* known : m_Held)
                    held = held || known == entry;
                if (!held) {
                    entry->AddRef();
                    m_Held.push_back(entry);
                }
            }
            m_Events.push_back(event);
        }
        if (onEvent)
            onEvent(event);
        // What a sink answers is not the monitor's business.
        return Platform::E_FAIL;
    }

    bool m_Answers;
    std::atomic<std::uint32_t> m_References{1};
    mutable std::mutex m_Mutex;
    std::vector<Event> m_Events;
    std::vector<ILogEntry*> m_Held;
};

// Advises `sink` on the monitor's connection point; the cookie, 0 on failure.
inline std::uint32_t Advise(IMonitor* monitor, Platform::IUnknown* sink)
{
    Platform::IConnectionPointContainer* container = nullptr;
    if (monitor->QueryInterface(Platform::IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)) !=
        Platform::S_OK)
        return 0;
    Platform::IConnectionPoint* point = nullptr;
    std::uint32_t cookie = 0;
    if (container->FindConnectionPoint(IID_IMonitorEvents, &point) == Platform::S_OK) {
        if (point->Advise(sink, &cookie) != Platform::S_OK)
            cookie = 0;
        point->Release();
    }
    container->Release();
    return cookie;
}

} // namespace KytoMonitor::Testing
