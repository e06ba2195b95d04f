#pragma once
// A log sink that shows its entries in a console component.
//
// ConsoleLog creates the component registered under a class id (the
// terminal console of this library by default), hands it the entries
// through its IVorskLogCallInterface, and gives it a callback object that
// runs the console log's function on Notify. The callback object holds a
// back-reference that the console log clears under its lock when it is
// destroyed, so a console that outlives the log reaches nothing: Notify
// then answers S_OK and runs nothing.
//
// TerminalConsole is the component this library registers under
// VorskConsole::uuid: each closed entry is one line on standard error
// ("date severity comment"), written only while shown (Show/Hide).

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>
#include <VorskCOM/VorskCOMLog.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskException.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskThread/VorskFunction.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace VorskCOM {

class VORSKCOM_EXPORT ConsoleLog : public Vorsk::LogCallInterface {
public:
    VORSK_DECLARE_EXCEPTION(ConsoleLogException, Vorsk::Exception);
    VORSK_DECLARE_EXCEPTION(CannotCreateConsoleException, ConsoleLogException);

    // Throws CannotCreateConsoleException (the system's text of the failing
    // code) when the component cannot be created or offers no log interface.
    explicit ConsoleLog(const Vorsk::SmartPtr<VorskThread::Function>& function = {},
                        const Platform::CLSID& consoleClass = VorskConsole::uuid);
    ~ConsoleLog() override;

    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    void Show();
    void Hide();

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override;
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override;

    // What the console's Notify reaches: the function and the lock, shared
    // with the callback object, cleared when the console log goes.
    struct Link {
        std::recursive_mutex lock;
        ConsoleLog* log = nullptr;
    };

private:
    friend class ConsoleLogCycleBreaker;
    void RunFunction();

    Vorsk::SmartPtr<IVorskConsole> m_Console;
    Vorsk::SmartPtr<VorskCOM::LogCallInterface> m_Log;
    Vorsk::SmartPtr<VorskThread::Function> m_Function;
    std::shared_ptr<Link> m_Link;
};

class VORSKCOM_EXPORT ConsoleLogCycleBreaker final
    : public LightObject<ConsoleLogCycleBreaker, IVorskConsoleLogCallback> {
public:
    explicit ConsoleLogCycleBreaker(std::shared_ptr<ConsoleLog::Link> link) noexcept : m_Link(std::move(link)) {}

    // Null flag: E_POINTER. Runs the console log's function (if any, and if
    // the log still exists) under its lock; the flag is set to 0.
    Platform::HRESULT Notify(std::int16_t* flag) override;

private:
    friend class LightObject<ConsoleLogCycleBreaker, IVorskConsoleLogCallback>;
    ~ConsoleLogCycleBreaker() = default;

    std::shared_ptr<ConsoleLog::Link> m_Link;
};

class VORSKCOM_EXPORT TerminalConsole : public Object<TerminalConsole, VorskConsole, IVorskConsole>,
                                        public IVorskLogCallInterface {
public:
    using InterfaceFaces = Faces<IVorskConsole, IVorskLogCallInterface>;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;

    Platform::HRESULT Show() override;
    Platform::HRESULT Hide() override;
    Platform::HRESULT SetCallback(IVorskConsoleLogCallback* callback) override;
    Platform::HRESULT EntryAdded(IVorskLogEntryCallInterface* entry) override;
    Platform::HRESULT EntryClosed(IVorskLogEntryCallInterface* entry) override;
    Platform::HRESULT EntryCancelled(IVorskLogEntryCallInterface* entry) override;
    Platform::HRESULT EntryChanged(IVorskLogEntryCallInterface* entry, std::int32_t change) override;

    // Where lines go (standard error by default).
    void SetOutput(std::FILE* output);

private:
    std::FILE* m_Output = stderr;
    bool m_Shown = false;
    Vorsk::SmartPtr<IVorskConsoleLogCallback> m_Callback;
};

} // namespace VorskCOM
