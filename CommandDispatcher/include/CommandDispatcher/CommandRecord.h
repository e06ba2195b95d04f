#pragma once
// Rebuilds a command from its record, choosing the stream constructor by
// the type code that the spool file writes ahead of each record.

#include <CommandDispatcher/Command.h>

namespace Tolvan {

// The command of type `typeCode` read from `stream` into `entry` (an
// attachment command always makes its own entry); null for a type code
// outside 0 to 7. A record that ends early throws
// Vorsk::BinaryStreamGetEOFException.
CommandPtr ReadCommandRecord(std::int32_t typeCode, Vorsk::BinaryStream& stream, const LogEntryPtr& entry);

} // namespace Tolvan
