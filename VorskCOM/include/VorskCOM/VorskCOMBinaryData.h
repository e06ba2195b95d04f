#pragma once
// A block of bytes for scripts: "VorskCOM.VorskBinaryData".
//
// It wraps one stream buffer (its own memory buffer, or one lent by its
// creator through CreateBinaryData) and reads and writes it as bytes or as
// text in charset 0 (one byte per UTF-16 unit), 1 (Windows-1252) or 2
// (UTF-8), loads and saves it from and to files (paths are UTF-8 on this
// platform), and names fresh temporary files "VorskBinaryData-<n><ext>" in
// the folder of its creator. Every method runs in the method guard under
// the object lock; an object made by class id has no buffer (E_UNEXPECTED
// after the argument checks) and no folder.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace VorskCOM {

class VORSKCOM_EXPORT VorskCOMBinaryData
    : public DispatchObject<VorskCOMBinaryData, VorskBinaryData, IVorskBinaryData> {
public:
    static const DispatchTable& Table();

    // A null buffer makes the object a memory buffer of its own; a given
    // buffer stays the caller's. A non-empty folder gets a "/" appended
    // when it ends in neither "/" nor "\\".
    void Initialize(Vorsk::BinaryStreamBuf* buffer, const std::string& temporaryFolder);

    // Up to 6 attempts 200 ms apart; then E_FAIL with error information.
    Platform::HRESULT LoadFromFile(Platform::BSTR path) override;
    Platform::HRESULT SaveToFile(Platform::BSTR path) override;
    Platform::HRESULT GetTemporaryFileName(Platform::BSTR extension, Platform::BSTR* path) override;
    Platform::HRESULT GetSize(std::int32_t* size) override;
    Platform::HRESULT GetLength(std::int32_t* length) override;
    Platform::HRESULT SetReadPosition(std::int32_t offset) override;
    Platform::HRESULT SetReadCharPosition(std::int32_t offset) override;
    Platform::HRESULT SetWritePosition(std::int32_t offset) override;
    Platform::HRESULT SetWriteCharPosition(std::int32_t offset) override;
    Platform::HRESULT PutUnicodeText(Platform::BSTR text) override;
    // A charset other than 0, 1 and 2 answers E_INVALIDARG.
    Platform::HRESULT PutText(Platform::BSTR text, std::int32_t charset) override;
    Platform::HRESULT GetUnicodeText(std::int32_t count, Platform::BSTR* text) override;
    Platform::HRESULT GetText(std::int32_t count, std::int32_t charset, Platform::BSTR* text) override;
    // An array of numbers (of variants, or a plain integer array): each
    // element's low byte as written (an integral floating value's low byte);
    // any other element answers E_INVALIDARG and writes nothing. A value
    // that is no array writes nothing.
    Platform::HRESULT PutBytes(Platform::VARIANT bytes) override;
    Platform::HRESULT GetBytes(std::int32_t count, Platform::VARIANT* bytes) override;

    // The pause between load attempts (tests shorten it).
    static void SetLoadRetryPause(unsigned milliseconds) noexcept;

private:
    Vorsk::BinaryStreamBuf& Buffer() const;

    Vorsk::BinaryStreamBuf* m_Buffer = nullptr;
    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> m_OwnBuffer;
    std::string m_TemporaryFolder;
};

// A new binary data object over `buffer` (may be null) with `temporaryFolder`.
VORSKCOM_EXPORT Vorsk::SmartPtr<IVorskBinaryData> CreateBinaryData(Vorsk::BinaryStreamBuf* buffer,
                                                                   const std::string& temporaryFolder);

} // namespace VorskCOM
