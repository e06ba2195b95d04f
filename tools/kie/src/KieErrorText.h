#pragma once
// The text kie prints for an error: never empty, never a bare library word.

#include <string>

namespace Kie {

// The text of the exception being handled (call inside a catch block):
// the engine's and the system's own texts; for an error that carries none,
// what kind of error it is.
std::string CurrentErrorText();

// Whether the exception being handled says that a file of the index holds
// what its store could not have written (a tree, list, block or stream
// that is invalid, cut short or points past its file's end), as opposed to
// a failure of the system (permissions, a full disk) or of the request.
bool CurrentErrorIsDamage();

} // namespace Kie
