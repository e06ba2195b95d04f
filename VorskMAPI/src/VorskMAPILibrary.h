#pragma once
// The binding of the platform mail library.
//
// The library is found by its path: KYTO_MAPI_LIBRARY when set, else
// "libPlatformMAPI.so" through the loader's search (the mail-store
// library's own run path first). Its functions are looked up by name once,
// on first use, by whichever thread comes first; the library then stays
// loaded. A library or function that cannot be found raises
// MAPICOMException with E_FAIL, and the next use tries again.

#include <VorskMAPI/VorskMAPIExport.h>

#include <PlatformMAPI/MAPIFunctions.h>

#include <string>

namespace VorskMAPI::Detail {

struct VORSKMAPI_EXPORT MAPIFunctions {
    Platform::LPMAPILOGONEX LogonEx;
    Platform::LPMAPIFREEBUFFER FreeBuffer;
    Platform::LPMAPIADMINPROFILES AdminProfiles;
    Platform::LPMAPIINITIALIZE Initialize;
    Platform::LPMAPIUNINITIALIZE Uninitialize;
    Platform::LPHRQUERYALLROWS QueryAllRows;
    Platform::LPFREEPROWS FreeRows;
    Platform::LPWRAPCOMPRESSEDRTFSTREAM WrapCompressedRTFStream;
};

VORSKMAPI_EXPORT std::string MAPILibraryPath();

// Proves the library is installed: loads it, finds MAPIInitialize, unloads
// it again. MAPICOMException (E_FAIL) otherwise.
VORSKMAPI_EXPORT void CheckMAPIInstalled();

// The bound functions.
VORSKMAPI_EXPORT const MAPIFunctions& MAPI();

// Frees platform memory; null does nothing.
VORSKMAPI_EXPORT void FreeMAPIBuffer(void* buffer) noexcept;
VORSKMAPI_EXPORT void FreeMAPIRows(Platform::SRowSet* rows) noexcept;

} // namespace VorskMAPI::Detail
