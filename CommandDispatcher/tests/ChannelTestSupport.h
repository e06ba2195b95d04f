#pragma once
// Building blocks of the converter pool's and the converting channels'
// tests: a converter whose conversions the test scripts (it stops as the
// real one does: during a conversion, or the next one; it may leave
// records whose writing the test scripts too), a factory that
// makes them and can refuse a converter host for a while, a notification
// object that records shutdown requests, and waits with a time bound.

#include <CommandDispatcher/ConverterFactory.h>

#include <Converter/CNVException.h>
#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::Testing {

// Waits up to `milliseconds` (polling) until `condition` holds.
template <class Condition>
bool WaitFor(Condition condition, std::uint32_t milliseconds = 30000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FakeConverter;

// What a fake conversion does with the document: by default it leaves it
// converted (state 0). It may throw, or wait for Stop (WaitForStop).
using FakeConversion = std::function<void(Document& document, FakeConverter& converter)>;
// What writing a record a fake conversion left does (`stopped` is the
// record's stop flag); with none set, conversions leave no record.
using FakeRecordWrite = std::function<void(Document& document, const std::atomic<bool>& stopped)>;

// The record a fake conversion leaves.
class FakeRecord : public PendingRecord {
public:
    FakeRecord(const Vorsk::SmartPtr<Document>& document, FakeRecordWrite write)
        : m_Document(document), m_Write(std::move(write))
    {
    }
    void Write() override { m_Write(*m_Document, m_Stopped); }
    void Stop() override { m_Stopped = true; }

private:
    Vorsk::SmartPtr<Document> m_Document;
    FakeRecordWrite m_Write;
    std::atomic<bool> m_Stopped{false};
};

class FakeConverter : public ConverterCallInterface {
public:
    FakeConverter(std::u16string host, bool local, std::function<FakeConversion()> conversion,
                  std::function<FakeRecordWrite()> record = {})
        : host(std::move(host)), local(local), m_Conversion(std::move(conversion)), m_Record(std::move(record))
    {
    }

    std::unique_ptr<PendingRecord> ConvertLeavingRecord(
        Vorsk::SmartPtr<Document>& document, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) override
    {
        ++leavingCalls;
        {
            std::lock_guard lock(m_Mutex);
            conversionThreads.push_back(std::this_thread::get_id());
        }
        Convert(document, entry);
        FakeRecordWrite write = m_Record ? m_Record() : FakeRecordWrite();
        if (!write)
            return nullptr;
        return std::make_unique<FakeRecord>(document, std::move(write));
    }

    void Convert(Vorsk::SmartPtr<Document>& document, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>&) override
    {
        {
            std::lock_guard lock(m_Mutex);
            if (m_StopNext) {
                m_StopNext = false;
                throw ConversionStoppedException(u"stopped before the conversion");
            }
            m_Converting = true;
            m_StopAsked = false;
            attachmentBytesAtStart.push_back(document->AttachmentBuffer().Size());
            uris.push_back(document->URI());
        }
        struct Leave {
            FakeConverter& converter;
            ~Leave()
            {
                std::lock_guard lock(converter.m_Mutex);
                converter.m_Converting = false;
                converter.m_Changed.notify_all();
            }
        } leave{*this};
        ++conversions;
        const FakeConversion conversion = m_Conversion();
        if (conversion)
            conversion(*document, *this);
        else
            document->State(Document::CONVERTED);
    }
    void Stop() const override
    {
        ++stops;
        if (onStop)
            onStop();
        std::unique_lock lock(m_Mutex);
        if (!m_Converting) {
            m_StopNext = true;
            return;
        }
        m_StopAsked = true;
        m_Changed.notify_all();
        m_Changed.wait(lock, [&] { return !m_Converting; });
    }
    void UseNewConfig(const ConvertersConfig& config) override
    {
        std::lock_guard lock(m_Mutex);
        configs.push_back(config.GetTemporaryPath());
    }
    void Priority(VorskThread::ThreadPriority::Priority priority) override { lastPriority = priority; }

    // Inside a conversion: blocks until Stop, then fails as stopped.
    void WaitForStop()
    {
        std::unique_lock lock(m_Mutex);
        waiting = true;
        m_Changed.wait(lock, [&] { return m_StopAsked; });
        waiting = false;
        throw ConversionStoppedException(u"stopped");
    }

    const std::u16string host;
    const bool local;
    // Called as Stop begins (set before the converter is handed out).
    std::function<void()> onStop;
    std::atomic<int> conversions{0};
    std::atomic<int> leavingCalls{0};
    mutable std::atomic<int> stops{0};
    std::atomic<bool> waiting{false};
    std::atomic<std::int32_t> lastPriority{-100};
    // Under the converter's lock.
    std::vector<std::uint32_t> attachmentBytesAtStart;
    std::vector<std::u16string> uris;
    std::vector<std::string> configs;
    std::vector<std::thread::id> conversionThreads;

private:
    std::function<FakeConversion()> m_Conversion;
    std::function<FakeRecordWrite()> m_Record;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    bool m_Converting = false;
    mutable bool m_StopNext = false;
    mutable bool m_StopAsked = false;
};

using FakeConverterPtr = Vorsk::SmartPtr<FakeConverter>;

// Makes fake converters; the next `refusals` host converters fail as an
// unreachable host would (VorskCOM::Exception).
class FakeConverterFactory : public ConverterFactory {
public:
    ConverterPtr CreateLocalConverter(const ConvertersConfig& config,
                                      VorskThread::ThreadPriority::Priority priority) override
    {
        return Make(u"localhost", true, config, priority);
    }
    ConverterPtr CreateHostConverter(const std::u16string& host, const ConvertersConfig& config,
                                     VorskThread::ThreadPriority::Priority priority) override
    {
        ++hostAttempts;
        if (refusals > 0) {
            --refusals;
            throw VorskCOM::Exception(static_cast<Platform::HRESULT>(0x800706BAu), nullptr);
        }
        return Make(host, false, config, priority);
    }

    // The conversion every converter made from now on runs (null: convert).
    void Conversion(FakeConversion conversion)
    {
        std::lock_guard lock(m_Mutex);
        m_Conversion = std::move(conversion);
    }
    // The record every conversion of a converter made from now on leaves
    // (null: none).
    void Record(FakeRecordWrite write)
    {
        std::lock_guard lock(m_Mutex);
        m_Record = std::move(write);
    }
    std::vector<FakeConverterPtr> Made() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Made;
    }
    // The temporary folders the made converters were configured with.
    std::vector<std::string> TemporaryPaths() const
    {
        std::lock_guard lock(m_Mutex);
        return m_TemporaryPaths;
    }
    int Conversions() const
    {
        int total = 0;
        for (const FakeConverterPtr& converter : Made())
            total += converter->conversions;
        return total;
    }

    std::atomic<int> refusals{0};
    std::atomic<int> hostAttempts{0};
    // Called as each converter is made, and as each made one is stopped
    // (set before converters are made).
    std::function<void()> onCreate;
    std::function<void()> onStop;

private:
    ConverterPtr Make(const std::u16string& host, bool local, const ConvertersConfig& config,
                      VorskThread::ThreadPriority::Priority priority)
    {
        FakeConverterPtr converter(new FakeConverter(
            host, local,
            [this] {
                std::lock_guard lock(m_Mutex);
                return m_Conversion;
            },
            [this] {
                std::lock_guard lock(m_Mutex);
                return m_Record;
            }));
        converter->lastPriority = priority;
        converter->onStop = onStop;
        if (onCreate)
            onCreate();
        std::lock_guard lock(m_Mutex);
        m_Made.push_back(converter);
        m_TemporaryPaths.push_back(config.GetTemporaryPath());
        return ConverterPtr(converter.Get());
    }

    mutable std::mutex m_Mutex;
    FakeConversion m_Conversion;
    FakeRecordWrite m_Record;
    std::vector<FakeConverterPtr> m_Made;
    std::vector<std::string> m_TemporaryPaths;
};

// Installed for a test's life: records the shutdown requests.
class ShutdownRecorder : public Vorsk::GlobalNotifications {
public:
    void ForceShutdown(const std::u16string& reason) override
    {
        std::lock_guard lock(m_Mutex);
        m_Reasons.push_back(reason);
    }
    std::vector<std::u16string> Reasons() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Reasons;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::u16string> m_Reasons;
};

class InstalledNotifications {
public:
    explicit InstalledNotifications(const Vorsk::SmartPtr<Vorsk::GlobalNotifications>& notifications)
        : m_Previous(Vorsk::GlobalNotifications::SetNotificationInterface(notifications))
    {
    }
    ~InstalledNotifications() { Vorsk::GlobalNotifications::SetNotificationInterface(m_Previous); }
    InstalledNotifications(const InstalledNotifications&) = delete;
    InstalledNotifications& operator=(const InstalledNotifications&) = delete;

private:
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_Previous;
};

} // namespace Tolvan::Testing
