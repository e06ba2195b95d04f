#pragma once
// The conversion library's plain entry points: an outside program converts
// a document held in a COM stream without the rest of the server. Both
// functions have C linkage (their names are the plain symbols
// "ConvertDocument" and "SetConversionParameter", for dlsym), take the COM
// value types of the platform layer, answer an HRESULT and let no
// exception out.
//
// Conversions run in the caller's process and thread, with no watchdog: a
// document from an untrusted source belongs in a process the caller can
// kill, as the server itself converts in its conversion module.
//
// Parameters live in one process-wide store, made on the first call of
// either function. A conversion takes its parameters when it starts; a
// change made meanwhile applies to later conversions. Both functions may
// be called from any thread at once.

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComResult.h>
#include <Platform/ComSafeArray.h>
#include <Platform/ComVariant.h>

#include <VorskCharset/VorskCharsetID.h>

#include <atomic>
#include <cstdint>

namespace ZorvoConvertersNS {

// The entry points' own results (facility 0x789).
inline constexpr Platform::HRESULT CONVERSION_E_FAILED = static_cast<Platform::HRESULT>(0x87890200);
inline constexpr Platform::HRESULT CONVERSION_E_EMPTY_INPUT = static_cast<Platform::HRESULT>(0x87890201);
inline constexpr Platform::HRESULT CONVERSION_E_NO_CONVERTER = static_cast<Platform::HRESULT>(0x87890202);
inline constexpr Platform::HRESULT CONVERSION_E_OUTPUT_DEVICE = static_cast<Platform::HRESULT>(0x87890203);
inline constexpr Platform::HRESULT CONVERSION_E_ENCRYPTED = static_cast<Platform::HRESULT>(0x87890204);
inline constexpr Platform::HRESULT CONVERSION_E_CORRUPTED = static_cast<Platform::HRESULT>(0x87890205);
inline constexpr Platform::HRESULT CONVERSION_E_UNSUPPORTED_CHARSET = static_cast<Platform::HRESULT>(0x87890206);
inline constexpr Platform::HRESULT CONVERSION_E_UNSUPPORTED_VERSION = static_cast<Platform::HRESULT>(0x87890207);
inline constexpr Platform::HRESULT CONVERSION_E_UNKNOWN_PARAMETER = static_cast<Platform::HRESULT>(0x87890208);
inline constexpr Platform::HRESULT CONVERSION_E_PARAMETER_TYPE = static_cast<Platform::HRESULT>(0x87890209);
inline constexpr Platform::HRESULT CONVERSION_E_NO_DIRECTORY = static_cast<Platform::HRESULT>(0x8789020A);
inline constexpr Platform::HRESULT CONVERSION_E_EMPTY_STYLE_SHEET = static_cast<Platform::HRESULT>(0x8789020B);

} // namespace ZorvoConvertersNS

// The stop flag is read while the caller may set it: it is an atomic flag,
// laid out as a plain bool.
static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && alignof(std::atomic<bool>) == alignof(bool));

extern "C" {

// Converts one document, named by its MIME content type (compared exactly,
// case included): "text/text", "application/msword",
// "application/vnd.ms-excel", "application/vnd.ms-powerpoint", "text/html",
// "application/rtf", "application/wordperfect", "application/zip",
// "text/xml", "application/pdf"; "application/postscript", "message/rfc822",
// "application/lotus-123" and any other type have no converter.
//
// `input` (required) and the outputs must give IStream. The input is read
// to its end (at most 4294967295 bytes); the text goes to `textOutput` in
// UTF-16LE (`*textCharset` = 1201) and the XHTML page to `htmlOutput` in
// UTF-8 (`*htmlCharset` = 65001); at least one output is required. A
// copy-protected document writes no HTML and leaves `*htmlCharset` alone.
// `documentInfo`, when given, receives a new 2 x n array of VARIANT: row 0
// the names, row 1 the values ("Title", "Author", "Summary", "Date" when
// set, "IsCopyProtected" always, then the document's fields, a standard
// name winning over a field of the same name), in case-insensitive order
// of the names; the caller destroys it. Raising `*stopFlag` from another
// thread stops the conversion (S_FALSE).
//
// Results: S_OK; S_FALSE (stopped); E_POINTER (content type, input or both
// outputs missing); E_INVALIDARG (an argument gives no IStream);
// E_OUTOFMEMORY (the array); CONVERSION_E_EMPTY_INPUT (outputs untouched),
// _NO_CONVERTER, _OUTPUT_DEVICE, _ENCRYPTED, _CORRUPTED,
// _UNSUPPORTED_CHARSET, _UNSUPPORTED_VERSION; CONVERSION_E_FAILED for any
// other failure.
ZORVOCONVERTERS_EXPORT Platform::HRESULT ConvertDocument(const char16_t* contentType, Platform::IUnknown* input,
                                                         const std::atomic<bool>* stopFlag,
                                                         Platform::IUnknown* textOutput, Vorsk::CHARSET* textCharset,
                                                         Platform::IUnknown* htmlOutput, Vorsk::CHARSET* htmlCharset,
                                                         Platform::SAFEARRAY** documentInfo);

// Sets a parameter of later conversions, by exact name:
//   "TextMaximumOutputSize", "HtmlMaximumOutputSize": an unsigned number
//     (bytes of output kept; 0 for no limit);
//   "HtmlExportStyleSheet": empty for the built-in style sheet, a text
//     naming a style-sheet file the pages link to (not read), or an object
//     giving IStream with the sheet's text (CONVERSION_E_EMPTY_STYLE_SHEET
//     when empty); any other value, arrays and references included, is of
//     the wrong type;
//   "TemporaryDirectory": an existing directory for the conversions'
//     staging files (CONVERSION_E_NO_DIRECTORY otherwise).
// Results: S_OK; E_POINTER (no name); CONVERSION_E_UNKNOWN_PARAMETER;
// CONVERSION_E_PARAMETER_TYPE (a value of the wrong type);
// CONVERSION_E_FAILED for any other failure. A failed change leaves the
// parameters as they were.
ZORVOCONVERTERS_EXPORT Platform::HRESULT SetConversionParameter(const char16_t* name, Platform::VARIANT value);

} // extern "C"
