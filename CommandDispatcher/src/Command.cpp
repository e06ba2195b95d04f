/*
 * Holds what all commands share: source key, folded URI, log entry and the head of the spool
 * record. The stream constructor reads that head in the order SaveToStream writes it, leaving the
 * stream at the tail of the derived class. On destruction a command that ends its entry closes it.
 */
#include <CommandDispatcher/Command.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskLogEntry.h>

namespace Tolvan {

// Guarantees that m_LogEntry is not null, which the destructor and Canceled rely on.
LogEntryPtr Command::EntryOrNew(const LogEntryPtr& entry)
{
    if (entry)
        return entry;
    return LogEntryPtr(new Vorsk::LogEntry());
}

std::u16string Command::FoldURI(const std::u16string& uri, bool isCaseSensitive)
{
    if (isCaseSensitive)
        return uri;
    std::u16string folded = uri;
    for (char16_t& unit : folded)
        unit = Vorsk::ToLower(unit);
    return folded;
}

Command::Command(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive, const LogEntryPtr& entry)
    : m_SourceKey(key), m_URI(FoldURI(uri, isCaseSensitive)), m_IsCaseSensitive(isCaseSensitive),
      m_LogEntry(EntryOrNew(entry))
{
    // Kept only when folding may have changed the URI: "Docs/A" is stored here while m_URI holds
    // "docs/a".
    if (!m_IsCaseSensitive)
        m_OriginalCasingURI = uri;
}

Command::Command(Vorsk::BinaryStream& stream, const LogEntryPtr& entry) : m_LogEntry(EntryOrNew(entry))
{
    bool hasEntry = false;
    stream >> hasEntry;
    // The entry must be consumed even when it cannot be used, or the source key would be read from
    // the middle of it.
    if (hasEntry) {
        if (auto* logEntry = dynamic_cast<Vorsk::LogEntry*>(m_LogEntry.Get())) {
            stream >> *logEntry;
        } else {
            // The record's entry has nowhere to go: read past it.
            Vorsk::LogEntry skipped;
            stream >> skipped;
        }
    }
    std::uint16_t physicalIndexId = 0;
    std::uint16_t collectionId = 0;
    std::uint16_t sourceId = 0;
    stream >> physicalIndexId >> collectionId >> sourceId;
    m_SourceKey = SourceKey(physicalIndexId, collectionId, sourceId);
    stream >> m_URI >> m_OriginalCasingURI >> m_ID >> m_IsCaseSensitive;
}

Command::~Command()
{
    if (!m_EndsEntry)
        return;
    // An exception leaving the destructor would end the process.
    try {
        m_LogEntry->Close();
    } catch (...) {
        // A sink that fails cannot stop the command from going; the entry
        // is lost like one whose sink refused it.
    }
}

void Command::SaveToStream(Vorsk::BinaryStream& stream) const
{
    // An entry of another class gives null here; the record then says false and goes straight on
    // to the key.
    const auto* logEntry = dynamic_cast<const Vorsk::LogEntry*>(m_LogEntry.Get());
    stream << (logEntry != nullptr);
    if (logEntry != nullptr)
        stream << *logEntry;
    stream << m_SourceKey.GetPhysicalIndexID() << m_SourceKey.GetCollectionID() << m_SourceKey.GetSourceID();
    stream << m_URI << m_OriginalCasingURI << m_ID << m_IsCaseSensitive;
}

// Does nothing by default, so that the spool can call it on a command without knowing its type.
void Command::IsRestricted(bool) {}

void Command::Canceled() const
{
    m_LogEntry->Cancel();
}

} // namespace Tolvan
