#pragma once
// Exception classes of the core library. Their texts come from the
// library's catalogue (module "VORSK", <VorskCore/VorskCoreMessageIds.h>).

#include <VorskBase/VorskException.h>

namespace Vorsk {

// A log file that cannot be opened or created.
VORSK_DECLARE_EXCEPTION(LogException, Exception);

// Base of the date-time errors.
VORSK_DECLARE_EXCEPTION(DateTimeException, Exception);

// Declared for fatal errors of the library's users.
VORSK_DECLARE_EXCEPTION(FatalException, Exception);

} // namespace Vorsk
