#pragma once
// One converting channel of the command dispatcher: one converter, one
// thread "CommandConverter:ConvertingThread" and one stop event.
//
// The thread takes add commands from the spool (GetNextCommandToConvert),
// has the converter convert each document and hands the command to the
// core: CommandConverted when the converter returned, CommandFailed with an
// action otherwise:
//
//   ConversionStoppedException          3: the command waits again
//   ConverterUnavailableException       the pool is told (five in a row on
//                                       localhost shut the server down); a
//                                       local channel makes a new converter
//                                       and the command waits again (5), a
//                                       host channel handles a lost host
//   RemoteHostIsDown                    a lost host (see below)
//   UnhandledRemoteException            ERROR on the command's log, a lost
//                                       host without retry: the channel ends
//   any other CNVException              4: WARNING with the error's text; a
//                                       remove-document command takes the
//                                       command's place
//   a file exception (this process's    6: the index keeps what it had of
//   own temporary files failed)         the document; ERROR on the
//                                       documents log with the reason and
//                                       the document's address
//
// Before each conversion the document is given its attachment allowance
// (CommandSpooler::AttachmentAllowanceOf); a bound the conversion reports
// having reached is logged (CommandSpooler::AttachmentBoundReached).
//
// A lost host: the channel drops its converter, the pool counts it out
// (and runs its local converter when nothing else runs), the command waits
// for conversion again (5), and the channel makes a new client every
// `hostRetryDelay` milliseconds (60000 in the server) until the host
// answers, then the pool counts it in again. A command that has lost its
// host twice fails instead (4, WARNING), since a document that kills the
// host would otherwise be retried for ever. Whenever the channel stops or
// gives up on a command it took, the command waits for conversion again, so
// that no command is left pending outside every queue.
//
// A channel on "localhost" (any case) converts in process; any other host
// name, the empty one included, goes through a converter host, whose
// temporary folder is the channel's remote temporary path. A local channel
// has a second thread, "ConvertedRecord:WritingThread", which writes the
// converted-document record a conversion left pending and then hands the
// command on (the same actions as above), while the channel's thread has
// the next document converted: the conversion module and this process
// work on two documents at once. A stop stops both.

//
// Ownership and threads: the pool holds the channel (the spool's registry
// may hold it for a while too); the channel owns its converter and its
// thread. Stop and the destructor wait for the thread to end, so the
// channel outlives every call of its thread. Stop returns promptly: it
// stops the conversion under way (the converter accepts Stop during
// Convert) and ends a wait for a lost host. The pool calls Stop without its
// own lock, since the thread takes that lock to report lost and restored
// hosts.
//
// Locks: the configuration lock (read-write) guards the configuration
// copy, the priority and the making of a new converter; the converter
// pointer has a small lock of its own, held only to read or replace it,
// so that Stop, Priority and UseNewConfig reach the converter while the
// thread converts without any lock.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/ConverterFactory.h>
#include <CommandDispatcher/ConvertingChannelCallInterface.h>

#include <Converter/ConvertersConfig.h>

#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Tolvan {

class ConverterManager;
class RecordStage;

class COMMANDDISPATCHER_EXPORT CommandConverter : public ConvertingChannelCallInterface {
public:
    static constexpr std::uint32_t HOST_RETRY_DELAY = 60000;
    // How many times a command may lose its host before it fails.
    static constexpr std::uint32_t HOST_LOSSES_PER_COMMAND = 2;

    // Makes the converter at once (through `factory`); what making it
    // throws (an unreachable host, a host of another build) leaves the
    // constructor. No thread yet.
    CommandConverter(ConverterManager& pool, const std::u16string& host, const std::string& remoteTemporaryPath,
                     VorskThread::ThreadPriority::Priority priority, const ConvertersConfig& config,
                     ConverterFactoryPtr factory, std::uint32_t hostRetryDelay = HOST_RETRY_DELAY);
    // Stops as Stop does.
    ~CommandConverter() override;

    CommandConverter(const CommandConverter&) = delete;
    CommandConverter& operator=(const CommandConverter&) = delete;

