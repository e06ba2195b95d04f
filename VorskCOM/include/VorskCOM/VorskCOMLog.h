#pragma once
// The log model across COM, both ways.
//
//   LogEntryCallInterface      a library entry over a COM entry
//   LogCallInterface           a library log over a COM log
//   COMLogEntryCallInterface   a COM entry over a library entry
//   COMLogCallInterface        a COM log over a library log
//                              (the class "VorskCOM.VorskLogCall")
//
// Whenever an entry or a log must travel the other way, a wrapper of the
// opposite kind is made on the spot. Values cross unchanged: texts as
// BSTRs, severities and change kinds as their numbers, date-times as their
// 32-bit seconds, durations and progress as doubles, the closed flag as a
// 16-bit boolean (-1/0), and field names as one text (each name followed
// by "|", the last "|" removed; read back split at "|", empty pieces
// dropped).
//
// Library wrappers ignore the COM result codes: values not delivered read
// as false, 0 or empty. COM objects run in the method guard: null pointers
// answer E_POINTER (a null name or comment too), an entry a log does not
// know E_INVALIDARG, an object without its library counterpart and any
// non-COM exception E_UNEXPECTED.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace VorskCOM {

// The joined text of field names, and its reading.
VORSKCOM_EXPORT std::u16string JoinFieldNames(const std::vector<std::u16string>& names);
VORSKCOM_EXPORT void SplitFieldNames(const std::u16string& text, std::vector<std::u16string>& names);

class VORSKCOM_EXPORT LogEntryCallInterface : public Vorsk::LogEntryCallInterface {
public:
    explicit LogEntryCallInterface(const Vorsk::SmartPtr<IVorskLogEntryCallInterface>& entry);
    ~LogEntryCallInterface() override;

    void Close() override;
    void Cancel() override;
    bool IsClosed() const override;
    void SetLog(Vorsk::SmartPtr<Vorsk::LogCallInterface> log) override;
    // An empty reference when the COM entry gives no log.
    Vorsk::SmartPtr<Vorsk::LogCallInterface> GetLog() const override;
    void SetField(const std::u16string& name, const std::u16string& value) override;
    // The returned references point at caches that the next call of the
    // same getter overwrites.
    const std::u16string& GetField(const std::u16string& name) const override;
    void SetSeverity(EntrySeverities severity) override;
    EntrySeverities GetSeverity() const override;
    void SetDateTime(Vorsk::DateTime dateTime) override;
    const Vorsk::DateTime& GetDateTime() const override;
    void SetDuration(double duration) override;
    double GetDuration() const override;
    void SetProgress(double progress) override;
    double GetProgress() const override;
    using Vorsk::LogEntryCallInterface::SetComment;
    void SetComment(const std::u16string& comment) override;
    const std::u16string& GetComment() const override;
    void EnumFields(std::vector<std::u16string>& names) const override;
    using Vorsk::LogEntryCallInterface::SetField;

    IVorskLogEntryCallInterface* COMEntry() const noexcept { return m_Entry.Get(); }

private:
    Vorsk::SmartPtr<IVorskLogEntryCallInterface> m_Entry;
    mutable std::u16string m_Field;
    mutable std::u16string m_Comment;
    mutable Vorsk::DateTime m_DateTime;
};

class COMLogEntryCallInterface;

class VORSKCOM_EXPORT LogCallInterface : public Vorsk::LogCallInterface {
public:
    explicit LogCallInterface(const Vorsk::SmartPtr<IVorskLogCallInterface>& log);
    ~LogCallInterface() override;

    // EntryAdded makes a COM entry for the library entry (the first row of
    // an entry stays); the other operations pass the row's COM entry, and
    // closing or cancelling removes the row. Unknown entries do nothing.
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override;

    IVorskLogCallInterface* COMLog() const noexcept { return m_Log.Get(); }

private:
    struct Row {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry;
        Vorsk::SmartPtr<IVorskLogEntryCallInterface> object;
    };
    void Finish(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool closed);

    Vorsk::SmartPtr<IVorskLogCallInterface> m_Log;
    std::map<const Vorsk::LogEntryCallInterface*, Row> m_Entries;
    std::recursive_mutex m_Lock;
};

class VORSKCOM_EXPORT COMLogEntryCallInterface
    : public Object<COMLogEntryCallInterface, VorskLogEntryCallInterface, IVorskLogEntryCallInterface> {
public:
    void Initialize(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry);

    Platform::HRESULT Close() override;
    Platform::HRESULT Cancel() override;
    Platform::HRESULT IsClosed(std::int16_t* closed) override;
    Platform::HRESULT SetLog(IVorskLogCallInterface* log) override;
    Platform::HRESULT GetLog(IVorskLogCallInterface** log) override;
    Platform::HRESULT SetField(Platform::BSTR name, Platform::BSTR value) override;
    Platform::HRESULT GetField(Platform::BSTR name, Platform::BSTR* value) override;
    Platform::HRESULT SetSeverity(std::int32_t severity) override;
    Platform::HRESULT GetSeverity(std::int32_t* severity) override;
    Platform::HRESULT SetDateTime(std::int32_t dateTime) override;
    Platform::HRESULT GetDateTime(std::int32_t* dateTime) override;
    Platform::HRESULT SetDuration(double duration) override;
    Platform::HRESULT GetDuration(double* duration) override;
    Platform::HRESULT SetProgress(double progress) override;
    Platform::HRESULT GetProgress(double* progress) override;
    Platform::HRESULT SetComment(Platform::BSTR comment) override;
    Platform::HRESULT GetComment(Platform::BSTR* comment) override;
    Platform::HRESULT EnumFields(Platform::BSTR* names) override;

    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& Entry() const noexcept { return m_Entry; }

private:
    // Runs `body` with the library entry in the method guard.
    template <class Body>
    Platform::HRESULT Forward(Body&& body);

    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> m_Entry;
};

class VORSKCOM_EXPORT COMLogCallInterface
    : public Object<COMLogCallInterface, VorskLogCallInterface, IVorskLogCallInterface> {
public:
    ~COMLogCallInterface();

    void Initialize(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);

    Platform::HRESULT EntryAdded(IVorskLogEntryCallInterface* entry) override;
    Platform::HRESULT EntryClosed(IVorskLogEntryCallInterface* entry) override;
    Platform::HRESULT EntryCancelled(IVorskLogEntryCallInterface* entry) override;
    Platform::HRESULT EntryChanged(IVorskLogEntryCallInterface* entry, std::int32_t change) override;

    const Vorsk::SmartPtr<Vorsk::LogCallInterface>& Log() const noexcept { return m_Log; }

private:
    struct Row {
        Vorsk::SmartPtr<IVorskLogEntryCallInterface> entry;
        Vorsk::SmartPtr<LogEntryCallInterface> wrapper;
    };
    Platform::HRESULT Finish(IVorskLogEntryCallInterface* entry, bool closed);

    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    std::map<const IVorskLogEntryCallInterface*, Row> m_Entries;
};

// A new COM log over `log` (may be null), with a reference for the caller.
VORSKCOM_EXPORT Vorsk::SmartPtr<IVorskLogCallInterface> MakeCOMLog(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
// A new COM entry over `entry`, with a reference for the caller.
VORSKCOM_EXPORT Vorsk::SmartPtr<IVorskLogEntryCallInterface>
MakeCOMLogEntry(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry);

} // namespace VorskCOM
