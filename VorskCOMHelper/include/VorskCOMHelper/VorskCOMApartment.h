#pragma once
// Apartments, kept as per-thread counts.
//
// There is no marshalling here: every object is called directly from any
// thread. What remains of apartments is the bookkeeping callers rely on: a
// thread enters one concurrency model (CoInitializeEx answers S_OK the
// first time, S_FALSE when entered again with the same model, and
// RPC_E_CHANGED_MODE for the other model, which it does not count), and
// leaves it with one CoUninitialize per successful entry.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <Platform/ComResult.h>

#include <cstdint>

namespace VorskCOM {

inline constexpr std::uint32_t COINIT_MULTITHREADED = 0x0;
inline constexpr std::uint32_t COINIT_APARTMENTTHREADED = 0x2;
inline constexpr std::uint32_t COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr std::uint32_t COINIT_SPEED_OVER_MEMORY = 0x8;

enum class Apartment { NONE, SINGLE_THREADED, MULTITHREADED };

// `reserved` is ignored. The model is COINIT_APARTMENTTHREADED's bit.
VORSKCOMHELPER_EXPORT Platform::HRESULT CoInitializeEx(void* reserved, std::uint32_t flags) noexcept;
// The single-threaded model.
VORSKCOMHELPER_EXPORT Platform::HRESULT CoInitialize(void* reserved) noexcept;
// Leaves once; the thread is outside any apartment after the last one.
VORSKCOMHELPER_EXPORT void CoUninitialize() noexcept;

// The calling thread's model and entry count.
VORSKCOMHELPER_EXPORT Apartment CurrentApartment() noexcept;
VORSKCOMHELPER_EXPORT std::uint32_t ApartmentEntryCount() noexcept;

} // namespace VorskCOM