    // Starts the thread at the channel's priority, with the stop event
    // cleared (a channel stopped by Stop may be started again). A channel
    // whose converter was lost first makes a new one. Does nothing while
    // the thread runs.
    void Start();
    // Sets the stop event, stops the conversion under way and waits for the
    // thread to end. Called on the channel's own thread, it only sets the
    // event and stops the conversion.
    void Stop();
    // Stops the conversion under way (or, without one, the next); returns
    // once it has left the converter.
    void StopConversion() override;
    // The thread's and the converter's priority. Lowering is always
    // allowed; a raise the system refuses leaves the thread as it is.
    void Priority(VorskThread::ThreadPriority::Priority priority);
    VorskThread::ThreadPriority::Priority Priority() const;
    // The configuration of the next conversions.
    void UseNewConfig(const ConvertersConfig& config);

    // True for "localhost" in any case.
    bool IsLocal() const { return m_IsLocal; }
    static bool IsLocalHost(const std::u16string& host);
    const std::u16string& GetHostName() const { return m_Host; }
    // Whether the thread runs.
    bool IsRunning() const;
    // Whether Stop ended the thread since the last Start (the pool restarts
    // such channels); false for a channel that ended on its own (its host
    // failed in a way it did not expect, or the pool failed), which stays
    // ended.
    bool WasStopped() const { return m_StopRequested && !m_EndedOnItsOwn; }
    // Whether the channel holds a converter (it holds none while its host
    // is lost).
    bool HasConverter() const;
    // The kernel id of the thread (0 when none runs).
    std::uint32_t ThreadKey() const;

    // An error of the documents log that the command's document was not
    // converted for `reason` (a failure of this process's own temporary
    // files) and that the index keeps what it had of it; it names the
    // document's address.
    static void LogKeptDocument(const AddCommand& command, const std::u16string& reason);

private:
    // The thread of one run, until `stop` is set or the spool gives no
    // more work.
    void ConvertingThread(VorskThread::EventSemaphore& stop);
    // Converts one command and hands it on; every failure of the table
    // above is handled here.
    void ConvertCommand(const AddCommandPtr& command, Vorsk::BinaryStreamBuf& attachments,
                        VorskThread::EventSemaphore& stop, RecordStage* stage);
    Vorsk::SmartPtr<RecordStage> CurrentStage() const;
    // The host was lost (`reason` says how): the pool counts the channel
    // out, the command waits again (or fails, `countLoss` and its second
    // loss) and, with `retry`, the channel waits for its host.
    void HandleRemoteHostDown(const AddCommandPtr& command, bool retry, bool countLoss, const std::u16string& reason,
                              VorskThread::EventSemaphore& stop);
    void HandleConverterUnavailable(const AddCommandPtr& command, const std::u16string& reason,
                                    VorskThread::EventSemaphore& stop);
    // Makes a new converter until the host answers or `stop` is set; true
    // once the channel has its converter (and the pool counts it in).
    bool WaitForHost(VorskThread::EventSemaphore& stop);
    // Makes the converter from the configuration copy and installs it.
    // The caller holds the configuration lock (or is the constructor).
    void CreateConverter();
    ConverterPtr CurrentConverter() const;
    void ReleaseConverter();
    // The command goes back to the conversion queue (action 5).
    void PutBack(const AddCommandPtr& command);
    // The thread decides to end after this pass.
    void EndOnItsOwn(VorskThread::EventSemaphore& stop);
    // The first conversion that returns after a local converter was made
    // again sets the pool's count of local failures back to 0.
    void LocalConversionReturned();

    ConverterManager& m_Pool;
    ConvertersConfig m_Config;
    mutable VorskThread::ReadWriteSemaphore m_ConfigLock;
    const std::u16string m_Host;
    const bool m_IsLocal;
    const std::string m_RemoteTemporaryPath;
    VorskThread::ThreadPriority::Priority m_Priority;
    const ConverterFactoryPtr m_Factory;
    const std::uint32_t m_HostRetryDelay;
    mutable std::mutex m_ConverterLock;
    ConverterPtr m_Converter;
    // Serialises Start and Stop; guards the thread object and its run's
    // stop event (manual-reset: testing it does not consume it).
    mutable std::mutex m_ThreadLock;
    std::unique_ptr<VorskThread::Thread> m_Thread;
    std::shared_ptr<VorskThread::EventSemaphore> m_Stop;
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_EndedOnItsOwn{false};
    // Cleared when a local converter was made again after it was
    // unavailable; set again by the first conversion that returns.
    std::atomic<bool> m_LocalRecovered{true};
    // The record thread of the running local thread (null otherwise).
    mutable std::mutex m_StageLock;
    Vorsk::SmartPtr<RecordStage> m_Stage;
};

using CommandConverterPtr = Vorsk::SmartPtr<CommandConverter>;

} // namespace Tolvan
