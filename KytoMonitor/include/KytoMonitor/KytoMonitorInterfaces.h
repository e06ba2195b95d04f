#pragma once
// The interfaces of the monitor server, in slot order: IMonitor and
// ILogEntry are dual interfaces (their members after IDispatch's; scripts
// reach them by name through IDispatch, get_X being the property X), and
// IMonitorEvents is the custom event interface a client implements: derived
// from IUnknown only, so a sink answers a query for IID_IMonitorEvents and is
// called directly, never through IDispatch.
//
// Every method answers an HRESULT and lets no exception out. Texts are BSTRs
// (results are new ones the caller frees), booleans VARIANT_BOOL (-1 true,
// 0 false), dates automation dates (days since 30 December 1899, local
// time).
//
// A client creates the monitor ("KytoMonitor.Monitor.3.0"), advises its sink
// on the connection point for IID_IMonitorEvents and connects. The events
// reach the sink on the thread that called Connect, and only while that
// thread pumps its message windows (Platform/MessageWindow.h): a GUI loop
// watches MessageWindow::ThreadEventDescriptor() and calls
// MessageWindow::PumpPending() when it is readable.

#include <KytoMonitor/KytoMonitorExport.h>
#include <KytoMonitor/KytoMonitorIds.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#include <Platform/OleTime.h>

#include <cstdint>

namespace KytoMonitor {

// One log entry of the instance as the monitor keeps it. Every property
// reads the entry's state at the moment of the call, which may already hold
// later changes than the event being handled.
struct KYTOMONITOR_EXPORT ILogEntry : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_ILogEntry;

    // True once the entry is closed or cancelled (also when the stream
    // ended with the entry open).
    virtual Platform::HRESULT get_Closed(Platform::VARIANT_BOOL* closed) = 0;
    // The text of the named field; an empty text for a field the entry
    // does not have.
    virtual Platform::HRESULT get_Field(Platform::BSTR name, Platform::BSTR* value) = 0;
    // 0 normal, 1 warning, 2 important, 3 error, 4 fatal (any other value
    // of the instance unchanged).
    virtual Platform::HRESULT get_Severity(std::int32_t* severity) = 0;
    virtual Platform::HRESULT get_DateTime(Platform::DATE* dateTime) = 0;
    // Seconds; an open entry's duration grows until it is closed.
    virtual Platform::HRESULT get_Duration(double* duration) = 0;
    virtual Platform::HRESULT get_Progress(double* progress) = 0;
    virtual Platform::HRESULT get_Comment(Platform::BSTR* comment) = 0;

protected:
    ~ILogEntry() = default;
};

// What a client implements to hear of the instance's log entries. The entry
// object is the same for every event of one entry, from the event that
// first names it to its EntryClosed or EntryCancelled. What a sink answers
// is ignored.
struct KYTOMONITOR_EXPORT IMonitorEvents : Platform::IUnknown {
    static constexpr Platform::IID uuid = IID_IMonitorEvents;

    virtual Platform::HRESULT EntryAdded(ILogEntry* entry) = 0;
    virtual Platform::HRESULT EntryClosed(ILogEntry* entry) = 0;
    virtual Platform::HRESULT EntryCancelled(ILogEntry* entry) = 0;
    virtual Platform::HRESULT EntryChanged(ILogEntry* entry) = 0;
    // The stream ended by itself (the instance stopped, the pipe broke, the
    // stream could not be read); never after Disconnect.
    virtual Platform::HRESULT Disconnected() = 0;

protected:
    ~IMonitorEvents() = default;
};

// The monitor object.
struct KYTOMONITOR_EXPORT IMonitor : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IMonitor;

    // Opens the pipe of instance `instance` on `server` ("localhost" in any
    // letter case is this machine, as "." is), asks for its live log stream
    // and starts listening. With `impersonate` the caller's identities are
    // declared and `clientAddress` must be given. E_POINTER for a null
    // `server` or `instance`, E_INVALIDARG for an empty one; E_FAIL while
    // connected (or after the stream ended, until Disconnect) and when the
    // pipe cannot be opened (error information: the pipe's text); the
    // instance's code (E_UNEXPECTED for 0) when it refuses, with its text.
    virtual Platform::HRESULT Connect(Platform::BSTR server, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                                      Platform::BSTR clientAddress) = 0;
    // Stops listening and closes the pipe; fires nothing. E_FAIL when not
    // connected.
    virtual Platform::HRESULT Disconnect() = 0;
    // True while the stream is being read.
    virtual Platform::HRESULT get_Connected(Platform::VARIANT_BOOL* connected) = 0;

protected:
    ~IMonitor() = default;
};

} // namespace KytoMonitor
