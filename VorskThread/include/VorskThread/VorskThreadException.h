#pragma once
// The thread library's exception and its one failure path.

#include <VorskThread/VorskThreadExport.h>

#include <VorskBase/VorskException.h>

namespace VorskThread {

VORSK_DECLARE_EXCEPTION(ThreadException, Vorsk::Exception);

// Throws ThreadException whose text is the system's text for `errorCode`
// (an errno value; pthread calls return theirs). The message information
// names no catalogue message.
[[noreturn]] VORSKTHREAD_EXPORT void ThrowLastError(int errorCode);
// The same for the calling thread's last error (errno).
[[noreturn]] VORSKTHREAD_EXPORT void ThrowLastError();

} // namespace VorskThread
