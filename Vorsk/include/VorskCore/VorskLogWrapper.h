#pragma once
// Forwarding bases: an entry that passes every operation to another entry,
// and a sink that passes every event to another sink. Subclasses override
// what they change (progress mapping, filtering) and inherit the rest. The
// wrappers add no lock of their own.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskLogCallInterface.h>

namespace Vorsk {

class VORSKCORE_EXPORT BaseLogEntryWrapper : public LogEntryCallInterface {
public:
    explicit BaseLogEntryWrapper(SmartPtr<LogEntryCallInterface> entry) : m_Entry(std::move(entry)) {}
    ~BaseLogEntryWrapper() override;

    using LogEntryCallInterface::SetComment;
    using LogEntryCallInterface::SetField;

    void Close() override;
    void Cancel() override;
    bool IsClosed() const override;
    void SetLog(SmartPtr<LogCallInterface> log) override;
    SmartPtr<LogCallInterface> GetLog() const override;
    void SetField(const std::u16string& name, const std::u16string& value) override;
    const std::u16string& GetField(const std::u16string& name) const override;
    void SetSeverity(EntrySeverities severity) override;
    EntrySeverities GetSeverity() const override;
    void SetDateTime(DateTime dateTime) override;
    const DateTime& GetDateTime() const override;
    void SetDuration(double duration) override;
    double GetDuration() const override;
    void SetProgress(double progress) override;
    double GetProgress() const override;
    void SetComment(const std::u16string& comment) override;
    const std::u16string& GetComment() const override;
    void EnumFields(std::vector<std::u16string>& names) const override;

protected:
    const SmartPtr<LogEntryCallInterface>& GetEntry() const { return m_Entry; }

private:
    SmartPtr<LogEntryCallInterface> m_Entry;
};

class VORSKCORE_EXPORT BaseLogWrapper : public LogCallInterface {
public:
    explicit BaseLogWrapper(SmartPtr<LogCallInterface> log) : m_Log(std::move(log)) {}
    // Shares the other wrapper's sink; the copy starts with a count of 0.
    BaseLogWrapper(const BaseLogWrapper& other) : LogCallInterface(other), m_Log(other.m_Log) {}
    // Takes the other wrapper's sink; the count is kept.
    BaseLogWrapper& operator=(const BaseLogWrapper& other)
    {
        m_Log = other.m_Log;
        return *this;
    }
    ~BaseLogWrapper() override;

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override;

protected:
    const SmartPtr<LogCallInterface>& GetWrappedLog() const { return m_Log; }

private:
    SmartPtr<LogCallInterface> m_Log;
};

} // namespace Vorsk
