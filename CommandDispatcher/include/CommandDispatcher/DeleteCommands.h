#pragma once
// The commands that remove documents from the index. Pending add commands
// they make pointless are cancelled by the spool before they reach the
// index.
//
//   DeleteURICommand        (DELETE_URI) one URI, with `recursive` also
//                           everything below it; tail: recursive (1 byte)
//   RemoveDocumentCommand   (REMOVE_DOCUMENT) one document; no tail
//   RemoveOlderThanCommand  (REMOVE_OLDER_THAN) the source's documents
//                           retrieved before a date; tail: the date (int32)
//   RemoveSourceCommand     (REMOVE_SOURCE) every document of the source;
//                           no tail
// The last two have an empty URI and are case sensitive.

#include <CommandDispatcher/Command.h>
#include <VorskCore/VorskDateTime.h>

namespace Tolvan {

class DeleteURICommand : public Command {
public:
    DeleteURICommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive, bool recursive,
                     const LogEntryPtr& entry);
    DeleteURICommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry);

    CommandType GetType() const override { return DELETE_URI; }
    bool IsDeleteCommand() const override { return true; }
    void SaveToStream(Vorsk::BinaryStream& stream) const override;

    bool GetRecursive() const { return m_Recursive; }

private:
    bool m_Recursive = false;
};

class RemoveDocumentCommand : public Command {
public:
    RemoveDocumentCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                          const LogEntryPtr& entry)
        : Command(key, uri, isCaseSensitive, entry)
    {
    }
    RemoveDocumentCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry) : Command(stream, entry) {}

    CommandType GetType() const override { return REMOVE_DOCUMENT; }
    bool IsDeleteCommand() const override { return true; }
};

class RemoveOlderThanCommand : public Command {
public:
    RemoveOlderThanCommand(const SourceKey& key, const Vorsk::DateTime& olderThan, const LogEntryPtr& entry);
    RemoveOlderThanCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry);

    CommandType GetType() const override { return REMOVE_OLDER_THAN; }
    bool IsDeleteCommand() const override { return true; }
    void SaveToStream(Vorsk::BinaryStream& stream) const override;

    const Vorsk::DateTime& GetOlderThan() const { return m_OlderThan; }

private:
    Vorsk::DateTime m_OlderThan;
};

class RemoveSourceCommand : public Command {
public:
    RemoveSourceCommand(const SourceKey& key, const LogEntryPtr& entry) : Command(key, u"", true, entry) {}
    RemoveSourceCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry) : Command(stream, entry) {}

    CommandType GetType() const override { return REMOVE_SOURCE; }
    bool IsDeleteCommand() const override { return true; }
};

} // namespace Tolvan
