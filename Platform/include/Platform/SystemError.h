#pragma once
// System error codes and their texts.
//
// Error codes are errno values. Where the design tested a Win32 code the
// code of the same meaning is used (not found ENOENT, access denied EACCES,
// not supported EOPNOTSUPP, aborted ECANCELED, broken pipe EPIPE).

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// The calling thread's last error code (errno).
PLATFORM_EXPORT int LastError() noexcept;

// The system's one-line text for an error code, from strerror_r, without
// line breaks. Unknown codes give the system's "Unknown error N" text.
PLATFORM_EXPORT std::string SystemErrorTextUtf8(int code);
PLATFORM_EXPORT std::u16string SystemErrorText(int code);

} // namespace Platform
