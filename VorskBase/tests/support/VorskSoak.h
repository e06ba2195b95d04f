#pragma once
// Long test loops (kill rounds, random-model rounds, passes over whole real
// data sets) run a short form unless KYTO_SOAK=1 is set in the environment:
// that one switch turns on the long form of every such loop in the tree.
// Under it, a loop's own setting (KYTO_KILL_ROUNDS, KYTO_DOCUMENTS_SOAK,
// ...) chooses its count or corpus; without KYTO_SOAK those settings are
// not read, so the short forms stay what continuous integration runs.

#include <cstdint>

namespace Vorsk::Testing {

// Whether KYTO_SOAK=1 asks for the long forms.
bool SoakRequested();

// `shortForm` without KYTO_SOAK=1; with it, the unsigned number in the
// environment variable `setting` when set, else `soakForm`.
std::uint64_t SoakNumber(const char* setting, std::uint64_t shortForm, std::uint64_t soakForm);

// The text of the environment variable `setting` under KYTO_SOAK=1 when
// set and not empty, else nullptr.
const char* SoakSetting(const char* setting);

} // namespace Vorsk::Testing
