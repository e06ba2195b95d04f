#pragma once
// What the search results, the search document and the results XML show
// of a stored document the same way: its addresses in their escaped and
// clickable forms, its dates in the client's zone as automation dates, its
// unique id, and its custom fields looked up by index name.

#include <KytoSearch/KytoSearchExport.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/IndexedDocument.h>

#include <VorskCore/VorskDateTime.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#include <Platform/OleTime.h>

#include <cstdint>
#include <map>
#include <string>

namespace KytoSearch {

// The stored address (UTF-8) parsed with its escapes and case kept, in its
// escaped form; VorskNetwork::NetworkInvalidURIException when it is no
// address.
KYTOSEARCH_EXPORT std::u16string EscapedURI(const std::string& address);

// The mail-store rule: an escaped address that begins with "mapi://" becomes
// "outlook:" followed by its last path segment before any "?". One "/" that
// ends the address (before the "?") is not a segment's end: the parser
// writes a server-only address "mapi://ABCD" as "mapi://ABCD/", which gives
// "outlook:ABCD". Other texts are returned as they are.
KYTOSEARCH_EXPORT std::u16string OutlookForm(const std::u16string& escaped);

// The clickable text of a document: its clickable address, else (empty or
// not an address) its stored address, escaped, with the mail-store rule.
// The stored address's NetworkInvalidURIException passes.
KYTOSEARCH_EXPORT std::u16string ClickableText(const std::string& clickable, const std::string& address);

// The date moved by `offsetMinutes` (added in 64 bits), a time before
// 1970-01-01 00:00:00 being that time, one after the 32-bit range its end.
KYTOSEARCH_EXPORT Vorsk::DateTime ShiftedDate(const Vorsk::DateTime& date, std::int32_t offsetMinutes);

// The date's UTC calendar fields as an automation date (0.0 when the
// conversion refuses them). 1970-01-01 00:00:00 is 25569.0.
KYTOSEARCH_EXPORT Platform::DATE AutomationDate(const Vorsk::DateTime& date);

// Physical index, mirror, slice and document ids in decimal, joined by ".".
KYTOSEARCH_EXPORT std::u16string UniqueIDText(const Tolvan::IndexedDocument& document);

// A document's fields by index name (UTF-16, compared by code units):
// the system fields, then the user fields, the first of a name kept.
using FieldTable = std::map<std::u16string, Tolvan::CustomField>;
KYTOSEARCH_EXPORT void FillFieldTable(const Tolvan::IndexedDocument& document, FieldTable& table);

// FieldValue of the results and the document: `name` (neither null nor
// empty: the caller checked) trimmed of blanks and lower-cased, looked up
// in `table` (filled from `document` when empty). No field: an empty
// VT_BSTR. Otherwise by the value's type: a text VT_BSTR, a double VT_R8, a
// date VT_DATE moved by `offsetMinutes`, an integer VT_I4, and any other
// type leaves `value` as it is. The value is written without clearing what
// `value` held.
KYTOSEARCH_EXPORT void LookUpField(const Tolvan::IndexedDocument& document, FieldTable& table,
                                   const std::u16string& name, std::int32_t offsetMinutes, Platform::VARIANT& value);

} // namespace KytoSearch
