#pragma once
// The functions the platform mail library exports (C names, looked up by
// name with dlsym), and the types of pointers to them.
//
// The library serves its stores through one provider at a time: the
// Maildir provider (profiles from a file, see MaildirProvider.h) unless a
// program installs the in-memory provider (InMemoryMail.h).

#include <PlatformMAPI/PlatformMAPIExport.h>
#include <PlatformMAPI/MAPIInterfaces.h>

#include <cstddef>
#include <cstdint>

namespace Platform {

using LPMAPIINITIALIZE = HRESULT (*)(void* init);
using LPMAPIUNINITIALIZE = void (*)();
// `profileName` and `password` are char16_t* texts with MAPI_UNICODE in
// `flags`, else 8-bit texts; either may be null.
using LPMAPILOGONEX = HRESULT (*)(std::uintptr_t uiParam, const void* profileName, const void* password,
                                  std::uint32_t flags, IMAPISession** session);
using LPMAPIADMINPROFILES = HRESULT (*)(std::uint32_t flags, IProfAdmin** profileAdmin);
using LPMAPIFREEBUFFER = std::uint32_t (*)(void* buffer);
using LPHRQUERYALLROWS = HRESULT (*)(IMAPITable* table, const SPropTagArray* columns,
                                     const SRestriction* restriction, const SSortOrderSet* order,
                                     std::int32_t maximumRows, SRowSet** rows);
using LPFREEPROWS = void (*)(SRowSet* rows);
using LPWRAPCOMPRESSEDRTFSTREAM = HRESULT (*)(IStream* compressed, std::uint32_t flags, IStream** uncompressed);

} // namespace Platform

extern "C" {

// Counts initialisations: the library serves sessions while the count is
// above 0. `init` (may be null) points to a MAPIINIT_0.
PLATFORMMAPI_EXPORT Platform::HRESULT MAPIInitialize(void* init);
PLATFORMMAPI_EXPORT void MAPIUninitialize();
PLATFORMMAPI_EXPORT Platform::HRESULT MAPILogonEx(std::uintptr_t uiParam, const void* profileName, const void* password,
                                                  std::uint32_t flags, Platform::IMAPISession** session);
PLATFORMMAPI_EXPORT Platform::HRESULT MAPIAdminProfiles(std::uint32_t flags, Platform::IProfAdmin** profileAdmin);

// Memory of the library's answers: a block from MAPIAllocateBuffer owns the
// blocks MAPIAllocateMore links to it, and MAPIFreeBuffer of it frees them
// all. Blocks are aligned for any value.
PLATFORMMAPI_EXPORT Platform::HRESULT MAPIAllocateBuffer(std::uint32_t size, void** buffer);
PLATFORMMAPI_EXPORT Platform::HRESULT MAPIAllocateMore(std::uint32_t size, void* owner, void** buffer);
PLATFORMMAPI_EXPORT std::uint32_t MAPIFreeBuffer(void* buffer);

// Every row of the table (up to `maximumRows` when above 0), with the
// columns, restriction and order given (each may be null).
PLATFORMMAPI_EXPORT Platform::HRESULT HrQueryAllRows(Platform::IMAPITable* table,
                                                     const Platform::SPropTagArray* columns,
                                                     const Platform::SRestriction* restriction,
                                                     const Platform::SSortOrderSet* order, std::int32_t maximumRows,
                                                     Platform::SRowSet** rows);
// Frees each row's values, then the set.
PLATFORMMAPI_EXPORT void FreeProws(Platform::SRowSet* rows);

// A read-only stream of the RTF text held compressed in `compressed`.
PLATFORMMAPI_EXPORT Platform::HRESULT WrapCompressedRTFStream(Platform::IStream* compressed, std::uint32_t flags,
                                                              Platform::IStream** uncompressed);

} // extern "C"
