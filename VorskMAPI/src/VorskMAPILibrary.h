#pragma once
// The binding of the platform mail library.
//
// The library is found by its path: KYTO_MAPI_LIBRARY when set, else
// "libPlatformMAPI.so" through the loader's search (the mail-store
// library's own run path first). Its functions are looked up by name once,
// on first use, by whichever thread comes first; the library then stays
// loaded. A library or function that cannot be found raises
// MAPICOMException with E_FAIL, and the next use tries again.

#include <PlatformMAPI/MAPIFunctions.h>

#include <string>

namespace VorskMAPI::Detail {

struct MAPIFunctions {
    Platform::LPMAPILOGONEX LogonEx;
    Platform::LPMAPIFREEBUFFER FreeBuffer;
    Platform::LPMAPIADMINPROFILES AdminProfiles;
    Platform::LPMAPIINITIALIZE Initialize;
    Platform::LPMAPIUNINITIALIZE Uninitialize;
    Platform::LPHRQUERYALLROWS QueryAllRows;
    Platform::LPFREEPROWS FreeRows;
    Platform::LPWRAPCOMPRESSEDRTFSTREAM WrapCompressedRTFStream;
};

std::string MAPILibraryPath();

// Proves the library is installed: loads it, finds MAPIInitialize, unloads
// it again. MAPICOMException (E_FAIL) otherwise.
void CheckMAPIInstalled();

// The bound functions.
const MAPIFunctions& MAPI();

// Frees platform memory; null does nothing.
void FreeMAPIBuffer(void* buffer) noexcept;
void FreeMAPIRows(Platform::SRowSet* rows) noexcept;

} // namespace VorskMAPI::Detail
