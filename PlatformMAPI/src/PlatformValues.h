#pragma once
// Between the model's values and the platform's records: property values
// and arrays copied into the library's answer memory, platform values read
// back, and restrictions tested against a row.

#include <PlatformMAPI/MailModel.h>

#include <functional>
#include <vector>

namespace Platform::MailModel {

// Writes `value`, read for `tag`, into `out`; parts go into blocks linked
// to `owner`. An error value gives PROP_TAG(PT_ERROR, id) with its code.
HRESULT CopyValueOut(const Value& value, std::uint32_t tag, SPropValue& out, void* owner);
// A new value array (MAPIAllocateBuffer) of one value per tag.
HRESULT NewValueArray(const std::vector<std::uint32_t>& tags, const std::vector<Value>& values,
                      SPropValue** out);
// A new tag array.
HRESULT NewTagArray(const std::vector<std::uint32_t>& tags, SPropTagArray** out);
// The tags of a platform array (none for null).
std::vector<std::uint32_t> TagsOf(const SPropTagArray* tags);
// A platform value as a model value.
Value ValueFrom(const SPropValue& value);

// Whether a row meets a restriction; `column` reads one of its values.
bool MeetsRestriction(const SRestriction& restriction, const std::function<Value(std::uint32_t)>& column);
// Orders two values of one type: negative, 0 or positive. Texts compare
// without regard to letter case.
int CompareValues(const Value& a, const Value& b);

} // namespace Platform::MailModel
