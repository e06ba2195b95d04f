#pragma once
// A dispatcher core without index for the converter pool's and the
// converting channels' tests: its pool makes fake converters, waits 20 ms
// for a lost host, and a test notification object records shutdown
// requests. Converted commands stay in the spool's indexing queue, since no
// indexing thread runs.

#include "ChannelTestSupport.h"
#include "CoreTestSupport.h"

#include <CommandDispatcher/CommandConverter.h>
#include <CommandDispatcher/ConverterManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tolvan::Testing {

class PoolFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t RETRY_DELAY = 20;

    void SetUp() override { Open(); }
    void TearDown() override { core.reset(); }

    void Open(const ConvertersConfig& config = ConvertersConfig())
    {
        core.reset();
        factory = new FakeConverterFactory();
        core = std::make_unique<CommandDispatcherCore>(scratch.File("spool"),
                                                       Vorsk::SmartPtr<KeywordIndexEngineContainer>(), config,
                                                       documentsLog, systemLog, 64);
        Pool().UseConverterFactory(factory);
        Pool().HostRetryDelay(RETRY_DELAY);
    }

    ConverterManager& Pool() { return core->GetConverterManager(); }
    CommandSpooler& Spool() { return core->GetSpooler(); }

    AddCommandPtr AddDocument(const std::u16string& uri)
    {
        const AddCommandPtr add(new AddCommand(CORE_KEY, uri, true, DocumentOf(uri), u"caption", 0,
                                               LogEntryPtr(new Vorsk::LogEntry(documentsLog))));
        Spool().AddCommand(CommandPtr(add));
        return add;
    }
    // Whether `command` waits for the indexing thread.
    bool Converted(const Command* command) const
    {
        for (const CommandPtr& queued : core->GetSpooler().GetContents().indexingQueue)
            if (queued.Get() == command)
                return true;
        return false;
    }
    bool WaitsForConversion(const Command* command) const
    {
        for (const CommandPtr& queued : core->GetSpooler().GetContents().conversionQueue)
            if (queued.Get() == command)
                return true;
        return false;
    }
    std::vector<LineLog::Line> SystemLines(Vorsk::LogEntryCallInterface::EntrySeverities severity) const
    {
        return systemLog->Lines(severity);
    }
    // The converters the factory made for channels on `local` hosts or not.
    std::vector<FakeConverterPtr> Made(bool local) const
    {
        std::vector<FakeConverterPtr> made;
        for (const FakeConverterPtr& converter : factory->Made())
            if (converter->local == local)
                made.push_back(converter);
        return made;
    }

    Vorsk::Testing::ScratchDirectory scratch;
    Vorsk::SmartPtr<CountingLog> documentsLog{new CountingLog()};
    Vorsk::SmartPtr<LineLog> systemLog{new LineLog()};
    Vorsk::SmartPtr<ShutdownRecorder> shutdowns{new ShutdownRecorder()};
    InstalledNotifications installed{Vorsk::SmartPtr<Vorsk::GlobalNotifications>(shutdowns.Get())};
    Vorsk::SmartPtr<FakeConverterFactory> factory;
    std::unique_ptr<CommandDispatcherCore> core;
};

} // namespace Tolvan::Testing
