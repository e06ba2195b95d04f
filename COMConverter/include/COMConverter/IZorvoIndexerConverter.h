#pragma once
// The converter host's COM class and its custom interface.
//
// CZorvoIndexerConverter (class ZorvoIndexerConverter, ProgIDs
// "ZorvoIndexerConverterLib.ZorvoIndexerConverter.3.10" and
// "ZorvoIndexerConverterLib.ZorvoIndexerConverter", threading model
// "Free") runs the indexer's conversion step (Tolvan::Converter) for a
// client in another process. Every argument that carries data is a binary
// stream of the client; log entries are the client's too.
//
// Streams, little-endian (wide strings: a u16 count below 0xFFFF, else
// 0xFFFF and a u32 count, then the UTF-16 code units):
//   initialisation     the ConvertersConfig record, then the priority (i32)
//   new configuration  the ConvertersConfig record
//   priority           the priority (i32)
//   document           one zlib stream (level 1, memory level 8, window 15)
//                      of the Document record
//   result             after state 0 or 3: one zlib stream of the
//                      converted-document record; after a failure: the
//                      failure code (u32, FailureCode) and the text, not
//                      compressed
//
// Methods, after IUnknown's:
//   Initialize    E_POINTER without a stream; the stream's failure code;
//                 E_UNEXPECTED for any other failure; the build (1085)
//   Convert       S_OK (state 0, or 3 with attachment data), S_FALSE (any
//                 other state; the client returns normally), E_ABORT (a
//                 failure record in the result stream), E_POINTER,
//                 E_UNEXPECTED (before Initialize); the state is -1 until
//                 the conversion set it
//   Stop          S_OK, E_FAIL
//   UseNewConfig  S_OK, E_FAIL
//   Priority      S_OK, E_FAIL

#include <COMConverter/COMConverterExport.h>

#include <VorskCOM/VorskCOMInterfaces.h>

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace Tolvan {

// {6C1A3E52-8D4B-4F17-A0C2-5B7E9D3F1A64}
inline constexpr Platform::IID IID_IZorvoIndexerConverter = {
    0x6C1A3E52, 0x8D4B, 0x4F17, {0xA0, 0xC2, 0x5B, 0x7E, 0x9D, 0x3F, 0x1A, 0x64}};
// {A4F0C7D9-2E61-4B83-9C5A-71D2E8B64F03}
inline constexpr Platform::GUID APPID_ZorvoIndexerConverter = {
    0xA4F0C7D9, 0x2E61, 0x4B83, {0x9C, 0x5A, 0x71, 0xD2, 0xE8, 0xB6, 0x4F, 0x03}};

// The co-class; its `uuid` is the class id.
struct COMCONVERTER_EXPORT ZorvoIndexerConverter {
    // {3B9E5F21-C74A-4D6E-8F13-A2C6B0E97D58}
    static constexpr Platform::CLSID uuid = {0x3B9E5F21, 0xC74A, 0x4D6E, {0x8F, 0x13, 0xA2, 0xC6, 0xB0, 0xE9, 0x7D, 0x58}};
};
inline constexpr const Platform::CLSID& CLSID_ZorvoIndexerConverter = ZorvoIndexerConverter::uuid;

inline constexpr char16_t ZORVO_INDEXER_CONVERTER_PROGID[] = u"ZorvoIndexerConverterLib.ZorvoIndexerConverter.3.10";
inline constexpr char16_t ZORVO_INDEXER_CONVERTER_VERSION_INDEPENDENT_PROGID[] =
    u"ZorvoIndexerConverterLib.ZorvoIndexerConverter";

struct COMCONVERTER_EXPORT IZorvoIndexerConverter : Platform::IUnknown {
    static constexpr Platform::IID uuid = IID_IZorvoIndexerConverter;
    virtual Platform::HRESULT Initialize(VorskCOM::IVorskBinaryStream* initialisation, std::uint32_t* build) = 0;
    virtual Platform::HRESULT Convert(VorskCOM::IVorskBinaryStream* document, VorskCOM::IVorskBinaryStream* result,
                                      VorskCOM::IVorskLogEntryCallInterface* entry, std::int32_t* state) = 0;
    virtual Platform::HRESULT Stop() = 0;
    virtual Platform::HRESULT UseNewConfig(VorskCOM::IVorskBinaryStream* configuration) = 0;
    virtual Platform::HRESULT Priority(VorskCOM::IVorskBinaryStream* priority) = 0;

protected:
    ~IZorvoIndexerConverter() = default;
};

// The failure codes of a result stream: the first class, in this order,
// that the failure belongs to.
enum FailureCode : std::uint32_t {
    FAILURE_CONVERTER_UNAVAILABLE = 0,
    FAILURE_CONVERSION_STOPPED = 1,
    FAILURE_ENCRYPTED_DOCUMENT = 2,
    FAILURE_COPY_PROTECTED_DOCUMENT = 3,
    FAILURE_CORRUPTED_DOCUMENT = 4,
    FAILURE_UNSUPPORTED_CHARSET = 5,
    FAILURE_UNSUPPORTED_VERSION = 6,
    FAILURE_UNSUPPORTED_FILE_FORMAT = 7,
    FAILURE_UNSUPPORTED_LANGUAGE = 8,
    FAILURE_UNSUPPORTED_SOURCE = 9,
    FAILURE_INVALID_BUILD = 10,
    FAILURE_TIMEOUT = 11,
    FAILURE_UNHANDLED_CONVERSION = 12,
    FAILURE_INVALID_FORMAT_CUSTOM_CONVERSION = 13,
    FAILURE_INVALID_CUSTOM_CONVERTER = 14,
    FAILURE_CONVERSION = 15,  // any other CNVException
    FAILURE_UNEXPECTED = 16,  // anything else
};

} // namespace Tolvan
