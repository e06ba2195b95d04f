#pragma once
// Helpers of the pipeline and converter tests: a converter whose own
// conversion is a function of the test, a text device that records the
// events it receives, a log entry that records the progress it is given,
// and one conversion's arguments held together.

#include "ConvertersTestDevices.h"

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogWrapper.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskLanguage/VorskStopWords.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ZorvoConverters::Testing {

using ZorvoConvertersNS::BaseConverter;

// The pipeline's seven switches, all on unless a test turns one off.
struct Switches {
    bool summary = true;
    bool language = true;
    bool excerpt = true;
    bool shingles = true;
    bool decompression = true;
    bool interruptible = true;
    bool post = true;
};

// A converter whose vConvert is the test's function.
class FunctionConverter : public BaseConverter {
public:
    using Body = std::function<void(const ConvertParams&)>;

    explicit FunctionConverter(Body body, const Switches& on = Switches(), const std::string& temporaryPath = "")
        : BaseConverter(ZorvoConvertersNS::CONVERTER_TYPE_TXT, u"test", temporaryPath, on.summary, on.language,
                        on.excerpt, on.shingles, on.decompression, on.interruptible, on.post),
          m_Body(std::move(body))
    {
    }

protected:
    void vConvert(const ConvertParams& params) const override { m_Body(params); }

private:
    Body m_Body;
};

// Reads the whole input as UTF-16 and writes it as one document of one string.
inline void PassThrough(const BaseConverter::ConvertParams& params)
{
    std::u16string text;
    params.Input.Copy(text, 0xFFFFFFFF);
    params.Output.StartDocument(ZorvoConvertersNS::OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    if (!text.empty()) {
        ZorvoConvertersNS::ConverterString string(text, 0, ZorvoConvertersNS::ConverterString::NO_POSITION,
                                                  ZorvoConvertersNS::ConverterString::NO_POSITION, 0, 0);
        params.Output.WriteString(string);
    }
    params.Output.EndDocument();
}

// A text device that lists the events it receives ("start", "end",
// "pre", "/pre", and each string's text).
class RecordingDevice : public ZorvoConvertersNS::TextOutputDevice {
public:
    explicit RecordingDevice(Vorsk::BinaryStreamBuf& output, std::uint32_t limit = 0)
        : TextOutputDevice(&output, "", 0, limit)
    {
    }

    void EndDocument() override
    {
        events.push_back("end");
        TextOutputDevice::EndDocument();
    }
    void StartPreFormattedText() override
    {
        events.push_back("pre");
        TextOutputDevice::StartPreFormattedText();
    }
    void EndPreFormattedText() override
    {
        events.push_back("/pre");
        TextOutputDevice::EndPreFormattedText();
    }

    std::vector<std::string> events;
    std::vector<std::u16string> strings;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        events.push_back("start");
        TextOutputDevice::vStartDocument(params);
    }
    void vWriteString(const ZorvoConvertersNS::ConverterString& text, const std::u16string& link) override
    {
        events.push_back("string");
        strings.push_back(text.String());
        TextOutputDevice::vWriteString(text, link);
    }
};

// A log entry that remembers every progress value; `onProgress` may act
// on a value (raise a stop flag...).
class RecordingEntry : public Vorsk::BaseLogEntryWrapper {
public:
    RecordingEntry() : BaseLogEntryWrapper(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry())) {}

    void SetProgress(double progress) override
    {
        reports.push_back(progress);
        if (onProgress)
            onProgress(progress);
        BaseLogEntryWrapper::SetProgress(progress);
    }

    std::vector<double> reports;
    std::function<void(double)> onProgress;
};

// One conversion's arguments with the defaults of the indexer: no
// summary, shingles of 4 words, no script.
struct Conversion {
    explicit Conversion(ZorvoConvertersNS::OutputDevice& device, const std::string& bytes = std::string())
        : input(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 65536), output(device)
    {
    }

    BaseConverter::ConvertParams Params() const
    {
        return BaseConverter::ConvertParams(uri, input, compressed, 1, stop, output, logEntry, stemming, summarySize,
                                            BaseConverter::DEFAULT_STOP_WORDS, 4, maxShingles, script);
    }
    void Run(const BaseConverter& converter) const { converter.Convert(Params()); }

    std::u16string uri = u"file:///docs/sample.txt";
    mutable VorskFile::MemoryBuffer input;
    bool compressed = false;
    mutable std::atomic<bool> stop{false};
    ZorvoConvertersNS::OutputDevice& output;
    Vorsk::SmartPtr<RecordingEntry> entry{new RecordingEntry};
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> logEntry{entry.Get()};
    VorskLanguage::Language::StemmingType stemming = BaseConverter::DEFAULT_STEMMING_TYPE;
    std::uint32_t summarySize = BaseConverter::NO_SUMMARY;
    std::uint32_t maxShingles = BaseConverter::NO_SHINGLE;
    VorskCOM::ScriptFile script;
};

// A fuzz target's conversion of `document` through the pipeline: false
// when a FatalException ended it, which must leave the device without
// events (the process aborts otherwise).
inline bool FuzzConversion(const BaseConverter& converter, RecordingDevice& device, const std::string& document,
                           const std::u16string& uri)
{
    Conversion conversion(device, document);
    conversion.uri = uri;
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::FatalException&) {
        if (!device.events.empty())
            std::abort();
        return false;
    }
    return true;
}

} // namespace ZorvoConverters::Testing
