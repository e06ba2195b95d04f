#pragma once
// The root of the component library's exceptions and the exceptions that
// carry a system error code or a failed COM result.
//
// Every exception of the library derives from EPavexException, which keeps
// its message as UTF-8 text (Message(), also what()) and knows its own class
// name (ClassName()), which the code-carrying messages show:
//   EPavexWindowsError(5).Message()                  "EPavexWindowsError (Error Code: 5)"
//   EPavexHResultException(0x80004005).Message()     "EPavexHResultException (Result: $80004005)"
// The system error codes are errno values on this platform.
//
// Each library class is declared with PAVEX_DECLARE_EXCEPTION in a header and
// defined with PAVEX_DEFINE_EXCEPTION in one source, which anchors its type
// information in the library that owns it, so it can be caught anywhere.

#include <Pavex/PavexContracts.h>
#include <Pavex/PavexExport.h>

#include <cstdint>
#include <exception>
#include <string>

namespace Pavex {

class PAVEX_EXPORT EPavexException : public std::exception {
public:
    explicit EPavexException(std::string message) : m_Message(std::move(message)) {}
    ~EPavexException() override;

    const char* what() const noexcept override { return m_Message.c_str(); }
    const std::string& Message() const noexcept { return m_Message; }
    void SetMessage(std::string message) { m_Message = std::move(message); }
    // The name of the exception's own class ("EPavexException", ...).
    virtual const char* ClassName() const noexcept;

private:
    std::string m_Message;
};

} // namespace Pavex

#define PAVEX_DECLARE_EXCEPTION(Name, Base)                                                                            \
    class PAVEX_EXPORT Name : public Base {                                                                            \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        ~Name() override;                                                                                              \
        const char* ClassName() const noexcept override;                                                               \
    }

#define PAVEX_DEFINE_EXCEPTION(Name)                                                                                   \
    Name::~Name() = default;                                                                                           \
    const char* Name::ClassName() const noexcept { return #Name; }

namespace Pavex {

// A system call failed with an error code (an errno value here). Invariant:
// the code is not 0.
class PAVEX_EXPORT EPavexWindowsError : public EPavexException {
public:
    // "PRE: AError <> ERROR_SUCCESS"; the message is "%s (Error Code: %d)"
    // with the class name and the code.
    explicit EPavexWindowsError(std::int32_t error);
    ~EPavexWindowsError() override;
    const char* ClassName() const noexcept override;

    // The same with the calling thread's last error (errno).
    static EPavexWindowsError CreateLastError();
    std::int32_t Error() const noexcept { return m_Error; }

protected:
    // For derived classes that build their own message.
    EPavexWindowsError(std::int32_t error, std::string message);

private:
    std::int32_t m_Error;
};

// A COM call answered a failure. Invariant: the result is not S_OK.
class PAVEX_EXPORT EPavexHResultException : public EPavexException {
public:
    // "PRE: AResult <> S_OK"; the message is "%s (Result: $%.8x)" with the
    // class name and the result as eight hexadecimal digits.
    explicit EPavexHResultException(std::int32_t result);
    ~EPavexHResultException() override;
    const char* ClassName() const noexcept override;

    std::int32_t Result() const noexcept { return m_Result; }

private:
    std::int32_t m_Result;
};

// A class of EPavexWindowsError whose message names it:
// "<Name> (Error Code: %d)". Defined with PAVEX_DEFINE_EXCEPTION.
#define PAVEX_DECLARE_WINDOWS_ERROR(Name)                                                                              \
    class PAVEX_EXPORT Name : public ::Pavex::EPavexWindowsError {                                                     \
    public:                                                                                                            \
        explicit Name(std::int32_t error) : EPavexWindowsError(error, ::Pavex::WindowsErrorMessage(#Name, error)) {}   \
        ~Name() override;                                                                                              \
        const char* ClassName() const noexcept override;                                                               \
    }

// The message of a code-carrying exception for a class name and a code.
PAVEX_EXPORT std::string WindowsErrorMessage(const char* className, std::int32_t error);
PAVEX_EXPORT std::string HResultMessage(const char* className, std::int32_t result);

// Raises an exception of class E (an EPavexHResultException or a class
// constructible from the result like it) made from the result.
template <class E = EPavexHResultException>
[[noreturn]] void RaiseHResult(std::int32_t result)
{
    throw E(result);
}

// Returns when the result is a success code (not negative), else raises E.
template <class E = EPavexHResultException>
void CheckHResult(std::int32_t result)
{
    if (result < 0)
        RaiseHResult<E>(result);
}

} // namespace Pavex
