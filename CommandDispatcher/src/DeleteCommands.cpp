/*
 * Builds two delete requests, one for a URI and one for a cut-off date, from values or from a
 * binary stream. Each adds a single field to what the base command holds, and saving and loading
 * must agree on the order.
 */
#include <CommandDispatcher/DeleteCommands.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

DeleteURICommand::DeleteURICommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                   bool recursive, const LogEntryPtr& entry)
    : Command(key, uri, isCaseSensitive, entry), m_Recursive(recursive)
{
}

DeleteURICommand::DeleteURICommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry) : Command(stream, entry)
{
    ReadRest([&] { stream >> m_Recursive; });
}

void DeleteURICommand::SaveToStream(Vorsk::BinaryStream& stream) const
{
    // The base part goes first because the stream constructor runs its base constructor before it
    // reads m_Recursive.
    Command::SaveToStream(stream);
    stream << m_Recursive;
}

RemoveOlderThanCommand::RemoveOlderThanCommand(const SourceKey& key, const Vorsk::DateTime& olderThan,
                                               const LogEntryPtr& entry)
    : Command(key, u"", true, entry), m_OlderThan(olderThan)
{
}

RemoveOlderThanCommand::RemoveOlderThanCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry)
    : Command(stream, entry)
{
    ReadRest([&] { stream >> m_OlderThan; });
}

void RemoveOlderThanCommand::SaveToStream(Vorsk::BinaryStream& stream) const
{
    Command::SaveToStream(stream);
    stream << m_OlderThan;
}

} // namespace Tolvan
