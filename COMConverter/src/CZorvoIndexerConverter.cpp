/*
 * Serves the client's calls inside the converter host: it unpacks the client's streams, runs the
 * work through a local Converter and sends back either the converted document or a failure record.
 * Initialize must succeed first, because the other calls use the converter it stores. Stop,
 * UseNewConfig and Priority can act on that converter while Convert is busy on another thread;
 * m_StateLock guards the converter pointer and the id of the converting thread, and is not held
 * while the conversion runs.
 */
#include "CZorvoIndexerConverter.h"

#include "COMConverterNotifications.h"
#include "FailureRecords.h"

#include <Converter/Converter.h>
#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>

#include <VorskCOM/VorskBinaryStreamObject.h>
#include <VorskCOM/VorskCOMLog.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskThread/VorskThisThread.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskSEHInit.h>

#include <Platform/RuntimeDirectory.h>

namespace Tolvan {

namespace {

using Priority = VorskThread::ThreadPriority::Priority;

// Sets the calling thread's priority for one Convert and puts the one it
// had back at the end. A priority the process may not take (above its base
// without the capability) leaves the thread as it is.
class ThreadPriorityScope {
public:
    explicit ThreadPriorityScope(Priority priority)
    {
        try {
            m_Before = VorskThread::ThisThread::Priority();
            // Set between reading and changing: if the read fails, the destructor has nothing to
            // restore, and if only the change fails, it puts back the value it read.
            m_Known = true;
            VorskThread::ThisThread::Priority(priority);
        } catch (const Vorsk::BaseException&) {
        }
    }
    ~ThreadPriorityScope()
    {
        if (!m_Known)
            return;
        try {
            VorskThread::ThisThread::Priority(m_Before);
        } catch (const Vorsk::BaseException&) {
            // Lowering a nice value needs the capability: the next Convert
            // sets the priority again anyway.
        }
    }
    ThreadPriorityScope(const ThreadPriorityScope&) = delete;
    ThreadPriorityScope& operator=(const ThreadPriorityScope&) = delete;

private:
    Priority m_Before = VorskThread::ThreadPriority::NORMAL;
    bool m_Known = false;
};

std::string TemporaryFolderOf(const ConvertersConfig& config)
{
    if (!config.GetTemporaryPath().empty())
        return config.GetTemporaryPath();
    std::string folder;
    Platform::TempDirectory(folder);
    return folder;
}

} // namespace

// Kept from one Convert to the next without a lock, so two conversions must not overlap on one
// object. The single buffer serves both directions: it is attached to the client's document and
// read through decompressing, then attached to the result and written through compressing.
struct CZorvoIndexerConverter::Transfer {
    VorskCOM::Buffer buffer{4096};
    VorskCompression::ZLib zlib{1, 8, 15};
    VorskCompression::OCompressedBuffer compressing{&buffer, &zlib, 65536};
    VorskCompression::ICompressedBuffer decompressing{&buffer, &zlib, 65536};
};

CZorvoIndexerConverter::CZorvoIndexerConverter() : m_Transfer(std::make_unique<Transfer>()) {}

CZorvoIndexerConverter::~CZorvoIndexerConverter() = default;

// Hands out a reference of the caller's own, so the converter is used after the lock is gone: Stop
// can get through while a conversion runs, and a converter replaced by Initialize lives on until
// its last user lets go.
Vorsk::SmartPtr<ConverterCallInterface> CZorvoIndexerConverter::CurrentConverter()
{
    const std::lock_guard<std::mutex> lock(m_StateLock);
    return m_Converter;
}

Platform::HRESULT CZorvoIndexerConverter::Initialize(VorskCOM::IVorskBinaryStream* initialisation, std::uint32_t* build)
{
    if (initialisation == nullptr || build == nullptr)
        return Platform::E_POINTER;
    try {
        VorskCOM::Buffer buffer(Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream>(initialisation), 4096);
        Vorsk::BinaryStream stream(buffer);
        ConvertersConfig config;
        std::int32_t priority = VorskThread::ThreadPriority::NORMAL;
        stream >> config >> priority;
        const std::string folder = TemporaryFolderOf(config);
        // Process-wide, and in place before the Converter is built and before Convert creates a
        // document.
        Document::SetTemporaryPath(folder);
        Vorsk::GlobalNotifications::SetNotificationInterface(
            Vorsk::SmartPtr<Vorsk::GlobalNotifications>(new Notifications(folder)));
        m_Priority = priority;
        Vorsk::SmartPtr<ConverterCallInterface> converter(
            new Converter(config, static_cast<VorskThread::ThreadPriority::Priority>(priority)));
        {
            // Stored only once it is fully built, so a failure above leaves the previous
            // converter, or none, in place.
            const std::lock_guard<std::mutex> lock(m_StateLock);
            m_Converter = converter;
        }
        *build = BUILD_NUMBER;
        return Platform::S_OK;
    } catch (const VorskCOM::Exception& error) {
        return error.Error();
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

Platform::HRESULT CZorvoIndexerConverter::Convert(VorskCOM::IVorskBinaryStream* documentStream,
                                                  VorskCOM::IVorskBinaryStream* resultStream,
                                                  VorskCOM::IVorskLogEntryCallInterface* entry, std::int32_t* state)
{
    // Written before any check, so that the early returns and a document that cannot be read also
    // give the client a defined state.
    if (state != nullptr)
        *state = Document::NOT_PROCESSED;
    const ThreadPriorityScope priority(static_cast<VorskThread::ThreadPriority::Priority>(m_Priority.load()));
    const Vorsk::SEHInit faults;
    const Vorsk::SmartPtr<ConverterCallInterface> converter = CurrentConverter();
    if (converter.IsNull())
        return Platform::E_UNEXPECTED;
    if (documentStream == nullptr || resultStream == nullptr || state == nullptr)
        return Platform::E_POINTER;
    {
        const std::lock_guard<std::mutex> lock(m_StateLock);
        m_ConvertingThread = VorskThread::ThisThread::Id();
    }
    struct Finished {
        ~Finished()
        {
            // Runs before ThreadPriorityScope restores the old priority, since finished is
            // declared later. ApplyToRunningConvert sets the priority under the same lock, so it
            // has either ended by now or finds no thread, and cannot override the restored value.
            const std::lock_guard<std::mutex> lock(self.m_StateLock);
            self.m_ConvertingThread.reset();
        }
        CZorvoIndexerConverter& self;
    } finished{*this};

    Transfer& transfer = *m_Transfer;
    Vorsk::SmartPtr<Document> document;
    try {
        transfer.buffer.SetStream(Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream>(documentStream));
        transfer.decompressing.SetBuffer(&transfer.buffer);
        document = new Document();
        Vorsk::BinaryStream reader(transfer.decompressing);
        reader >> *document;
        // Without an entry from the client a local one stands in, so the converter gets a log
        // either way.
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> log =
            entry != nullptr ? Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new VorskCOM::LogEntryCallInterface(
                                   Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface>(entry)))
                             : Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry());
        // The state is copied out on failure too, because the client sets it on its document
        // before it throws. A failure while reading the document does not come through here and
        // leaves the initial state.
        try {
            converter->Convert(document, log);
        } catch (...) {
            *state = document->State();
            throw;
        }
        *state = document->State();
        // A converted document sends its record and gives S_OK. State 3 does the same when there
        // are attachments, and otherwise sends no record and gives S_FALSE. Any other state leaves
        // the result stream alone and gives S_FALSE; the client reads a record only after S_OK.
        const bool attachments = document->AttachmentBuffer().Size() != 0;
        const bool converted = *state == Document::CONVERTED;
        const bool withoutContent = *state == 3;
        if (converted || withoutContent) {
            transfer.buffer.SetStream(Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream>(resultStream));
            // A document without content sends its record too when it
            // carries attachments: they reach the client that way.
            if (converted || attachments) {
                transfer.compressing.SetBuffer(&transfer.buffer);
                Vorsk::BinaryStream writer(transfer.compressing);
                document->StreamInConvertedDocument(writer);
                // Puts the rest of the zlib stream into transfer.buffer, which the Flush below
                // passes on to the client; in the other order the end could be missing.
                transfer.compressing.EndRun();
            }
            transfer.buffer.Flush();
        }
        return converted || (withoutContent && attachments) ? Platform::S_OK : Platform::S_FALSE;
    } catch (...) {
        const FailureRecords::Failure failure = FailureRecords::Classify(std::current_exception());
        try {
            transfer.buffer.SetStream(Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream>(resultStream));
            // Written straight to the buffer without compression, as the client's
            // ThrowStreamedException reads it without its decompressor.
            Vorsk::BinaryStream writer(transfer.buffer);
            FailureRecords::Write(writer, failure);
            transfer.buffer.Flush();
        } catch (...) {
            // The client's stream failed: it finds no usable record.
        }
        return Platform::E_ABORT;
    }
}

Platform::HRESULT CZorvoIndexerConverter::Stop()
{
    try {
        const Vorsk::SmartPtr<ConverterCallInterface> converter = CurrentConverter();
        if (converter.IsNull())
            return Platform::E_FAIL;
        // Called without m_StateLock: the end of Convert needs that lock, so a Stop that waited
        // for the conversion while holding it would never return.
        converter->Stop();
        return Platform::S_OK;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

Platform::HRESULT CZorvoIndexerConverter::UseNewConfig(VorskCOM::IVorskBinaryStream* configuration)
{
    try {
        const Vorsk::SmartPtr<ConverterCallInterface> converter = CurrentConverter();
        if (converter.IsNull() || configuration == nullptr)
            return Platform::E_FAIL;
        // A local buffer, because m_Transfer may be in use by a running Convert.
        VorskCOM::Buffer buffer(Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream>(configuration), 4096);
        Vorsk::BinaryStream stream(buffer);
        ConvertersConfig config;
        // Read whole before the converter sees it, so a read that throws leaves the configuration
        // in use unchanged.
        stream >> config;
        converter->UseNewConfig(config);
        return Platform::S_OK;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

Platform::HRESULT CZorvoIndexerConverter::Priority(VorskCOM::IVorskBinaryStream* stream)
{
    try {
        const Vorsk::SmartPtr<ConverterCallInterface> converter = CurrentConverter();
        if (converter.IsNull() || stream == nullptr)
            return Platform::E_FAIL;
        VorskCOM::Buffer buffer(Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream>(stream), 4096);
        Vorsk::BinaryStream reader(buffer);
        std::int32_t priority = VorskThread::ThreadPriority::NORMAL;
        reader >> priority;
        // The new value goes to three places: m_Priority for later Convert calls, the converter
        // itself, and the thread of a conversion under way.
        m_Priority = priority;
        converter->Priority(static_cast<VorskThread::ThreadPriority::Priority>(priority));
        ApplyToRunningConvert(static_cast<VorskThread::ThreadPriority::Priority>(priority));
        return Platform::S_OK;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

void CZorvoIndexerConverter::ApplyToRunningConvert(VorskThread::ThreadPriority::Priority priority)
{
    // Held across the change so that Convert cannot clear the thread id, and leave, between the
    // test and the use of it.
    const std::lock_guard<std::mutex> lock(m_StateLock);
    if (!m_ConvertingThread)
        return;
    try {
        VorskThread::ThisThread::Priority(priority, &*m_ConvertingThread);
    } catch (const Vorsk::BaseException&) {
        // Above the process's base without the capability: the conversion
        // keeps its priority.
    }
}

} // namespace Tolvan
