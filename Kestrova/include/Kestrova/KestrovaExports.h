#pragma once
// The essence library's plain C entry points, for callers that hold a page
// as HTML text or as a document loaded in a browser engine rather than the
// library's classes. Both return OLE result codes; no exception leaves them.
//
//   0           done
//   0x00040002  nothing to work on: a null string, or no array element
//               holding text
//   0x80040001  the charset of the page saved from the browser could not be
//               detected
//   0x80040003  unsupported input: not a string nor a one-dimensional array
//               of strings or variants (also by reference)
//   0x80070057  a required argument is null
//   0x80004005  the essence could not be made (an exception inside)
//   other       the failure code of the browser call that failed

#include <Kestrova/KestrovaExport.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComResult.h>
#include <Platform/ComVariant.h>

namespace KestrovaNS {

inline constexpr Platform::HRESULT KESTROVA_S_NOTHING = 0x00040002;
inline constexpr Platform::HRESULT KESTROVA_E_CHARSET = static_cast<Platform::HRESULT>(0x80040001);
inline constexpr Platform::HRESULT KESTROVA_E_UNSUPPORTED = static_cast<Platform::HRESULT>(0x80040003);

// The MIME type description of a plain-text document in the browser.
inline constexpr char16_t TEXT_DOCUMENT_DESCRIPTION[] = u"Text Document";

} // namespace KestrovaNS

extern "C" {

// The essence of the document and of all its frames. On success `result`
// holds it as a string (empty when the page gave none); on failure it is
// left as it was.
KESTROVA_EXPORT Platform::HRESULT GetBeautifiedText(Platform::IHTMLDocument2* document, Platform::VARIANT* result);

// The essence of HTML text: a string, or an array of strings (or of variants
// holding strings) whose first non-empty element is the page and the others
// its frames. When an essence results, `essence` holds it and `title` the
// page's title (an empty string without one); otherwise both stay as they
// were.
KESTROVA_EXPORT Platform::HRESULT GetBeautifiedTextFromString(Platform::VARIANT* html, Platform::VARIANT* essence,
                                                              Platform::VARIANT* title);

} // extern "C"
