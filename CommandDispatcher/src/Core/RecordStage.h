#pragma once
// The record thread of a local converting channel,
// "ConvertedRecord:WritingThread": it writes the converted-document record
// a conversion left pending and hands the command to the core, while the
// channel's thread has the next document converted. The conversion in the
// module and the record in this process then overlap instead of taking
// turns.
//
// One command at a time: Hand waits while the stage still works on the one
// before. What the stage does with its command is what the channel does
// after a conversion: CommandConverted (then the channel's
// conversion-returned note), or CommandFailed with the channel's actions (a
// stopped record: the command waits again; a failed one: WARNING with the
// error's text and a remove-document command in its place). An exception
// no action takes puts the command back and is raised again on the
// channel's thread by the next Hand or by Finish, so that it ends the
// channel's thread as it would have.
//
// The stage registers itself with the spool as the command's converting
// channel, so that a command replaced or deleted while its record is
// written stops that record only. Finish stops the record under way (when
// asked), waits for the stage to be idle and ends the thread; the spool's
// registry may hold the stage a little longer (a late StopConversion finds
// nothing to stop).

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/ConvertingChannelCallInterface.h>

#include <CommandDispatcher/ConverterFactory.h>

#include <Converter/ConverterCallInterface.h>

#include <VorskThread/VorskThread.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace Vorsk {
template <class SizeT>
class BinaryStreamBufT;
using BinaryStreamBuf = BinaryStreamBufT<std::uint32_t>;
} // namespace Vorsk

namespace Tolvan {

class CommandDispatcherCore;

class RecordStage : public ConvertingChannelCallInterface {
public:
    // `conversionReturned`: the channel's note after a conversion returned
    // (called on the stage's thread).
    RecordStage(CommandDispatcherCore& core, std::function<void()> conversionReturned,
                VorskThread::ThreadPriority::Priority priority);
    ~RecordStage() override;

    RecordStage(const RecordStage&) = delete;
    RecordStage& operator=(const RecordStage&) = delete;

    // Hands the command whose record is pending, with the converter that
    // left it (kept until the record is written) and the attachment buffer
    // its conversion filled (the caller leaves it alone until the stage no
    // longer uses it). Waits first while the stage works on an earlier one.
    void Hand(const AddCommandPtr& command, std::unique_ptr<PendingRecord> record, const ConverterPtr& converter,
              Vorsk::BinaryStreamBuf& attachments);
    // Whether the stage uses `buffer` now.
    bool Uses(const Vorsk::BinaryStreamBuf& buffer) const;
    // Stops the record under way (when `stop`), waits until the stage is
    // idle and ends its thread; raises what the stage's last command raised
    // that no action takes.
    void Finish(bool stop);
    // Stops the record under way; returns at once.
    void StopConversion() override;
    void Priority(VorskThread::ThreadPriority::Priority priority);

private:
    struct Work {
        AddCommandPtr command;
        std::unique_ptr<PendingRecord> record;
        ConverterPtr converter;
        Vorsk::BinaryStreamBuf* attachments = nullptr;
    };

    void Run();
    void Process(Work& work);
    // Raises, once, what the stage kept to raise on the channel's thread.
    void RaiseKept(std::unique_lock<std::mutex>& lock);

    CommandDispatcherCore& m_Core;
    const std::function<void()> m_ConversionReturned;
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::unique_ptr<Work> m_Work;  // handed, being worked on until reset
    bool m_Ending = false;
    std::exception_ptr m_Kept;
    std::unique_ptr<VorskThread::Thread> m_Thread;
};

} // namespace Tolvan
