/*
 * Carries a delete count and a modification date for a URI, and saves and restores them after the
 * base command's fields. Restoring also fills the log entry with the URI and collection.
 */
#include <CommandDispatcher/UpdateCommand.h>

#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

UpdateCommand::UpdateCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                             std::uint16_t deleteCount, const Vorsk::DateTime& modifiedDate, const LogEntryPtr& entry)
    : Command(key, uri, isCaseSensitive, entry), m_DeleteCount(deleteCount), m_ModifiedDate(modifiedDate)
{
}

UpdateCommand::UpdateCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry) : Command(stream, entry)
{
    ReadRest([&] {
        stream >> m_DeleteCount >> m_ModifiedDate;
        // These values come from the base part of the stream, which the base constructor has
        // handled by now.
        GetLogEntry()->SetField(LoggingFields::FIELD_CRAWLER_URI, GetURI());
        GetLogEntry()->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, GetSourceKey().GetCollectionID());
    });
}

void UpdateCommand::SaveToStream(Vorsk::BinaryStream& stream) const
{
    Command::SaveToStream(stream);
    stream << m_DeleteCount << m_ModifiedDate;
}

} // namespace Tolvan
