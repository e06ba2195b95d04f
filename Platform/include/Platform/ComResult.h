#pragma once
// COM result codes.
//
// An HRESULT is a signed 32-bit code: bit 31 set means failure. The codes
// keep the platform's numbers, since scripts and clients compare them.

#include <cstdint>

namespace Platform {

using HRESULT = std::int32_t;

constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

namespace Detail {
constexpr HRESULT Code(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
} // namespace Detail

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = Detail::Code(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = Detail::Code(0x80004002);
inline constexpr HRESULT E_POINTER = Detail::Code(0x80004003);
inline constexpr HRESULT E_ABORT = Detail::Code(0x80004004);
inline constexpr HRESULT E_FAIL = Detail::Code(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = Detail::Code(0x8000FFFF);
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

inline constexpr HRESULT CLASS_E_NOAGGREGATION = Detail::Code(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = Detail::Code(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Detail::Code(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = Detail::Code(0x800401F3);

} // namespace Platform
