/*
 * Passes error text to one process-wide handler, or to stderr while none is set, and lets no
 * exception escape to the caller.
 */
#include <Pavex/PavexErrorReport.h>

#include <atomic>
#include <cstdio>

namespace Pavex {

namespace {

void DefaultReport(const std::string& where, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
}

std::atomic<TErrorReportHandler> s_Handler{nullptr};

} // namespace

TErrorReportHandler SetErrorReportHandler(TErrorReportHandler handler) noexcept
{
    return s_Handler.exchange(handler);
}

void ReportError(const std::string& where, const std::string& message) noexcept
{
    try {
        // One load serves both the null test and the call, so a concurrent swap cannot come
        // between them.
        const TErrorReportHandler handler = s_Handler.load();
        (handler != nullptr ? handler : &DefaultReport)(where, message);
    } catch (...) {
        // A report that fails has nowhere else to go.
    }
}

void ReportCurrentException(const std::string& where) noexcept
{
    try {
        // Call this inside a catch block; rethrowing with no active exception ends the program.
        throw;
    } catch (const std::exception& e) {
        ReportError(where, e.what());
    } catch (...) {
        ReportError(where, "unknown exception");
    }
}

} // namespace Pavex
