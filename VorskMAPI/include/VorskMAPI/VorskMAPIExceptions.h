#pragma once
// The failures of the mail-store library.
//
//   MAPIException              a rule of this library is broken (catalogue
//                              message VorskMAPI 0 is the one it raises)
//   EntryIDNotFoundException   for callers that look an identifier up and
//                              find nothing; the library never raises it
//   MAPICOMException           a call of the platform mail library answered
//                              a failure code (a negative HRESULT)
//
// The platform's codes have no system text, so What() of a
// MAPICOMException reads "Unknown error 0x8004010F" and the like; callers
// test the code with Error(). Warnings (non-negative codes such as
// MAPI_W_ERRORS_RETURNED) are never failures.

#include <VorskMAPI/VorskMAPIExport.h>

#include <VorskBase/VorskException.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <Platform/ComResult.h>

#include <new>

namespace VorskMAPI {

VORSK_DECLARE_EXCEPTION(MAPIException, Vorsk::Exception);
VORSK_DECLARE_EXCEPTION(EntryIDNotFoundException, MAPIException);

class VORSKMAPI_EXPORT MAPICOMException : public VorskCOM::Exception {
public:
    explicit MAPICOMException(Platform::HRESULT code) noexcept : VorskCOM::Exception(code, nullptr) {}
    MAPICOMException(const MAPICOMException&) = default;
    MAPICOMException& operator=(const MAPICOMException&) = default;
    ~MAPICOMException() override = default;

    Vorsk::BaseException* Copy() const override { return new (std::nothrow) MAPICOMException(*this); }
    [[noreturn]] void Throw() const override { throw MAPICOMException(*this); }
};

// Raises MAPICOMException for a failure code; returns any other code.
inline Platform::HRESULT CheckMAPI(Platform::HRESULT code)
{
    if (Platform::FAILED(code))
        throw MAPICOMException(code);
    return code;
}

} // namespace VorskMAPI
