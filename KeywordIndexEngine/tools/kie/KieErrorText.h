#pragma once
// The text kie prints for an error: never empty, never a bare library word.

#include <string>

namespace Kie {

// The text of the exception being handled (call inside a catch block):
// the engine's and the system's own texts; for an error that carries none,
// what kind of error it is.
std::string CurrentErrorText();

} // namespace Kie
