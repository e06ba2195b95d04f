#pragma once
// Update the stored information of an indexed document: its delete count
// and modified date (type UPDATE).
//
// Record tail: delete count (uint16), modified date (int32). Read back, it
// sets the fields "uri" (the URI) and "collection" (the linked collection
// id in decimal) of its log entry.

#include <CommandDispatcher/Command.h>
#include <VorskCore/VorskDateTime.h>

namespace Tolvan {

class UpdateCommand : public Command {
public:
    UpdateCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive, std::uint16_t deleteCount,
                  const Vorsk::DateTime& modifiedDate, const LogEntryPtr& entry);
    UpdateCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry);

    CommandType GetType() const override { return UPDATE; }
    void SaveToStream(Vorsk::BinaryStream& stream) const override;

    std::uint16_t GetDeleteCount() const { return m_DeleteCount; }
    const Vorsk::DateTime& GetModifiedDate() const { return m_ModifiedDate; }

private:
    std::uint16_t m_DeleteCount = 0;
    Vorsk::DateTime m_ModifiedDate;
};

} // namespace Tolvan
