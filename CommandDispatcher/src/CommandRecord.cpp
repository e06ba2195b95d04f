/*
 * Turns a spool record into the command its type code names, by calling that class's stream
 * constructor. The caller has already read the code. An unknown one returns null with nothing
 * consumed, and the caller must then give up the stream.
 */
#include <CommandDispatcher/CommandRecord.h>

#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <CommandDispatcher/UpdateCommand.h>

namespace Tolvan {

CommandPtr ReadCommandRecord(std::int32_t typeCode, Vorsk::BinaryStream& stream, const LogEntryPtr& entry)
{
    switch (typeCode) {
    case Command::ADD:
        return CommandPtr(new AddCommand(stream, entry));
    case Command::INTERNAL_ADD:
        return CommandPtr(new InternalAddCommand(stream, entry));
    case Command::ADD_ATTACHMENT:
        // Takes no entry: the command makes its own, and the one passed in stays unused.
        return CommandPtr(new AddAttachmentCommand(stream));
    case Command::DELETE_URI:
        return CommandPtr(new DeleteURICommand(stream, entry));
    case Command::REMOVE_DOCUMENT:
        return CommandPtr(new RemoveDocumentCommand(stream, entry));
    case Command::REMOVE_OLDER_THAN:
        return CommandPtr(new RemoveOlderThanCommand(stream, entry));
    case Command::REMOVE_SOURCE:
        return CommandPtr(new RemoveSourceCommand(stream, entry));
    case Command::UPDATE:
        return CommandPtr(new UpdateCommand(stream, entry));
    default:
        return CommandPtr();
    }
}

} // namespace Tolvan
