/*
 * Turns the byte stream of an instance's log into notifications about local copies of its entries.
 * ListenLoop calls a source such as Next again and again and passes on what it gets; Next reads
 * one notification, finds or makes the entry it concerns, applies the change and returns it. Entry
 * records go through ReadEntry, which checks them against the caps before the entry is touched.
 * The table of open entries by id links one call to the next, so calls must follow the stream's
 * order, and CancelOpenEntries empties it at the end.
 */
#include "MonitorStreamReader.h"

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskNumberText.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Registry.h>

#include <algorithm>

VORSK_DEFINE_EXCEPTION(KytoMonitor::MonitorStreamException)

namespace KytoMonitor {

namespace StreamReaderDetail {

using Vorsk::LogNotification;

// The stream's bytes.
constexpr std::uint8_t END_OF_MESSAGE = 0;
constexpr std::uint8_t NEW_ENTRY = 0;

// The bytes of a record after its fields: severity u32, date-time i32,
// duration and progress doubles.
constexpr std::uint32_t RECORD_TAIL = 4 + 4 + 8 + 8;

// Texts are copied in pieces of this many bytes.
constexpr std::uint32_t COPY_STEP = 4096;

// Moves the bytes through a fixed buffer, so memory on the stack does not depend on the count:
// 10000 bytes go as 4096, 4096 and 1808. A count of 0 reads nothing.
void CopyBytes(Vorsk::BinaryStream& from, Vorsk::BinaryStream& to, std::uint32_t count)
{
    char piece[COPY_STEP];
    while (count > 0) {
        const std::uint32_t step = std::min(count, COPY_STEP);
        from.Read(piece, step);
        to.Write(piece, step);
        count -= step;
    }
}

// The tests run in order, so the number is looked at only when the value exists and converts. Zero
// counts as not set, so a setting cannot turn a cap into one that refuses everything.
std::uint32_t Setting(const Platform::RegistryHive& hive, const char16_t* name, std::uint32_t fallback)
{
    Platform::RegistryValue value;
    std::uint32_t number = 0;
    if (!hive.GetValue(MonitorLimits::SETTINGS_KEY, name, value) || !value.AsNumber(number) || number == 0)
        return fallback;
    return number;
}

} // namespace StreamReaderDetail

const char16_t MonitorLimits::SETTINGS_KEY[] = u"SOFTWARE\\Zorvo\\Kyto\\3.50\\Monitor";

MonitorLimits MonitorLimits::FromSettings()
{
    // Starts from the defaults, which are both the answer when the hive cannot be read and the
    // fallback of each setting below.
    MonitorLimits limits;
    Platform::RegistryHive hive;
    if (Platform::RegistryStore::Read(Platform::RegistryStore::MachineHivePath(), hive) != 0)
        return limits;
    using StreamReaderDetail::Setting;
    limits.maxEntryFields = Setting(hive, u"MaxEntryFields", limits.maxEntryFields);
    limits.maxTextLength = Setting(hive, u"MaxTextLength", limits.maxTextLength);
    limits.maxPendingNotifications = Setting(hive, u"MaxPendingNotifications", limits.maxPendingNotifications);
    return limits;
}

// The stream is held by reference and must outlive the reader. The limits are copied, so settings
// changed later do not affect a reader already made.
MonitorStreamReader::MonitorStreamReader(Vorsk::BinaryStream& stream, std::function<void()> endMessage,
                                         Vorsk::SmartPtr<Vorsk::LogCallInterface> log, const MonitorLimits& limits)
    : m_Stream(stream), m_EndMessage(std::move(endMessage)), m_Log(std::move(log)), m_Limits(limits)
{
}

MonitorStreamReader::~MonitorStreamReader() = default;

void MonitorStreamReader::ReadEntry(Vorsk::LogEntry& entry)
{
    // The record is checked and copied as it arrives, then read whole from
    // the copy: the entry is replaced only by a record that was within the
    // caps and complete.
    Vorsk::ByteStreamBuf copy;
    Vorsk::BinaryStream out(copy);
    std::uint32_t fields = 0;
    // Everything read here is written to the copy in the same encoding, so the copy ends up as one
    // complete record.
    m_Stream >> fields;
    if (fields > m_Limits.maxEntryFields)
        throw MonitorStreamException(u"An entry of the monitor stream has " + Vorsk::NumberText::Decimal(fields) +
                                     u" fields, more than " + Vorsk::NumberText::Decimal(m_Limits.maxEntryFields) + u".");
    out << fields;
    // Each field is two texts, its name and its value: 3 fields give 6 rounds.
    for (std::uint32_t i = 0; i < 2 * fields; ++i) {
        const std::uint32_t length = Vorsk::ReadStringLength(m_Stream);
        if (length > m_Limits.maxTextLength)
            throw MonitorStreamException(u"A text of the monitor stream has " + Vorsk::NumberText::Decimal(length) +
                                         u" characters, more than " +
                                         Vorsk::NumberText::Decimal(m_Limits.maxTextLength) + u".");
        Vorsk::WriteStringLength(out, length);
        // Lengths count UTF-16 units of two bytes, so a length of 5 copies 10 bytes.
        StreamReaderDetail::CopyBytes(m_Stream, out, 2 * length);
    }
    StreamReaderDetail::CopyBytes(m_Stream, out, StreamReaderDetail::RECORD_TAIL);
    Vorsk::BinaryStream in(copy);
    in >> entry;
}

Vorsk::SmartPtr<Vorsk::LogNotification> MonitorStreamReader::Next()
{
    using Vorsk::LogCallInterface;
    using Vorsk::LogEntry;
    using Vorsk::LogNotification;
    for (;;) {
        std::uint8_t hasNotification = 0;
        m_Stream >> hasNotification;
        // Ends the pipe message and goes on waiting: an end mark is never returned to the caller.
        if (hasNotification == StreamReaderDetail::END_OF_MESSAGE) {
            m_EndMessage();
            continue;
        }
        std::uint8_t known = 0;
        m_Stream >> known;
        Vorsk::SmartPtr<LogEntry> entry;
        std::uint32_t id = 0;
        // For a known entry the id comes first; for a new one it follows the record. An id not in
        // the table leaves the entry null, and reading goes on so that the stream stays at a
        // notification's start.
        if (known != StreamReaderDetail::NEW_ENTRY) {
            m_Stream >> id;
            if (const auto found = m_Entries.find(id); found != m_Entries.end())
                entry = found->second;
        } else {
            // The empty text and NORMAL are placeholders that the record replaces. The entry joins
            // the table only after its record and id were read, so a failure in between leaves no
            // half-read entry there.
            entry = new LogEntry(m_Log, std::u16string(), Vorsk::LogEntryCallInterface::NORMAL);
            ReadEntry(*entry);
            m_Stream >> id;
            // An id already there keeps its earlier entry in the table; this
            // notification is still of the new one.
            m_Entries.emplace(id, entry);
        }
        std::uint32_t type = 0;
        m_Stream >> type;
        if (type == LogNotification::NOTIFY_CHANGED) {
            std::uint32_t kind = 0;
            m_Stream >> kind;
            // In each branch the value is read before the entry is tested: skipping it for an
            // unknown entry would make the next read take its bytes for a new notification.
            if (kind == LogCallInterface::CHANGE_SEVERITY) {
                std::uint32_t severity = 0;
                m_Stream >> severity;
                if (entry)
                    entry->SetSeverity(static_cast<Vorsk::LogEntryCallInterface::EntrySeverities>(severity));
            } else if (kind == LogCallInterface::CHANGE_PROGRESS) {
                double progress = 0;
                m_Stream >> progress;
                if (entry)
                    entry->SetProgress(progress);
            } else if (entry) {
                ReadEntry(*entry);
            } else {
                // The record of an entry this reader does not have is read
                // all the same, into an entry of no log.
                const Vorsk::SmartPtr<LogEntry> scratch(new LogEntry());
                ReadEntry(*scratch);
            }
        }
        // By now all bytes of the notification are consumed, so the caller can simply call again
        // after null.
        if (!entry)
            return {};
        if (type == LogNotification::NOTIFY_CLOSED || type == LogNotification::NOTIFY_CANCELLED) {
            if (type == LogNotification::NOTIFY_CLOSED)
                entry->Close();
            else
                entry->Cancel();
            // Drops only the table's reference; the local pointer keeps the entry alive for the
            // notification built below.
            m_Entries.erase(id);
        }
        return Vorsk::SmartPtr<LogNotification>(
            new LogNotification(static_cast<LogNotification::NotificationTypes>(type),
                                Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(entry.Get())));
    }
}

StreamEnd ListenLoop(const std::function<Vorsk::SmartPtr<Vorsk::LogNotification>()>& next,
                     const std::function<bool(const Vorsk::SmartPtr<Vorsk::LogNotification>&)>& deliver,
                     std::uint32_t maxOtherFailures)
{
    std::uint32_t otherFailures = 0;
    for (;;) {
        // Declared inside the loop, so each round starts from null and a failed read cannot
        // deliver the previous notification again.
        Vorsk::SmartPtr<Vorsk::LogNotification> notification;
        try {
            notification = next();
        } catch (const Vorsk::Exception&) {
            return StreamEnd::STREAM_FAILED;
        } catch (...) {
            // Counts first, then compares: with 100 allowed, the 101st such exception ends the
            // loop, even if good notifications came between.
            if (++otherFailures > maxOtherFailures)
                return StreamEnd::TOO_MANY_FAILURES;
            continue;
        }
        // Outside the try block, so an exception from the delivery is not counted as a failure of
        // the source.
        if (notification && !deliver(notification))
            return StreamEnd::REFUSED;
    }
}

void MonitorStreamReader::CancelOpenEntries()
{
    // An entry may have been closed through another reference while still in the table; such a one
    // is not cancelled.
    for (auto& [id, entry] : m_Entries)
        if (!entry->IsClosed())
            entry->Cancel();
    m_Entries.clear();
}

} // namespace KytoMonitor
