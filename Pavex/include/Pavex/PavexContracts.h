#pragma once
// Contracts of the desktop component library.
//
// Preconditions, postconditions and class invariants are checked assertions
// whose texts begin "PRE: ", "POST: " or "INV: " (or name the checked
// condition). A failed check is a programming error, not an ordinary
// failure: it goes to the contract handler, which by default writes the text
// to standard error and aborts. Tests install a handler that throws
// EPavexAssertionFailed so that they can look at the text.
//
//   PAVEX_PRE(index >= 0, "AIndex >= 0");        fails with "PRE: AIndex >= 0"
//   PAVEX_POST(result != nullptr, "Assigned(Result)");
//   PAVEX_INV(m_Count <= m_Capacity, "FCount <= FCapacity");
//   PAVEX_CHECK(direction < 2, "Unknown gradient direction");   the text as it is
//
// The text argument is evaluated only when the check fails, so it may be a
// formatted std::string. Building with PAVEX_CHECKS defined as 0 leaves
// every check out (the condition is not evaluated); the singleton checks
// (PAVEX_SINGLETON_CHECK) stay in every build.

#include <Pavex/PavexExport.h>

#include <stdexcept>
#include <string>

#ifndef PAVEX_CHECKS
#define PAVEX_CHECKS 1
#endif

namespace Pavex {

// The failure of a contract, thrown by the throwing handler (tests).
class PAVEX_EXPORT EPavexAssertionFailed : public std::logic_error {
public:
    explicit EPavexAssertionFailed(const std::string& text) : std::logic_error(text) {}
    ~EPavexAssertionFailed() override;
};

// Receives the text of a failed check. A handler that returns makes the
// check abort the process.
using ContractHandler = void (*)(const std::string& text);

// Installs a handler (null: the default one) and returns the previous one.
PAVEX_EXPORT ContractHandler SetContractHandler(ContractHandler handler) noexcept;
PAVEX_EXPORT ContractHandler GetContractHandler() noexcept;
// The default handler: writes the text to standard error and aborts.
PAVEX_EXPORT void AbortingContractHandler(const std::string& text);
// Throws EPavexAssertionFailed with the text.
PAVEX_EXPORT void ThrowingContractHandler(const std::string& text);

// Reports a failed check; never returns.
[[noreturn]] PAVEX_EXPORT void ContractFailed(const std::string& text);

// Installs a handler for one scope.
class ContractHandlerScope {
public:
    explicit ContractHandlerScope(ContractHandler handler) : m_Previous(SetContractHandler(handler)) {}
    ~ContractHandlerScope() { SetContractHandler(m_Previous); }
    ContractHandlerScope(const ContractHandlerScope&) = delete;
    ContractHandlerScope& operator=(const ContractHandlerScope&) = delete;

private:
    ContractHandler m_Previous;
};

} // namespace Pavex

#define PAVEX_SINGLETON_CHECK(condition, text)                                                                        \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::Pavex::ContractFailed(text);                                                                             \
    } while (false)

#if PAVEX_CHECKS
#define PAVEX_CHECK(condition, text)                                                                                   \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::Pavex::ContractFailed(text);                                                                             \
    } while (false)
#else
#define PAVEX_CHECK(condition, text)                                                                                   \
    do {                                                                                                               \
    } while (false)
#endif

#define PAVEX_PRE(condition, text) PAVEX_CHECK(condition, std::string("PRE: ") + (text))
#define PAVEX_POST(condition, text) PAVEX_CHECK(condition, std::string("POST: ") + (text))
#define PAVEX_INV(condition, text) PAVEX_CHECK(condition, std::string("INV: ") + (text))
