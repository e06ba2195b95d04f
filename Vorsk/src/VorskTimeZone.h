#pragma once
// Keeps the C library's local-time rules in step with TZ.

namespace Vorsk {

// Calls tzset() when TZ has changed since the last call (tests and programs
// may set it at run time). With TZ unset, tzset() would look at
// /etc/localtime again on every call, which costs more than the time
// conversion itself; a change of the system zone file is seen by a new
// process.
void RefreshTimeZone();

} // namespace Vorsk
