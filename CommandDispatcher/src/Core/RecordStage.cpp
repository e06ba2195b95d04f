/*
 * Writes pending records on a separate thread, passing work through the single slot m_Work. Hand
 * fills the slot, Run processes and empties it, and Process turns the outcome into a call on the
 * core. m_Lock guards the slot, m_Ending and m_Kept, and the one condition variable m_Changed
 * serves both the stage's thread and the callers waiting for a free slot.
 */
#include "RecordStage.h"

#include <CommandDispatcher/CommandConverter.h>
#include <CommandDispatcher/CommandDispatcherCore.h>

#include <Converter/CNVException.h>
#include <VorskFile/VorskFileExceptions.h>

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThreadException.h>

#include <utility>

namespace Tolvan {

RecordStage::RecordStage(CommandDispatcherCore& core, std::function<void()> conversionReturned,
                         VorskThread::ThreadPriority::Priority priority)
    : m_Core(core), m_ConversionReturned(std::move(conversionReturned))
{
    m_Thread = std::make_unique<VorskThread::Thread>("ConvertedRecord:WritingThread",
                                                     VorskThread::MakeCallable([this](void*) -> void* {
                                                         Run();
                                                         return nullptr;
                                                     }));
    m_Thread->Run();
    Priority(priority);
}

RecordStage::~RecordStage()
{
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Ending = true;
        // Shortens the wait below: Run still completes the work in the slot before it looks at
        // m_Ending. An exception kept from that work is not raised here.
        if (m_Work && m_Work->record)
            m_Work->record->Stop();
    }
    m_Changed.notify_all();
    m_Thread.reset();
}

void RecordStage::Priority(VorskThread::ThreadPriority::Priority priority)
{
    try {
        m_Thread->Priority(priority);
    } catch (const VorskThread::ThreadException&) {
        // A raise the system refuses leaves the thread as it is.
    }
}

void RecordStage::Hand(const AddCommandPtr& command, std::unique_ptr<PendingRecord> record,
                       const ConverterPtr& converter, Vorsk::BinaryStreamBuf& attachments)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [this] { return !m_Work; });
    // Raised before the new command is registered or stored, so an error from the previous command
    // leaves the stage without a half-handed one.
    RaiseKept(lock);
    // From now on a cancelled command stops its record here. The spool
    // calls StopConversion under its registry lock, so the stage's lock is
    // not held meanwhile (only this thread hands work).
    lock.unlock();
    m_Core.GetSpooler().ConversionStarted(command, ConvertingChannelPtr(this));
    lock.lock();
    auto work = std::make_unique<Work>();
    work->command = command;
    work->record = std::move(record);
    work->converter = converter;
    work->attachments = &attachments;
    m_Work = std::move(work);
    m_Changed.notify_all();
}

bool RecordStage::Uses(const Vorsk::BinaryStreamBuf& buffer) const
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    // Compares addresses, not contents. The answer turns false when Run empties the slot, after
    // Process is done with the buffer.
    return m_Work && m_Work->attachments == &buffer;
}

void RecordStage::Finish(bool stop)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    if (stop && m_Work && m_Work->record)
        m_Work->record->Stop();
    m_Changed.wait(lock, [this] { return !m_Work; });
    m_Ending = true;
    m_Changed.notify_all();
    // Run must take m_Lock again to see m_Ending and return, so joining with the lock held would
    // never end.
    lock.unlock();
    m_Thread->Join(0);
    lock.lock();
    // The thread has ended by now, so nothing can set m_Kept after this look at it.
    RaiseKept(lock);
}

void RecordStage::StopConversion()
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Work && m_Work->record)
        m_Work->record->Stop();
}

void RecordStage::RaiseKept(std::unique_lock<std::mutex>& lock)
{
    if (!m_Kept)
        return;
    // Emptied before the rethrow so that the same error is not raised a second time. The caller's
    // lock is left unlocked when the exception leaves.
    const std::exception_ptr kept = std::exchange(m_Kept, nullptr);
    lock.unlock();
    std::rethrow_exception(kept);
}

void RecordStage::Run()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_Work || m_Ending; });
        // Work goes before ending: with both a filled slot and m_Ending set, the command is still
        // processed and the thread returns on the next pass.
        if (!m_Work)
            return;
        // The reference stays valid without the lock because only this thread empties the slot and
        // Hand fills it only when empty. Other threads may meanwhile call Stop on the record, but
        // under m_Lock.
        Work& work = *m_Work;
        lock.unlock();
        Process(work);
        lock.lock();
        // The record goes before the stage is free again; the converter is
        // let go of outside the lock.
        ConverterPtr converter = std::move(work.converter);
        m_Work.reset();
        m_Changed.notify_all();
        lock.unlock();
        converter = ConverterPtr();
        lock.lock();
    }
}

void RecordStage::Process(Work& work)
{
    const AddCommandPtr& command = work.command;
    try {
        work.record->Write();
        // Reached only when Write returned normally, so the core does not get a command as
        // converted while its record is incomplete.
        m_Core.CommandConverted(command, *work.attachments);
        m_ConversionReturned();
    } catch (const ConversionStoppedException&) {
        // A stopped record skips m_ConversionReturned, unlike the two error cases below, which
        // call it before reporting the failure.
        m_Core.CommandFailed(CommandPtr(command), CommandDispatcherCore::RETRY_CONVERSION);
    } catch (const CNVException& error) {
        m_ConversionReturned();
        const LogEntryPtr& entry = command->GetLogEntry();
        entry->SetComment(error.What());
        entry->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
        entry->SetProgress(0);
        m_Core.CommandFailed(CommandPtr(command), CommandDispatcherCore::REMOVE_DOCUMENT);
    } catch (const VorskFile::FileException& error) {
        // This process's own temporary files failed, not the document: the
        // index keeps what it has of it.
        m_ConversionReturned();
        CommandConverter::LogKeptDocument(*command, error.What());
        m_Core.CommandFailed(CommandPtr(command), CommandDispatcherCore::DROP_CONVERTED);
    } catch (...) {
        // The command waits for another channel; the channel's thread
        // raises the rest.
        m_Core.CommandFailed(CommandPtr(command), CommandDispatcherCore::RETRY_STOPPED_CONVERSION);
        const std::lock_guard<std::mutex> lock(m_Lock);
        // Stored before Run empties the slot, so a Hand or Finish woken by the free slot is sure
        // to find it. The handler is still active after CommandFailed, so this is the exception
        // caught above.
        m_Kept = std::current_exception();
    }
}

} // namespace Tolvan
