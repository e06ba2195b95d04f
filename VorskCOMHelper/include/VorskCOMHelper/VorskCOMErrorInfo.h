#pragma once
// Per-thread error information: what a failing COM method leaves for its
// caller beside the result code.
//
// Each thread has one slot. SetErrorInfo puts an object there (adding a
// reference, releasing the one it replaces; null empties the slot);
// GetErrorInfo takes it out, handing the slot's reference to the caller
// and leaving the slot empty, so error information is read once. A
// thread's slot is released when the thread ends.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <Platform/ComErrorInfo.h>

#include <cstdint>

namespace VorskCOM {

// A new, empty error information object, with one reference for the caller.
// Its ICreateErrorInfo face fills it; QueryInterface gives its IErrorInfo.
VORSKCOMHELPER_EXPORT Platform::HRESULT CreateErrorInfo(Platform::ICreateErrorInfo** created) noexcept;
// `reserved` must be 0 (E_INVALIDARG otherwise).
VORSKCOMHELPER_EXPORT Platform::HRESULT SetErrorInfo(std::uint32_t reserved, Platform::IErrorInfo* info) noexcept;
// S_OK with the object, or S_FALSE with null when the slot is empty.
VORSKCOMHELPER_EXPORT Platform::HRESULT GetErrorInfo(std::uint32_t reserved, Platform::IErrorInfo** info) noexcept;

} // namespace VorskCOM
