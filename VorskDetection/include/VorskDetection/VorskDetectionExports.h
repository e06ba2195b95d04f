#pragma once
// The detection library's plain C entry points, for components that hold a
// COM stream rather than the library's buffers (script objects, the HTML
// essence library).
//
// Each function asks the object for its IStream, copies the stream into
// memory and calls the matching member of CharsetLanguageDetection or
// FileDetection. No exception leaves them.
//
// The charset and language functions return a DetectionResult: 101 for a
// null argument, 102 when the object is no stream or its size cannot be
// read, 103 for an empty stream, 1000 when an exception was caught; they
// look at the first 65536 bytes of the stream (the web-page ones at the
// first 65536 of all but the last three, or at 65536 when the stream holds
// fewer than three).

#include <VorskDetection/VorskDetectionExport.h>

#include <Platform/ComInterfaces.h>
#include <VorskBase/VorskLanguageID.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskDetection/VorskDetectionResult.h>

extern "C" {

VORSKDETECTION_EXPORT VorskDetection::DetectionResult DetectCharset(Platform::IUnknown* stream,
                                                                    Vorsk::CHARSET* charset);
VORSKDETECTION_EXPORT VorskDetection::DetectionResult DetectCharsetFromWebPage(Platform::IUnknown* stream,
                                                                               Vorsk::CHARSET* charset);
VORSKDETECTION_EXPORT VorskDetection::DetectionResult
DetectLanguageFromRawText(Platform::IUnknown* stream, Vorsk::CHARSET charset, Vorsk::LANGUAGE* language);
VORSKDETECTION_EXPORT VorskDetection::DetectionResult
DetectCharsetAndLanguageFromRawText(Platform::IUnknown* stream, Vorsk::CHARSET* charset, Vorsk::LANGUAGE* language);
VORSKDETECTION_EXPORT VorskDetection::DetectionResult
DetectCharsetAndLanguageFromWebPage(Platform::IUnknown* stream, Vorsk::CHARSET* charset, Vorsk::LANGUAGE* language);

// The MIME type of the stream's document type, read from the stream's
// current position to its end: S_OK with a new BSTR (the caller frees it),
// S_FALSE with null when the type has no MIME type, E_POINTER for a null
// argument, E_INVALIDARG when the object is no stream, E_FAIL when an
// exception was caught.
VORSKDETECTION_EXPORT Platform::HRESULT DetectFileType(Platform::IUnknown* stream, Platform::BSTR* mimeType);

// Converts the input stream, from its current position to its end, from
// one charset to another into the output stream: S_OK, S_FALSE when the
// input is empty, E_POINTER for a null stream, E_INVALIDARG for a charset
// the library does not convert or an object that is no stream, the code of
// a failed write, E_FAIL for a write that took fewer bytes than given or
// when an exception was caught.
VORSKDETECTION_EXPORT Platform::HRESULT ConvertCharsetFromStream(Vorsk::CHARSET source, Vorsk::CHARSET target,
                                                                 Platform::IUnknown* input, Platform::IUnknown* output);

} // extern "C"
