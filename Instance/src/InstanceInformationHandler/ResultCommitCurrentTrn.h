#pragma once
// The answer of a commit of the current transaction (code 16): the
// envelope alone, on the wire as a plain ResultDefaultCommand.

#include <InstanceHelper/ResultDefaultCommand.h>

namespace Tolvan {

class ResultCommitCurrentTrn : public ResultDefaultCommand {
};

} // namespace Tolvan
