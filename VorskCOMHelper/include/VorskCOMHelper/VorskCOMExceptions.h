#pragma once
// The errors of COM calls.
//
// VorskCOM::Exception is the one error of every failed COM call in the
// system: a result code with an optional error information object. Its
// What gives the text of the code (Platform::ComResultMessage: our table,
// else "IDispatch error #N" or "Unknown error 0xX"), formed once and kept;
// the description held by the error information is never part of What and
// is read through COMError.
//
// _com_error is the small holder behind it: the code, one counted
// reference to an IErrorInfo (or null) and the message text, formed on its
// first request.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <VorskBase/VorskException.h>

#include <Platform/ComErrorInfo.h>

#include <memory>
#include <string>

namespace VorskCOM {

class VORSKCOMHELPER_EXPORT _com_error {
public:
    // Takes over the caller's one reference to `info` (may be null).
    explicit _com_error(Platform::HRESULT code, Platform::IErrorInfo* info = nullptr) noexcept;
    // Adds a reference to the error information; the message is formed
    // again on demand.
    _com_error(const _com_error& other) noexcept;
    _com_error& operator=(const _com_error& other) noexcept;
    ~_com_error();

    Platform::HRESULT Error() const noexcept { return m_Code; }
    // The error information, without a new reference (null when none).
    Platform::IErrorInfo* ErrorInfo() const noexcept { return m_Info; }
    // The text of the code, formed on the first call and kept.
    const std::u16string& ErrorMessage() const;
    // The error information's texts; empty without error information.
    std::u16string Description() const;
    std::u16string Source() const;

private:
    Platform::HRESULT m_Code;
    Platform::IErrorInfo* m_Info;
    mutable std::unique_ptr<std::u16string> m_Message;
};

class VORSKCOMHELPER_EXPORT Exception : public Vorsk::Exception {
public:
    // Empty base text; `info` (may be null) is taken over: no reference is
    // added, and the exception releases it.
    Exception(Platform::HRESULT code, Platform::IErrorInfo* info) noexcept;
    // Copies keep the base text, the code and a reference of their own to
    // the error information.
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    ~Exception() override;

    // The base text followed by the code's text; the result is kept in the
    // object, replacing the result of an earlier call.
    const std::u16string& What() const override;
    Vorsk::BaseException* Copy() const override;
    [[noreturn]] void Throw() const override;

    Platform::HRESULT Error() const noexcept { return m_Error.Error(); }
    const _com_error& COMError() const noexcept { return m_Error; }

private:
    mutable std::u16string m_WhatText;
    _com_error m_Error;
};

// Errors of this library that are not failed COM calls.
VORSK_DECLARE_EXCEPTION(COMHelperException, Vorsk::Exception);
// Failures of the script host that are not errors of the script itself.
VORSK_DECLARE_EXCEPTION(ActiveScriptsException, COMHelperException);

// Throws Exception(code, null) when `code` is a failure; returns it otherwise.
VORSKCOMHELPER_EXPORT Platform::HRESULT Check(Platform::HRESULT code);

} // namespace VorskCOM
