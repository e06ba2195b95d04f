#pragma once
// The monitor stream (code 13) written by hand, for the fake instance's
// streaming sessions and for readers' tests: records in the instance's
// wire form (Instance/src/InstanceLogs/InstanceMonitor.cpp).
//
//   fake.PushStream([](Vorsk::BinaryStream& stream) {
//       Tolvan::Testing::FakeMonitorRecords(stream)
//           .New(1, FakeLogEntry{u"Refresh"}, FakeMonitorRecords::ADDED)
//           .Progress(1, 0.5)
//           .Known(1, FakeMonitorRecords::CLOSED)
//           .End();
//   });
//
// A record is the byte 1, then known (0 with the whole entry and its id; 1
// with the id alone), the type (u32), and for a change (type 3) its kind
// (u32) and value: a u32 severity for kind 2, a double progress for kind 5,
// a whole entry for any other kind. The byte 0 ends the pipe message's
// records.

#include <VorskCore/VorskLogEntry.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

// The values of one entry as the stream sends them.
struct FakeLogEntry {
    FakeLogEntry(std::u16string comment = {}, std::int32_t severity = 0,
                 std::vector<std::pair<std::u16string, std::u16string>> fields = {}, double duration = -1.0,
                 double progress = 0.0)
        : comment(std::move(comment)), severity(severity), fields(std::move(fields)), duration(duration),
          progress(progress)
    {
    }

    std::u16string comment;
    std::int32_t severity = 0;
    std::vector<std::pair<std::u16string, std::u16string>> fields;
    // Fixed (a closed entry's), or negative while the entry is open.
    double duration = -1.0;
    double progress = 0.0;
    // Seconds before now of the entry's date and time.
    std::int32_t age = 0;
};

class FakeMonitorRecords {
public:
    enum Type : std::uint32_t { ADDED = 0, CLOSED = 1, CANCELLED = 2, CHANGED = 3 };
    static constexpr std::uint32_t CHANGE_ALL = 0;
    static constexpr std::uint32_t CHANGE_FIELD = 1;
    static constexpr std::uint32_t CHANGE_SEVERITY = 2;
    static constexpr std::uint32_t CHANGE_PROGRESS = 5;

    explicit FakeMonitorRecords(Vorsk::BinaryStream& stream) : m_Stream(stream) {}

    // The entry record alone.
    static void WriteEntry(Vorsk::BinaryStream& stream, const FakeLogEntry& values)
    {
        const Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry(
            Vorsk::SmartPtr<Vorsk::LogCallInterface>(), values.comment,
            static_cast<Vorsk::LogEntryCallInterface::EntrySeverities>(values.severity)));
        for (const auto& [name, text] : values.fields)
            entry->SetField(name, text);
        entry->SetDateTime(Vorsk::DateTime::GetCurrentDateTime() - values.age);
        if (values.duration >= 0)
            entry->SetDuration(values.duration);
        entry->SetProgress(values.progress);
        stream << *entry;
    }

    // A record of an entry sent whole for the first time, of `type` (a
    // change record then needs its kind and value: use the Changed...
    // forms with `known` false).
    FakeMonitorRecords& New(std::uint32_t id, const FakeLogEntry& entry, std::uint32_t type = ADDED)
    {
        Head(false, id, &entry) << type;
        return *this;
    }
    // A record of an entry the stream sent before; any type, no more.
    FakeMonitorRecords& Known(std::uint32_t id, std::uint32_t type)
    {
        Head(true, id, nullptr) << type;
        return *this;
    }
    FakeMonitorRecords& Severity(std::uint32_t id, std::uint32_t severity)
    {
        Head(true, id, nullptr) << std::uint32_t(CHANGED) << CHANGE_SEVERITY << severity;
        return *this;
    }
    FakeMonitorRecords& Progress(std::uint32_t id, double progress)
    {
        Head(true, id, nullptr) << std::uint32_t(CHANGED) << CHANGE_PROGRESS << progress;
        return *this;
    }
    // A change of another kind: the whole entry again.
    FakeMonitorRecords& Changed(std::uint32_t id, std::uint32_t kind, const FakeLogEntry& entry)
    {
        Head(true, id, nullptr) << std::uint32_t(CHANGED) << kind;
        WriteEntry(m_Stream, entry);
        return *this;
    }
    // The end of the message's records.
    FakeMonitorRecords& End()
    {
        m_Stream << std::uint8_t(0);
        return *this;
    }

private:
    Vorsk::BinaryStream& Head(bool known, std::uint32_t id, const FakeLogEntry* entry)
    {
        m_Stream << std::uint8_t(1) << std::uint8_t(known ? 1 : 0);
        if (!known)
            WriteEntry(m_Stream, *entry);
        m_Stream << id;
        return m_Stream;
    }

    Vorsk::BinaryStream& m_Stream;
};

} // namespace Tolvan::Testing
