// The monitor stream (code 13): a connection that, once admitted, receives
// every event of the instance's logs as it happens, until the pipe shuts
// down or the client goes.
//
// After the answer envelope the server sends batches, one message each:
// records introduced by the byte 1, then the byte 0. A record is
//   known (1 byte): 0, then the whole entry and its number (u32), when the
//                   stream sends the entry for the first time; 1, then the
//                   number alone, when the client already has it;
//   type (u32):     0 added, 1 closed, 2 cancelled, 3 changed;
//   for a change:   its kind (u32), then the new severity (u32) for a
//                   severity change, the new progress (8-byte double) for a
//                   progress change, the whole entry for any other kind.
// Numbers start at 1 and increase on each stream; a closed or cancelled
// entry is forgotten. The server reads nothing more from the client.
//
// The notifications wait in a spooler between the threads that log and the
// connection's thread. A client that does not read would make it grow
// without bound: past the instance's "MonitorQueueLimit" the spooler
// queues nothing more and cuts the connection, and the stream ends as if
// the client had gone (the client reconnects).

#include "../Instance/InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskNumberText.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogSpooler.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace Tolvan {

namespace {

// A spooler that holds at most `limit` notifications. The first one past
// the limit cuts the monitor's connection and wakes its thread; from then
// on every notification is dropped, so the memory of a stalled monitor
// stays flat until its thread detaches the spooler.
class MonitorSpooler : public Vorsk::LogSpooler {
public:
    MonitorSpooler(VorskThread::EventSemaphore& wakeUp, std::uint32_t limit, VorskWindows::NamedPipe& pipe)
        : LogSpooler(&wakeUp), m_WakeUp(wakeUp), m_Limit(limit), m_Pipe(&pipe)
    {
    }

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        if (Admit())
            LogSpooler::EntryAdded(std::move(entry));
    }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        if (Admit())
            LogSpooler::EntryClosed(std::move(entry));
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        if (Admit())
            LogSpooler::EntryCancelled(std::move(entry));
    }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override
    {
        if (Admit())
            LogSpooler::EntryChanged(std::move(entry), change);
    }

    // Moves the oldest notification to `notification`; false when none.
    bool Take(Vorsk::LogNotification& notification)
    {
        if (IsEmpty())
            return false;
        notification = Front();
        Pop();
        --m_Queued;
        return true;
    }

    bool Overflowed() const noexcept { return m_Overflowed.load(); }

private:
    // Counts a notification in; the first past the limit is the overflow.
    bool Admit()
    {
        if (m_Overflowed.load())
            return false;
        if (m_Queued.fetch_add(1) < m_Limit)
            return true;
        --m_Queued;
        if (!m_Overflowed.exchange(true)) {
            // The connection's thread may be stuck writing to the client:
            // the cut ends that write, the post ends a wait.
            m_Pipe->Disconnect();
            m_WakeUp.Post();
        }
        return false;
    }

    VorskThread::EventSemaphore& m_WakeUp;
    const std::uint32_t m_Limit;
    VorskWindows::NamedPipe* const m_Pipe;
    std::atomic<std::uint32_t> m_Queued{0};
    std::atomic<bool> m_Overflowed{false};
};

// The record bytes of the wire form.
constexpr std::uint8_t MONITOR_RECORD = 1;
constexpr std::uint8_t MONITOR_END_OF_BATCH = 0;
constexpr std::uint8_t MONITOR_ENTRY_SENT_NOW = 0;
constexpr std::uint8_t MONITOR_ENTRY_KNOWN = 1;

// The entries a stream has sent whole and that have not ended, by
// identity, each held with its number.
using MonitoredEntries =
    std::map<const Vorsk::LogEntryCallInterface*, std::pair<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, std::uint32_t>>;

// Records are written out in memory and reach the pipe in pieces of about
// this size: writing to the pipe may block on the client, and nothing the
// threads that log need (an entry's lock) is held meanwhile.
constexpr std::size_t MONITOR_PIECE = 32768;

