#pragma once
// An indexing command: one change a crawler hands to the command dispatcher
// (add or replace a document, delete a URI or a subtree, remove a document,
// remove a source's documents older than a date, remove a whole source,
// update a document's stored information).
//
// Commands are counted objects shared by the crawler that made them, the
// command spool, the converting threads and the indexing thread. Their
// fields are set before they are handed over; afterwards only the spool
// changes the ID and the restricted mark, under its own locks.
//
// Every command carries a log entry (never null) describing the document's
// fate. Destroying the command closes the entry once, which hands it to the
// sink it is bound to; an entry cancelled before (Canceled) reaches no log.
//
// The command record, which the spool file stores after a 16-bit type code
// (the record itself holds no type and no version), starts with this head:
//   has log entry      1 byte: 1 only when the entry is a Vorsk::LogEntry
//   log entry          its stream form, present only when the byte is 1
//   source key         physical index id, linked collection id, source id (uint16 each)
//   URI                string
//   original-casing URI string
//   ID                 uint32
//   IsCaseSensitive    1 byte
// and goes on with the tail of its class. Strings use the binary stream's
// length prefix (uint16 count below 0xFFFF, else 0xFFFF and a uint32 count)
// and UTF-16LE units; dates are their raw 32-bit value. The document, the
// restricted mark and the attachment semaphore are never written.
//
// A stream constructor reads one record. A record that ends early, at any
// field, throws Vorsk::BinaryStreamGetEOFException; the half-built command
// then neither closes nor cancels its entry, so nothing is logged for it.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <cstdint>
#include <string>

namespace Tolvan {

using LogEntryPtr = Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>;

class COMMANDDISPATCHER_EXPORT Command {
public:
    // The value GetType answers and the type code the spool file writes.
    enum CommandType : std::int32_t {
        ADD = 0,
        INTERNAL_ADD = 1,
        ADD_ATTACHMENT = 2,
        DELETE_URI = 3,
        REMOVE_DOCUMENT = 4,
        REMOVE_OLDER_THAN = 5,
        REMOVE_SOURCE = 6,
        UPDATE = 7,
    };
    static constexpr std::uint32_t NO_ID = 0xFFFFFFFF;

    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command();

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept
    {
        const std::int32_t count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }

    virtual CommandType GetType() const = 0;
    virtual bool IsDeleteCommand() const { return false; }
    virtual bool IsAddCommand() const { return false; }
    virtual bool HasDocument() const { return false; }
    // Writes the command record; the buffer's exceptions pass through.
    virtual void SaveToStream(Vorsk::BinaryStream& stream) const;
    // The restricted mark: the add command holds one of the spool's
    // conversion places. Only add commands keep it; others ignore it.
    virtual void IsRestricted(bool restricted);
    virtual bool IsRestricted() const { return false; }

    // The spool's sequence number; NO_ID until the spool gives one.
    std::uint32_t GetID() const { return m_ID; }
    void SetID(std::uint32_t id) { m_ID = id; }
    const SourceKey& GetSourceKey() const { return m_SourceKey; }
    // Lower-cased (one UTF-16 unit at a time) when the command is not case
    // sensitive.
    const std::u16string& GetURI() const { return m_URI; }
    // The URI as given when the command is not case sensitive, else the URI.
    const std::u16string& GetOriginalCasingURI() const
    {
        return m_OriginalCasingURI.empty() ? m_URI : m_OriginalCasingURI;
    }
    bool GetIsCaseSensitive() const { return m_IsCaseSensitive; }
    // `uri` as a command of that case sensitivity keeps it (lowered one
    // UTF-16 unit at a time when not case sensitive).
    static std::u16string FoldURI(const std::u16string& uri, bool isCaseSensitive);
    const LogEntryPtr& GetLogEntry() const { return m_LogEntry; }
    // Cancels the log entry: it is dropped instead of logged.
    void Canceled() const;

protected:
    // A null entry is replaced by a new Vorsk::LogEntry on no sink, with an
    // empty comment and severity NORMAL.
    Command(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive, const LogEntryPtr& entry);
    // Reads the head of a record. The entry is the one given (or a new one);
    // when the record holds an entry, it is read into that one if it is a
    // Vorsk::LogEntry, and skipped otherwise.
    Command(Vorsk::BinaryStream& stream, const LogEntryPtr& entry);

    // Runs `read` (the rest of a stream constructor); when it throws, the
    // command will leave its entry alone when it is destroyed.
    template <class Read>
    void ReadRest(Read read)
    {
        try {
            read();
        } catch (...) {
            m_EndsEntry = false;
            throw;
        }
    }

private:
    static LogEntryPtr EntryOrNew(const LogEntryPtr& entry);

    Vorsk::SPRefCounter m_RefCount;
    std::uint32_t m_ID = NO_ID;
    SourceKey m_SourceKey;
    std::u16string m_URI;
    std::u16string m_OriginalCasingURI;
    bool m_IsCaseSensitive = true;
    LogEntryPtr m_LogEntry;
    // False for a command whose record could not be read whole.
    bool m_EndsEntry = true;
};

using CommandPtr = Vorsk::SmartPtr<Command>;

} // namespace Tolvan
