#pragma once
// BaseConverter: the base of every converter (one class per document
// format) and the conversion pipeline around each format's own conversion.
//
// A caller fills one ConvertParams and calls Convert, which:
//   1. wraps the input: a zlib-compressed input is inflated on the fly
//      (InputDecompression), and every read throws once the stop flag is
//      raised (InterruptibleInput);
//   2. runs the converter's vConvert, which writes the document into the
//      output device and its DocumentInfo. A read past the end of the input
//      or a seek outside it becomes CorruptedDocumentException; a device
//      that reached its size limit ends the document, which counts as a
//      success with what was written;
//   3. runs the analyses the converter's switches ask for, on the device's
//      text (else its text to summarize, else the document's own summary
//      text): language detection, the summary and key-phrase step, summary
//      sentences from an excerpt, shingles;
//   4. throws StopException when the stop flag was raised, so a stopped
//      conversion never looks complete;
//   5. runs the post-conversion script, which may reject the document or
//      change its title, author, date, summary, concepts and fields.
//
// Progress goes to the parameters' log entry: 0.0, whatever vConvert
// reports, 1.0; with the summary step on, the conversion proper fills 0.0
// to 0.3 and the summary step 0.3 to 1.0 (nothing above 0.3 when it does
// not run).
//
// A converter keeps no state of a conversion: Convert and vConvert are
// const and all state lives in the parameters, the device and the objects
// made during the call, so one converter serves several threads at once.
// Converters are counted (created at 0, held by SmartPtr or
// SmartPtrToConst).

#include <ZorvoConverters/ZorvoConverterType.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskLanguage/VorskLanguage.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace VorskCOM {
class ScriptFile;
}

namespace VorskLanguage {
class StopWords;
}

namespace COMZorvoConvertersWrappersNS {
struct IDocumentInfo;
struct IPostConversion;
} // namespace COMZorvoConvertersWrappersNS

namespace ZorvoConvertersNS {

class OutputDevice;

class BaseConverter : public Vorsk::RefCounted {
public:
    // The arguments of one conversion: references and values that must
    // outlive the Convert call. Never kept by the converter.
    struct ConvertParams {
        ConvertParams(const std::u16string& uri, Vorsk::BinaryStreamBuf& input, bool compressed,
                      std::uint32_t options, const std::atomic<bool>& stopFlag, OutputDevice& output,
                      const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& logEntry,
                      VorskLanguage::Language::StemmingType stemmingType, std::uint32_t summarySize,
                      const VorskLanguage::StopWords& stopWords, std::uint32_t shingleSize,
                      std::uint32_t maxShingles, const VorskCOM::ScriptFile& postConversionScript)
            : URI(uri),
              Input(input),
              Compressed(compressed),
              Options(options),
              StopFlag(stopFlag),
              Output(output),
              LogEntry(logEntry),
              StemmingType(stemmingType),
              SummarySize(summarySize),
              StopWords(stopWords),
              ShingleSize(shingleSize),
              MaxShingles(maxShingles),
              PostConversionScript(postConversionScript)
        {
        }

        // The same parameters over another input (compressed or not).
        ConvertParams WithInput(Vorsk::BinaryStreamBuf& input, bool compressed) const
        {
            return ConvertParams(URI, input, compressed, Options, StopFlag, Output, LogEntry, StemmingType,
                                 SummarySize, StopWords, ShingleSize, MaxShingles, PostConversionScript);
        }
        // The same parameters reporting to another log entry.
        ConvertParams WithLogEntry(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& logEntry) const
        {
            return ConvertParams(URI, Input, Compressed, Options, StopFlag, Output, logEntry, StemmingType,
                                 SummarySize, StopWords, ShingleSize, MaxShingles, PostConversionScript);
        }

