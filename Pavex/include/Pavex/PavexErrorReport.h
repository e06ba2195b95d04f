#pragma once
// The library's error report. Qt does not carry exceptions through its event
// loop: every event handler and slot of the widgets catches at its boundary
// and reports what it caught here, once, then goes on. The handler is
// replaceable (tests record the reports); the default writes to standard
// error.

#include <Pavex/PavexExport.h>

#include <exception>
#include <string>

namespace Pavex {

// `where` names the handler ("CustomView.paint"), `message` the error's text.
using TErrorReportHandler = void (*)(const std::string& where, const std::string& message);

PAVEX_EXPORT TErrorReportHandler SetErrorReportHandler(TErrorReportHandler handler) noexcept;
// Reports the exception being handled (call from a catch block).
PAVEX_EXPORT void ReportCurrentException(const std::string& where) noexcept;
PAVEX_EXPORT void ReportError(const std::string& where, const std::string& message) noexcept;

// Runs `action`, reporting anything it throws; true when it did not throw.
template <class F>
bool Guarded(const char* where, F&& action) noexcept
{
    try {
        action();
        return true;
    } catch (...) {
        ReportCurrentException(where);
        return false;
    }
}

} // namespace Pavex
