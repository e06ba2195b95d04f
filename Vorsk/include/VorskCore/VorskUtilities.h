#pragma once
// Small free-standing services of the core library.

#include <VorskCore/VorskCoreExport.h>

#include <string>

namespace Vorsk {

// Seconds as a readable duration: "[-][<d> days, ]hh:mm:ss[.fraction]",
// the seconds written as printf's %g writes them, with a leading 0 below
// ten: 0 gives "00:00:00", 61.5 "00:01:01.5", 90061 "1 days, 01:01:01",
// -30 "-00:00:30". The word for days is the catalogue's DAYS message in
// the current language, as UTF-8.
VORSKCORE_EXPORT std::string PrintDuration(const double& seconds);

// The system's text for an error code (an errno value; 0: the calling
// thread's errno) or a failing COM result code (bit 31 set: the text of
// Platform::ComResultMessage), on one line: line breaks become spaces and
// trailing white space is removed.
VORSKCORE_EXPORT std::u16string GetLastErrorMessage(int code);

// Whether the environment variable "VorskDevEnv" existed, with any value,
// when the library was loaded. Read once at load, through secure_getenv:
// a program started set-user-ID does not take it from its caller.
VORSKCORE_EXPORT bool IsInDevelopmentEnvironment();

// UTF-16 text as UTF-32 in a std::wstring (wchar_t holds 32 bits here),
// for Boost.Regex's wide expressions: a surrogate pair becomes one
// character, a lone surrogate stays as it is.
VORSKCORE_EXPORT std::wstring ToUtf32(const std::u16string& text);

} // namespace Vorsk
