#pragma once
// Result codes of the platform mail library (FACILITY_ITF, 0x80040100 to
// 0x800401FF, and the warnings). The system has no text for them: a
// failure reads "Unknown error 0x8004010F" and the like.

#include <Platform/ComResult.h>

namespace Platform {

inline constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
inline constexpr HRESULT MAPI_E_NO_ACCESS = E_ACCESSDENIED;

inline constexpr HRESULT MAPI_E_NO_SUPPORT = Detail::Code(0x80040102);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = Detail::Code(0x80040103);
inline constexpr HRESULT MAPI_E_STRING_TOO_LONG = Detail::Code(0x80040105);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = Detail::Code(0x80040106);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = Detail::Code(0x80040107);
inline constexpr HRESULT MAPI_E_INVALID_OBJECT = Detail::Code(0x80040108);
inline constexpr HRESULT MAPI_E_OBJECT_CHANGED = Detail::Code(0x80040109);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = Detail::Code(0x8004010A);
inline constexpr HRESULT MAPI_E_BUSY = Detail::Code(0x8004010B);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_DISK = Detail::Code(0x8004010D);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_RESOURCES = Detail::Code(0x8004010E);
inline constexpr HRESULT MAPI_E_NOT_FOUND = Detail::Code(0x8004010F);
inline constexpr HRESULT MAPI_E_VERSION = Detail::Code(0x80040110);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = Detail::Code(0x80040111);
inline constexpr HRESULT MAPI_E_SESSION_LIMIT = Detail::Code(0x80040112);
inline constexpr HRESULT MAPI_E_USER_CANCEL = Detail::Code(0x80040113);
inline constexpr HRESULT MAPI_E_UNABLE_TO_ABORT = Detail::Code(0x80040114);
inline constexpr HRESULT MAPI_E_NETWORK_ERROR = Detail::Code(0x80040115);
inline constexpr HRESULT MAPI_E_DISK_ERROR = Detail::Code(0x80040116);
inline constexpr HRESULT MAPI_E_TOO_COMPLEX = Detail::Code(0x80040117);
inline constexpr HRESULT MAPI_E_BAD_COLUMN = Detail::Code(0x80040118);
inline constexpr HRESULT MAPI_E_EXTENDED_ERROR = Detail::Code(0x80040119);
inline constexpr HRESULT MAPI_E_COMPUTED = Detail::Code(0x8004011A);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = Detail::Code(0x8004011B);
inline constexpr HRESULT MAPI_E_UNCONFIGURED = Detail::Code(0x8004011C);
inline constexpr HRESULT MAPI_E_FAILONEPROVIDER = Detail::Code(0x8004011D);
inline constexpr HRESULT MAPI_E_UNKNOWN_CPID = Detail::Code(0x8004011E);
inline constexpr HRESULT MAPI_E_UNKNOWN_LCID = Detail::Code(0x8004011F);
inline constexpr HRESULT MAPI_E_CORRUPT_STORE = Detail::Code(0x80040600);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = Detail::Code(0x80040605);
inline constexpr HRESULT MAPI_E_NO_RECIPIENTS = Detail::Code(0x80040607);
inline constexpr HRESULT MAPI_E_INVALID_BOOKMARK = Detail::Code(0x80040405);
inline constexpr HRESULT MAPI_E_TABLE_EMPTY = Detail::Code(0x80040402);
inline constexpr HRESULT MAPI_E_TABLE_TOO_BIG = Detail::Code(0x80040403);
inline constexpr HRESULT MAPI_E_TYPE_NO_SUPPORT = Detail::Code(0x80040303);

// Warnings: successes that say something was left out.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = 0x00040380;
inline constexpr HRESULT MAPI_W_POSITION_CHANGED = 0x00040481;
inline constexpr HRESULT MAPI_W_APPROX_COUNT = 0x00040482;

} // namespace Platform
