#include <CommandDispatcher/AddCommand.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

AddCommand::AddCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                       const Vorsk::SmartPtr<Document>& document, const std::u16string& uriCaption,
                       std::uint32_t depth, const LogEntryPtr& entry)
    : CommandWithDocument(key, uri, isCaseSensitive, document, entry), m_URICaption(uriCaption), m_Depth(depth)
{
}

AddCommand::AddCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry) : CommandWithDocument(stream, entry)
{
    ReadRest([&] { stream >> m_URICaption >> m_Depth; });
}

void AddCommand::SaveToStream(Vorsk::BinaryStream& stream) const
{
    Command::SaveToStream(stream);
    stream << m_URICaption << m_Depth;
}

} // namespace Tolvan
