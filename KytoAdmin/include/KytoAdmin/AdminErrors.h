#pragma once
// The result codes of the administration server. 0x80040201 to 0x80040223
// (facility ITF) is one range that the server and the instance share: the
// instance also puts codes of it in the Code of its results. Beside them
// the server answers the standard E_POINTER, E_INVALIDARG, E_FAIL and
// E_UNEXPECTED.

#include <Platform/ComResult.h>

namespace KytoAdmin {

namespace Errors {

constexpr Platform::HRESULT Code(unsigned value)
{
    return static_cast<Platform::HRESULT>(value);
}

} // namespace Errors

// The lowest code of the shared range; the instance answers it for a
// client without the rights a request needs.
inline constexpr Platform::HRESULT KYTOADMIN_E_FIRST = Errors::Code(0x80040201);
inline constexpr Platform::HRESULT KYTOADMIN_E_ACCESS_DENIED = KYTOADMIN_E_FIRST;
// A name given to a new element is already used in its collection (message 12).
inline constexpr Platform::HRESULT KYTOADMIN_E_NAME_ALREADY_USED = Errors::Code(0x80040202);
// The object's root is not connected to an instance.
inline constexpr Platform::HRESULT KYTOADMIN_E_NOT_CONNECTED = Errors::Code(0x80040203);
// No pipe to the service opens: neither the instance's nor the first-time-
// setup one at connect, or the instance's after first-time setup.
inline constexpr Platform::HRESULT KYTOADMIN_E_CANNOT_OPEN_PIPE = Errors::Code(0x80040204);
// The pipe failed during a request and its answer.
inline constexpr Platform::HRESULT KYTOADMIN_E_PIPE_FAILED = Errors::Code(0x80040205);
// An address pattern (filter) text is invalid (message 0).
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_FILTER = Errors::Code(0x80040207);
// A host name or another value is invalid (message 9 with a text).
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_VALUE = Errors::Code(0x80040209);
// Set by the instance.
inline constexpr Platform::HRESULT KYTOADMIN_E_INSTANCE_20A = Errors::Code(0x8004020A);
inline constexpr Platform::HRESULT KYTOADMIN_E_INSTANCE_20B = Errors::Code(0x8004020B);
// A collection's Add without a name, with an empty one or without out pointer.
inline constexpr Platform::HRESULT KYTOADMIN_E_MISSING_NAME = Errors::Code(0x8004020C);
// An empty folder of first-time setup; invalid values of converters and slices.
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_PATH = Errors::Code(0x8004020D);
// Adding a source.
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_SOURCE = Errors::Code(0x8004020E);
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_STARTING_ADDRESS = Errors::Code(0x8004020F);
// An address is invalid, or invalid for the source's kind (messages 15, 16, 9, 10).
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_ADDRESS = Errors::Code(0x80040210);
// An initial link-rank value below zero or not a number.
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_INITIAL_VALUE = Errors::Code(0x80040211);
// A field alias value is invalid (message 9).
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_FIELD_ALIAS = Errors::Code(0x80040212);
// The instance name given at connect is empty.
inline constexpr Platform::HRESULT KYTOADMIN_E_EMPTY_INSTANCE = Errors::Code(0x80040213);
// First-time setup asked while connected to an instance.
inline constexpr Platform::HRESULT KYTOADMIN_E_ALREADY_CONFIGURED = Errors::Code(0x80040215);
// Set by the instance: not started or read-only, queries disabled,
// compacting, and one more of its own.
inline constexpr Platform::HRESULT KYTOADMIN_E_INSTANCE_NOT_STARTED = Errors::Code(0x80040216);
inline constexpr Platform::HRESULT KYTOADMIN_E_INSTANCE_QUERIES_DISABLED = Errors::Code(0x80040217);
inline constexpr Platform::HRESULT KYTOADMIN_E_INSTANCE_COMPACTING = Errors::Code(0x80040218);
inline constexpr Platform::HRESULT KYTOADMIN_E_INSTANCE_219 = Errors::Code(0x80040219);
// The object is no longer valid: its configuration was discarded (message 8).
inline constexpr Platform::HRESULT KYTOADMIN_E_OBJECT_INVALID = Errors::Code(0x8004021A);
// The named configuration value does not exist in the object's section (message 17).
inline constexpr Platform::HRESULT KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST = Errors::Code(0x8004021B);
// A custom field's metadata name is empty (message 11).
inline constexpr Platform::HRESULT KYTOADMIN_E_EMPTY_METADATA_NAME = Errors::Code(0x8004021C);
// A URI-to-file mapping is invalid (message 3).
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_URI_TO_FILE_MAPPING = Errors::Code(0x8004021D);
// Set by the instance: the document asked for is not in the index.
inline constexpr Platform::HRESULT KYTOADMIN_E_DOCUMENT_NOT_FOUND = Errors::Code(0x8004021E);
// XML record definitions (messages 4, 5, 6).
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_XML_ELEMENT = Errors::Code(0x8004021F);
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_XML_META_NAME = Errors::Code(0x80040220);
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_XML_META_VALUE = Errors::Code(0x80040221);
// Impersonation does not suit the host: off for this machine, on for another.
inline constexpr Platform::HRESULT KYTOADMIN_E_IMPERSONATION_UNSUITED = Errors::Code(0x80040222);
// The highest code of the range; also a document extension that fails its check.
inline constexpr Platform::HRESULT KYTOADMIN_E_LAST = Errors::Code(0x80040223);
inline constexpr Platform::HRESULT KYTOADMIN_E_INVALID_EXTENSION = KYTOADMIN_E_LAST;

// Whether `code` lies in the shared range.
constexpr bool IsSharedCode(Platform::HRESULT code)
{
    return code >= KYTOADMIN_E_FIRST && code <= KYTOADMIN_E_LAST;
}

} // namespace KytoAdmin
