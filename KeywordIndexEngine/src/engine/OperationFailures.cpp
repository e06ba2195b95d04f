#include "OperationFailures.h"

#include <Platform/Utf8.h>

#include <VorskBase/VorskException.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <exception>

namespace Tolvan::OperationFailures {

std::u16string CurrentExceptionText()
{
    try {
        throw;
    } catch (const Vorsk::BaseException& error) {
        return error.What();
    } catch (const std::exception& error) {
        return Platform::WidenUtf8(error.what());
    } catch (...) {
        return u"UNEXPECTED ERROR";
    }
}

void LogCurrentException(Vorsk::LogCallInterface* log, std::u16string_view context) noexcept
{
    if (log == nullptr)
        return;
    try {
        std::u16string line = CurrentExceptionText();
        line += context;
        log->AddEntry(line, Vorsk::LogEntryCallInterface::ERROR);
    } catch (...) {
        // A log that fails cannot report its own failure; the operation's
        // exception still goes on to the caller.
    }
}

} // namespace Tolvan::OperationFailures
