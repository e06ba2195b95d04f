#pragma once
// Who is running: the ids of the calling process and thread, and the names
// of threads.
//
// A thread's name has two forms. The kernel keeps at most 15 bytes of it
// (what ps, top and debuggers show); the full name is kept for the thread
// by the caller, and this layer remembers where, so reports written on the
// thread (an escaped exception, a processor fault) carry the whole name.

#include <Platform/PlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

PLATFORM_EXPORT std::uint32_t CurrentProcessId() noexcept;

// The kernel's id of the calling thread (gettid): unique among the live
// threads of the system, and what /proc and debuggers show.
PLATFORM_EXPORT std::uint32_t CurrentThreadId() noexcept;

// Names the calling thread: the kernel gets the first 15 bytes of `name`
// (cut at a UTF-8 character boundary) and the full text is remembered by
// pointer, so `name` must stay alive, unchanged, until the thread ends or
// names itself again. An empty or null name changes nothing but forgets
// the remembered pointer.
PLATFORM_EXPORT void SetCurrentThreadName(const char* name) noexcept;

// The full name given to SetCurrentThreadName on this thread, else the
// kernel's name of the thread.
PLATFORM_EXPORT std::string CurrentThreadName();

// The same into `buffer` (always terminated when `size` > 0, cut to fit);
// returns the length written. It allocates nothing and only reads the
// thread's own data, so a signal handler may call it.
PLATFORM_EXPORT std::size_t CurrentThreadName(char* buffer, std::size_t size) noexcept;

// The kernel form of `name`: its first 15 bytes, cut at a UTF-8 character
// boundary.
PLATFORM_EXPORT std::string KernelThreadName(const std::string& name);

} // namespace Platform
