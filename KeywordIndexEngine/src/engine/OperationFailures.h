#pragma once
// The engine's convention for a failing public operation: one ERROR line
// in the component's log, the exception's own text followed by the
// operation's context (" : KeywordIndexEngine::AddDocument", say), and the
// same exception thrown on unchanged.
//
// The text of a library exception is its What(); a standard-library
// exception's what() is read as UTF-8, bytes that are not UTF-8 as
// Latin-1; anything else reads "UNEXPECTED ERROR".

#include <string>
#include <string_view>

namespace Vorsk {
class LogCallInterface;
}

namespace Tolvan::OperationFailures {

// The text of the exception being handled; call only inside a catch.
std::u16string CurrentExceptionText();

// Writes the failure line of the exception being handled to `log` (a null
// log writes nothing); never throws. Call only inside a catch.
void LogCurrentException(Vorsk::LogCallInterface* log, std::u16string_view context) noexcept;

// Runs `body`; a failure leaving it is logged with `context` and rethrown.
template <class Body>
decltype(auto) Logged(Vorsk::LogCallInterface* log, std::u16string_view context, Body&& body)
{
    try {
        return body();
    } catch (...) {
        LogCurrentException(log, context);
        throw;
    }
}

} // namespace Tolvan::OperationFailures
