#pragma once
// The command dispatcher's error.
//
// Its texts come from the "COMMANDSDISPATCHER" catalogue
// (<WemboCommandDispatcher/WemboCommandDispatcherMessageIds.h>), which the
// library registers as "CommandDispatcherMsg-I" when it loads. Like every
// library exception, Copy and Throw keep the class and the text.

#include <VorskBase/VorskException.h>

namespace Tolvan {

VORSK_DECLARE_EXCEPTION(CommandDispatcherException, Vorsk::Exception);

} // namespace Tolvan
