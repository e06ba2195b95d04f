#pragma once
// Helpers of the dispatcher tests: a sink that counts what reaches it, an
// entry that is not a Vorsk::LogEntry, and byte builders for records
// written out by hand.

#include <CommandDispatcher/Command.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskTestSupport.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tolvan::Testing {

// Counts the entries added, closed and cancelled, and checks that no entry
// is closed or cancelled twice.
class CountingLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override { ++m_Added; }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override { End(entry, m_Closed); }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override { End(entry, m_Cancelled); }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    int Added() const { return m_Added; }
    int Closed() const { return m_Closed; }
    int Cancelled() const { return m_Cancelled; }
    // Entries that reached an end more than once.
    int Twice() const { return m_Twice; }
    std::vector<std::u16string> ClosedComments() const
    {
        std::lock_guard lock(m_Mutex);
        return m_ClosedComments;
    }

private:
    // Keeps every ended entry alive, so that no later entry reuses its address.
    void End(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, std::atomic<int>& counter)
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Ended.emplace(entry.Get(), entry).second)
            ++m_Twice;
        ++counter;
        if (&counter == &m_Closed)
            m_ClosedComments.push_back(entry->GetComment());
    }

    mutable std::mutex m_Mutex;
    std::map<const void*, Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> m_Ended;
    std::vector<std::u16string> m_ClosedComments;
    std::atomic<int> m_Added{0};
    std::atomic<int> m_Closed{0};
    std::atomic<int> m_Cancelled{0};
    int m_Twice = 0;
};

// A log entry of another implementation than Vorsk::LogEntry.
class ForeignEntry : public Vorsk::LogEntryCallInterface {
public:
    void Close() override { ++closes; }
    void Cancel() override { ++cancels; }
    bool IsClosed() const override { return closes > 0; }
    void SetLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>) override {}
    Vorsk::SmartPtr<Vorsk::LogCallInterface> GetLog() const override { return {}; }
    void SetField(const std::u16string& name, const std::u16string& value) override { fields[name] = value; }
    const std::u16string& GetField(const std::u16string& name) const override
    {
        static const std::u16string none;
        const auto found = fields.find(name);
        return found == fields.end() ? none : found->second;
    }
    void SetSeverity(EntrySeverities) override {}
    EntrySeverities GetSeverity() const override { return NORMAL; }
    void SetDateTime(Vorsk::DateTime date) override { m_Date = date; }
    const Vorsk::DateTime& GetDateTime() const override { return m_Date; }
    void SetDuration(double) override {}
    double GetDuration() const override { return 0.0; }
    void SetProgress(double) override {}
    double GetProgress() const override { return 0.0; }
    using Vorsk::LogEntryCallInterface::SetComment;
    using Vorsk::LogEntryCallInterface::SetField;
    void SetComment(const std::u16string& text) override { comment = text; }
    const std::u16string& GetComment() const override { return comment; }
    void EnumFields(std::vector<std::u16string>& names) const override
    {
        for (const auto& [name, value] : fields)
            names.push_back(name);
    }

    int closes = 0;
    int cancels = 0;
    std::map<std::u16string, std::u16string> fields;
    std::u16string comment;

private:
    Vorsk::DateTime m_Date;
};

// Little-endian bytes written out by hand.
using Bytes = Vorsk::Testing::LittleEndianBytes;

inline std::string RecordOf(const Command& command)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    command.SaveToStream(stream);
    return buffer.Bytes();
}

} // namespace Tolvan::Testing
