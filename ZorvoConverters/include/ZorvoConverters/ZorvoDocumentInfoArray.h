#pragma once
// A document's information as an automation array, for callers that know
// only COM values (the plain entry points hand it to outside programs).
//
// The array is two-dimensional, of VARIANT, with bounds 0..1 and 0..n-1:
// element (0, i) is a name (BSTR), element (1, i) its value. The rows are
// "Title", "Author" and "Summary" when not empty, "IsCopyProtected" (bool)
// always, "Date" (date) when set, then every field of the information; a
// field whose name equals a standard row's without regard to case is left
// out. Rows are in case-insensitive order of their names.

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <Platform/ComResult.h>
#include <Platform/ComSafeArray.h>

namespace ZorvoConvertersNS {

class DocumentInfo;

// A new array in `*array` (the caller destroys it): S_OK, or E_OUTOFMEMORY
// with `*array` untouched. Other failures leave as exceptions.
ZORVOCONVERTERS_EXPORT Platform::HRESULT CreateDocumentInfoArray(const DocumentInfo& info, Platform::SAFEARRAY** array);

} // namespace ZorvoConvertersNS
