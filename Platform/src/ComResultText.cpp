#include <Platform/ComResultText.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace Platform {

namespace {

struct ComResultEntry {
    HRESULT code;
    const char16_t* text;
};

// Sorted by code as unsigned numbers: ComResultText searches it.
constexpr ComResultEntry COM_RESULT_TEXTS[] = {
    {S_OK, u"The operation completed successfully."},
    {S_FALSE, u"The operation completed with a negative answer."},
    {E_NOTIMPL, u"The method is not implemented."},
    {E_NOINTERFACE, u"The object does not support the requested interface."},
    {E_POINTER, u"A required pointer argument is null."},
    {E_ABORT, u"The operation was aborted."},
    {E_FAIL, u"The operation failed."},
    {E_UNEXPECTED, u"An unexpected failure occurred."},
    {RPC_E_CHANGED_MODE, u"The thread was already initialized with another concurrency model."},
    {RPC_E_DISCONNECTED, u"The object has disconnected from its clients."},
    {DISP_E_UNKNOWNINTERFACE, u"The interface identifier is not known."},
    {DISP_E_MEMBERNOTFOUND, u"The member was not found."},
    {DISP_E_PARAMNOTFOUND, u"The parameter was not found."},
    {DISP_E_TYPEMISMATCH, u"The argument has the wrong type."},
    {DISP_E_UNKNOWNNAME, u"The name is not known."},
    {DISP_E_NONAMEDARGS, u"The member does not take named arguments."},
    {DISP_E_BADVARTYPE, u"The variant type is not valid."},
    {DISP_E_EXCEPTION, u"The called object raised an exception."},
    {DISP_E_OVERFLOW, u"The value is out of the range of the requested type."},
    {DISP_E_BADINDEX, u"The index is out of range."},
    {DISP_E_UNKNOWNLCID, u"The locale identifier is not known."},
    {DISP_E_ARRAYISLOCKED, u"The array is locked."},
    {DISP_E_BADPARAMCOUNT, u"The number of arguments is wrong."},
    {DISP_E_PARAMNOTOPTIONAL, u"A required argument is missing."},
    {SCRIPT_E_REPORTED, u"The script error was already reported."},
    {TYPE_E_LIBNOTREGISTERED, u"The type library is not registered."},
    {TYPE_E_ELEMENTNOTFOUND, u"The element was not found in the type description."},
    {STG_E_INVALIDFUNCTION, u"The storage function is not valid."},
    {STG_E_FILENOTFOUND, u"The storage file was not found."},
    {STG_E_ACCESSDENIED, u"Access to the storage was denied."},
    {STG_E_INSUFFICIENTMEMORY, u"There is not enough memory for the storage operation."},
    {STG_E_INVALIDPOINTER, u"A storage argument pointer is not valid."},
    {STG_E_WRITEFAULT, u"The stream could not be written."},
    {STG_E_READFAULT, u"The stream could not be read in full."},
    {STG_E_INVALIDPARAMETER, u"A storage argument is not valid."},
    {STG_E_UNIMPLEMENTEDFUNCTION, u"The storage function is not implemented."},
    {STG_E_INVALIDFLAG, u"A storage flag is not valid."},
    {CLASS_E_NOAGGREGATION, u"The class cannot be created as part of an aggregate."},
    {CLASS_E_CLASSNOTAVAILABLE, u"The class factory does not serve the requested class."},
    {REGDB_E_READREGDB, u"The class registry could not be read."},
    {REGDB_E_WRITEREGDB, u"The class registry could not be written."},
    {REGDB_E_KEYMISSING, u"The class registry key is missing."},
    {REGDB_E_CLASSNOTREG, u"The class is not registered."},
    {REGDB_E_IIDNOTREG, u"The interface is not registered."},
    {CO_E_NOTINITIALIZED, u"COM was not initialized on this thread."},
    {CO_E_CLASSSTRING, u"The class string is not valid."},
    {CO_E_DLLNOTFOUND, u"The server library was not found."},
    {CO_E_ERRORINDLL, u"The server library could not be loaded."},
    {CO_E_OBJNOTREG, u"The object is not registered."},
    {E_ACCESSDENIED, u"Access is denied."},
    {E_HANDLE, u"The handle is not valid."},
    {E_OUTOFMEMORY, u"There is not enough memory."},
    {E_INVALIDARG, u"An argument is not valid."},
    {E_NOT_SUFFICIENT_BUFFER, u"The buffer is too small."},
    {RPC_S_SERVER_UNAVAILABLE, u"The server process cannot be reached."},
    {RPC_S_CALL_FAILED, u"The call to the server process failed."},
    {RPC_X_ENUM_VALUE_OUT_OF_RANGE, u"The enumeration value is out of range."},
    {CO_E_SERVER_EXEC_FAILURE, u"The server process could not be started."},
};

constexpr bool SortedByCode()
{
    for (std::size_t i = 1; i < std::size(COM_RESULT_TEXTS); ++i)
        if (static_cast<std::uint32_t>(COM_RESULT_TEXTS[i - 1].code) >=
            static_cast<std::uint32_t>(COM_RESULT_TEXTS[i].code))
            return false;
    return true;
}
static_assert(SortedByCode(), "the result code table must stay sorted");

} // namespace

const char16_t* ComResultText(HRESULT result) noexcept
{
    const auto found = std::lower_bound(std::begin(COM_RESULT_TEXTS), std::end(COM_RESULT_TEXTS), result,
                                        [](const ComResultEntry& entry, HRESULT code) {
                                            return static_cast<std::uint32_t>(entry.code) <
                                                   static_cast<std::uint32_t>(code);
                                        });
    if (found == std::end(COM_RESULT_TEXTS) || found->code != result)
        return nullptr;
    return found->text;
}

std::u16string ComResultMessage(HRESULT result)
{
    if (const char16_t* text = ComResultText(result))
        return text;
    const std::uint32_t code = static_cast<std::uint32_t>(result);
    char buffer[32];
    if (code > 0x80040200u && code <= 0x8004FFFFu)
        std::snprintf(buffer, sizeof buffer, "IDispatch error #%u", code - 0x80040200u);
    else
        std::snprintf(buffer, sizeof buffer, "Unknown error 0x%X", code);
    return WidenUtf8(buffer);
}

} // namespace Platform