        // The document's URI (or file name); becomes the information's URI.
        const std::u16string& URI;
        // The document's bytes.
        Vorsk::BinaryStreamBuf& Input;
        // Input holds a zlib stream. Once inflated it reads forward only:
        // converters that need to seek copy it into memory when this is set.
        bool Compressed;
        // Bits handed to the converter unchanged: the indexer passes 1, plus
        // 2 for beautified output, plus 8 for a case-sensitive document.
        std::uint32_t Options;
        // Raised by another thread to stop the conversion; read at the
        // pipeline's checkpoints and by the interruptible input.
        const std::atomic<bool>& StopFlag;
        OutputDevice& Output;
        // Never null: receives the progress from 0.0 to 1.0.
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& LogEntry;
        // The stemmer of the excerpt summary sentences.
        VorskLanguage::Language::StemmingType StemmingType;
        // The summary's word budget; NO_SUMMARY turns the summary step off.
        std::uint32_t SummarySize;
        // The stop words of the summary step.
        const VorskLanguage::StopWords& StopWords;
        // Words per shingle.
        std::uint32_t ShingleSize;
        // Shingles kept; NO_SHINGLE turns the extraction off.
        std::uint32_t MaxShingles;
        // Runs only when both its code and its language are set.
        const VorskCOM::ScriptFile& PostConversionScript;
    };

    static constexpr VorskLanguage::Language::StemmingType DEFAULT_STEMMING_TYPE =
        VorskLanguage::Language::NO_STEMMING;
    static constexpr std::uint32_t NO_SUMMARY = 0;
    static constexpr std::uint32_t NO_SHINGLE = 0;
    // The built-in stop-word list.
    static const VorskLanguage::StopWords DEFAULT_STOP_WORDS;
    // A script with no code, language or path.
    static const VorskCOM::ScriptFile EMPTY_SCRIPT;

    ~BaseConverter() override;

    BaseConverter(const BaseConverter&) = delete;
    BaseConverter& operator=(const BaseConverter&) = delete;

    CONVERTER_TYPE_ENUM ConverterType() const { return m_ConverterType; }
    // The converter's short type text ("txt", "html"...), copied into the
    // document information; empty for converters of no single format.
    const std::u16string& FileType() const { return m_FileType; }
    const std::string& TemporaryPath() const { return m_TemporaryPath; }

    // The pipeline's switches, fixed by each converter class.
    bool SummaryStep() const { return m_SummaryStep; }
    bool LanguageDetection() const { return m_LanguageDetection; }
    bool ExcerptStep() const { return m_ExcerptStep; }
    bool ShingleExtraction() const { return m_ShingleExtraction; }
    bool InputDecompression() const { return m_InputDecompression; }
    bool InterruptibleInput() const { return m_InterruptibleInput; }
    bool PostConversionStep() const { return m_PostConversionStep; }

    // Converts the document (the steps above). Failures leave as the
    // library's exceptions; exceptions of vConvert, the detection, the
    // summary step and the script objects not named above pass unchanged.
    void Convert(const ConvertParams& params) const;

protected:
    // `temporaryPath`: the folder of temporary files (UTF-8), handed to the
    // summary step and the post-conversion script objects.
    BaseConverter(CONVERTER_TYPE_ENUM converterType, const std::u16string& fileType,
                  const std::string& temporaryPath, bool summaryStep, bool languageDetection, bool excerptStep,
                  bool shingleExtraction, bool inputDecompression, bool interruptibleInput,
                  bool postConversionStep);

    // The format's own conversion: events, strings and information into
    // params.Output, reading params.Input (already wrapped as the switches
    // say).
    virtual void vConvert(const ConvertParams& params) const = 0;

    // Applies what the script changed (its ModifiedFlags) to the device's
    // information.
    void ApplyDocumentInfoChanges(const Vorsk::SmartPtr<COMZorvoConvertersWrappersNS::IDocumentInfo>& info,
                                  const ConvertParams& params) const;

private:
    void ConvertInternal(const ConvertParams& params) const;
    void Analyse(const ConvertParams& params) const;
    void DoPostConversion(OutputDevice& output, const ConvertParams& params) const;
    void PreparePostConversion(OutputDevice& output,
                               Vorsk::SmartPtr<COMZorvoConvertersWrappersNS::IPostConversion>& post,
                               Vorsk::SmartPtr<COMZorvoConvertersWrappersNS::IDocumentInfo>& info) const;

    const CONVERTER_TYPE_ENUM m_ConverterType;
    const std::u16string m_FileType;
    const std::string m_TemporaryPath;
    const bool m_SummaryStep;
    const bool m_LanguageDetection;
    const bool m_ExcerptStep;
    const bool m_ShingleExtraction;
    const bool m_InputDecompression;
    const bool m_InterruptibleInput;
    const bool m_PostConversionStep;
};

} // namespace ZorvoConvertersNS
