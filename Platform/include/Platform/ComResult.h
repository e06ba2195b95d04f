/*
 * Defines the signed 32-bit result type that the COM interfaces return, the tests and bit
 * operations on it, and a table of fixed codes. A code travels as one integer: callers test its
 * sign for failure, compare the whole value for a particular cause, or split it into facility and
 * low 16 bits. Everything here is a compile-time constant or a constexpr function, so there is no
 * shared state and no order of calls to keep.
 */
#pragma once
// COM result codes.
//
// An HRESULT is a signed 32-bit code: bit 31 set means failure. The codes
// keep the platform's numbers, since scripts and clients compare them.

#include <cstdint>

namespace Platform {

using HRESULT = std::int32_t;

// Tests the sign only, so S_FALSE (1) passes as well as S_OK. A caller that must tell the two
// apart compares with the constant itself.
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

// The parts of a code: severity (bit 31), facility (bits 16..28), code.
inline constexpr std::uint32_t SEVERITY_SUCCESS = 0;
inline constexpr std::uint32_t SEVERITY_ERROR = 1;
inline constexpr std::uint32_t FACILITY_NULL = 0;
inline constexpr std::uint32_t FACILITY_RPC = 1;
inline constexpr std::uint32_t FACILITY_DISPATCH = 2;
inline constexpr std::uint32_t FACILITY_STORAGE = 3;
inline constexpr std::uint32_t FACILITY_ITF = 4;
inline constexpr std::uint32_t FACILITY_WIN32 = 7;

// Packs the three parts into one code: severity 1, facility 7 and code 0x57 give 0x80070057, which
// is E_INVALIDARG. Only `code` is cut to its field, so pass a severity of 0 or 1 and a facility of
// at most 0x1FFF; larger facilities run into the bits above theirs.
constexpr HRESULT MAKE_HRESULT(std::uint32_t severity, std::uint32_t facility, std::uint32_t code)
{
    // The shifts work on unsigned values, so severity can reach bit 31 without signed overflow;
    // the cast then makes that bit the sign.
    return static_cast<HRESULT>((severity << 31) | (facility << 16) | (code & 0xFFFF));
}
constexpr std::uint32_t HRESULT_CODE(HRESULT result) { return static_cast<std::uint32_t>(result) & 0xFFFF; }
constexpr std::uint32_t HRESULT_FACILITY(HRESULT result)
{
    // The cast to unsigned makes the shift bring in zeros rather than copies of the sign, and the
    // mask drops severity: 0x80020009 becomes 0x8002, then 2, FACILITY_DISPATCH.
    return (static_cast<std::uint32_t>(result) >> 16) & 0x1FFF;
}

namespace Detail {
// Failure codes exceed the largest positive HRESULT, so the cast is spelled out once here. It
// keeps the bits: 0x80004005 becomes -2147467259.
constexpr HRESULT Code(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
} // namespace Detail

inline constexpr HRESULT S_OK = 0;
// A success with a second meaning, such as an enumerator that had fewer items left than were asked
// for.
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = Detail::Code(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = Detail::Code(0x80004002);
inline constexpr HRESULT E_POINTER = Detail::Code(0x80004003);
inline constexpr HRESULT E_ABORT = Detail::Code(0x80004004);
inline constexpr HRESULT E_FAIL = Detail::Code(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = Detail::Code(0x8000FFFF);
// From here to E_INVALIDARG the facility is 7, and the low half carries a Win32 error number, such
// as 5 for access denied.
inline constexpr HRESULT E_ACCESSDENIED = Detail::Code(0x80070005);
inline constexpr HRESULT E_HANDLE = Detail::Code(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = Detail::Code(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = Detail::Code(0x80070057);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = Detail::Code(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = Detail::Code(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = Detail::Code(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = Detail::Code(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = Detail::Code(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = Detail::Code(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = Detail::Code(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = Detail::Code(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = Detail::Code(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = Detail::Code(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = Detail::Code(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = Detail::Code(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = Detail::Code(0x8002000F);

inline constexpr HRESULT DISP_E_UNKNOWNLCID = Detail::Code(0x8002000C);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = Detail::Code(0x8002802B);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = Detail::Code(0x8002801D);

// The script engines' "already reported to the site" failure.
inline constexpr HRESULT SCRIPT_E_REPORTED = Detail::Code(0x80020101);

// The remote procedure calls between processes (our pipes stand in for
// them): FACILITY_RPC, and the Win32 RPC errors in FACILITY_WIN32.
inline constexpr HRESULT RPC_E_CHANGED_MODE = Detail::Code(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = Detail::Code(0x80010108);
// A failure despite the S in its name: bit 31 is set, and the low half 0x06BA is Win32 error 1722.
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = Detail::Code(0x800706BA);
inline constexpr HRESULT RPC_S_CALL_FAILED = Detail::Code(0x800706BE);
inline constexpr HRESULT RPC_X_ENUM_VALUE_OUT_OF_RANGE = Detail::Code(0x800706F5);
// A server process that could not be started.
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = Detail::Code(0x80080005);

inline constexpr HRESULT STG_E_INVALIDFUNCTION = Detail::Code(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = Detail::Code(0x80030002);
// Shares its low half, 5, with E_ACCESSDENIED but has facility 3, so comparing HRESULT_CODE alone
// would confuse the two.
inline constexpr HRESULT STG_E_ACCESSDENIED = Detail::Code(0x80030005);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = Detail::Code(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = Detail::Code(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = Detail::Code(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = Detail::Code(0x8003001E);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = Detail::Code(0x80030057);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = Detail::Code(0x800300FE);
inline constexpr HRESULT STG_E_INVALIDFLAG = Detail::Code(0x800300FF);

// Connection points (FACILITY_ITF: codes of their interfaces).
inline constexpr HRESULT CONNECT_E_NOCONNECTION = Detail::Code(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = Detail::Code(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = Detail::Code(0x80040202);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = Detail::Code(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = Detail::Code(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Detail::Code(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = Detail::Code(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = Detail::Code(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = Detail::Code(0x80040152);
inline constexpr HRESULT REGDB_E_IIDNOTREG = Detail::Code(0x80040155);
inline constexpr HRESULT CO_E_NOTINITIALIZED = Detail::Code(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = Detail::Code(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = Detail::Code(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = Detail::Code(0x800401F9);
inline constexpr HRESULT CO_E_OBJNOTREG = Detail::Code(0x800401FB);

inline constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = Detail::Code(0x8007007A);

} // namespace Platform