// Writes the batch of every notification queued, its end included.
void WriteMonitorBatch(MonitorSpooler& spooler, MonitoredEntries& entries, std::uint32_t& next,
                       Vorsk::BinaryStream& stream)
{
    using Vorsk::LogCallInterface;
    using Vorsk::LogNotification;
    Vorsk::ByteStreamBuf piece;
    Vorsk::BinaryStream out(piece);
    const auto flush = [&] {
        const std::string& bytes = piece.Bytes();
        stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        piece.Clear();
    };
    LogNotification notification;
    while (spooler.Take(notification)) {
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& held = notification.GetEntry();
        const auto* entry = dynamic_cast<const Vorsk::LogEntry*>(held.Get());
        if (entry == nullptr)
            continue;
        // A number is used up even when the entry already has one.
        const std::uint32_t number = next++;
        const auto [known, inserted] = entries.try_emplace(entry, held, number);
        out << MONITOR_RECORD;
        if (inserted)
            out << MONITOR_ENTRY_SENT_NOW << *entry << number;
        else
            out << MONITOR_ENTRY_KNOWN << known->second.second;
        const auto type = notification.GetNotification();
        out << static_cast<std::uint32_t>(type);
        if (type == LogNotification::NOTIFY_CLOSED || type == LogNotification::NOTIFY_CANCELLED) {
            entries.erase(known);
        } else if (type == LogNotification::NOTIFY_CHANGED) {
            const LogCallInterface::EntryChanges change = notification.GetChange();
            out << static_cast<std::uint32_t>(change);
            if (change == LogCallInterface::CHANGE_SEVERITY)
                out << static_cast<std::uint32_t>(entry->GetSeverity());
            else if (change == LogCallInterface::CHANGE_PROGRESS)
                out << entry->GetProgress();
            else
                out << *entry;
        }
        if (piece.Bytes().size() >= MONITOR_PIECE)
            flush();
    }
    out << MONITOR_END_OF_BATCH;
    flush();
}

} // namespace

void Instance::HandleMonitorInstance(Pipe& pipe, Stream& stream, bool& endConnection)
{
    VorskThread::EventSemaphore wakeUp(false, false);
    std::uint32_t limit = 0;
    Vorsk::SmartPtr<MonitorSpooler> spooler;
    // Whatever ends the stream, its answer included, the spooler leaves the
    // dispatcher before the pipe it may cut goes.
    struct Detach {
        Instance& Owner;
        const Vorsk::SmartPtr<MonitorSpooler>& Spooler;
        ~Detach()
        {
            if (Spooler.IsNull())
                return;
            VorskThread::WriteLockScope state(Owner.m_StateLock);
            Owner.m_OuterLog->RemoveLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(Spooler.Get()));
        }
    };
    {
        const Detach detach{*this, spooler};
        // The code has no record; the checks run under the state lock, which
        // the stream does not hold. Once admitted, the spooler joins the log
        // before the answer goes out, so that a client holding its answer
        // hears every entry logged from then on (sent after the answer).
        ServeRequest<RequestEmptyParameters, ResultDefaultCommand>(
            pipe, stream, InstanceMessages::MonitorInstance, [&](const RequestEmptyParameters&, ResultDefaultCommand&) {
                VorskThread::WriteLockScope state(m_StateLock);
                {
                    VorskThread::ReadLockScope config(m_ConfigLock);
                    limit = GlobalSection()->GetConstValue(ConfigHelpers::MONITOR_QUEUE_LIMIT_NAME)->AsUInt();
                }
                const Vorsk::SmartPtr<MonitorSpooler> joined(new MonitorSpooler(wakeUp, limit, pipe));
                m_OuterLog->AddLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(joined.Get()));
                spooler = joined;
            });
        if (spooler.IsNull())
            return;

        MonitoredEntries entries;
        std::uint32_t next = 1;
        VorskThread::EventSemaphore* const shutdown = pipe.GetShutdownEvent();
        const VorskThread::EventHandle handles[2] = {wakeUp.Handle(),
                                                     shutdown != nullptr ? shutdown->Handle() : nullptr};
        try {
            for (;;) {
                std::uint32_t index = 0;
                VorskThread::Event::WaitMultiple(handles, shutdown != nullptr ? 2 : 1, false, VorskThread::INFINITE,
                                                 &index);
                // Tested without being consumed (the event is manual-reset):
                // every stream and connection of the daemon sees it.
                if (shutdown != nullptr && shutdown->Posted())
                    break;
                if (spooler->Overflowed())
                    throw VorskWindows::NamedPipe::BrokenPipeException();
                WriteMonitorBatch(*spooler, entries, next, stream);
                EndMessage(pipe, stream);
            }
        } catch (const VorskWindows::NamedPipe::MustClosePipeException&) {
            // The daemon shut down while a batch was on its way: nothing
            // more is sent, and the connection ends with the daemon.
        } catch (const Vorsk::Exception&) {
            endConnection = true;
        }
    }
    if (spooler->Overflowed())
        AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::MONITOR_FELL_BEHIND, MESSAGE_CONTEXT,
                                          __LINE__, ClientAccountText(pipe), Vorsk::NumberText::Decimal(limit)),
                       Severity::WARNING);
}

} // namespace Tolvan
