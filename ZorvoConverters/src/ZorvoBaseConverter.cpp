#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDetector.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>
#include <ZorvoConverters/ZorvoSummaryStep.h>

#include "ZorvoInflatingInput.h"
#include "ZorvoRewind.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskLanguage/VorskStopWords.h>

#include <optional>

namespace ZorvoConvertersNS {

namespace {

// With the summary step on, the conversion proper fills this share of the
// progress and the summary step the rest.
constexpr double CONVERSION_SHARE = 0.3;


// The first of the buffers that holds a byte, or null.
Vorsk::BinaryStreamBuf* FirstNonEmpty(std::initializer_list<Vorsk::BinaryStreamBuf*> buffers)
{
    for (Vorsk::BinaryStreamBuf* buffer : buffers) {
        if (buffer != nullptr && buffer->Size() > 0)
            return buffer;
    }
    return nullptr;
}

} // namespace

const VorskLanguage::StopWords BaseConverter::DEFAULT_STOP_WORDS(true);
const VorskCOM::ScriptFile BaseConverter::EMPTY_SCRIPT;

BaseConverter::BaseConverter(CONVERTER_TYPE_ENUM converterType, const std::u16string& fileType,
                             const std::string& temporaryPath, bool summaryStep, bool languageDetection,
                             bool excerptStep, bool shingleExtraction, bool inputDecompression,
                             bool interruptibleInput, bool postConversionStep)
    : m_ConverterType(converterType),
      m_FileType(fileType),
      m_TemporaryPath(temporaryPath),
      m_SummaryStep(summaryStep),
      m_LanguageDetection(languageDetection),
      m_ExcerptStep(excerptStep),
      m_ShingleExtraction(shingleExtraction),
      m_InputDecompression(inputDecompression),
      m_InterruptibleInput(interruptibleInput),
      m_PostConversionStep(postConversionStep)
{
}

BaseConverter::~BaseConverter() = default;

void BaseConverter::Convert(const ConvertParams& params) const
{
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry = params.LogEntry;
    if (m_SummaryStep)
        entry = new Vorsk::LogEntryProgressWrapper(params.LogEntry, 0.0, CONVERSION_SHARE);
    ConvertInternal(params.WithLogEntry(entry));
    Analyse(params);
    if (params.StopFlag.load())
        throw StopException();
    if (m_PostConversionStep)
        DoPostConversion(params.Output, params);
}

void BaseConverter::ConvertInternal(const ConvertParams& params) const
{
    DocumentInfo& info = *params.Output.GetDocumentInfo();
    if (&info.URI() != &params.URI)
        info.URI(params.URI);
    if (!m_FileType.empty())
        info.FileType(m_FileType);

    Vorsk::BinaryStreamBuf* input = &params.Input;
    std::optional<InflatingInput> inflating;
    if (params.Compressed && m_InputDecompression) {
        inflating.emplace(*input);
        input = &inflating->Buffer();
    }
    std::optional<Vorsk::BinaryStreamInterruptableBuf> interruptible;
    if (m_InterruptibleInput) {
        interruptible.emplace(*input, params.StopFlag);
        input = &*interruptible;
    }

    try {
        params.LogEntry->SetProgress(0.0);
        vConvert(params.WithInput(*input, params.Compressed));
        params.LogEntry->SetProgress(1.0);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        throw CorruptedDocumentException();
    } catch (const VorskFile::SeekOutOfRangeException&) {
        throw CorruptedDocumentException();
    } catch (const Vorsk::BinaryStreamOperationStopped&) {
        // The stop is reported below.
    } catch (const OverflowException&) {
        // The device is full: the document ends with what it holds.
        params.Output.EndDocument();
    }
    if (params.StopFlag.load())
        throw StopException();
}

void BaseConverter::Analyse(const ConvertParams& params) const
{
    OutputDevice& output = params.Output;
    DocumentInfo& info = *output.GetDocumentInfo();
    const bool hasText = output.HasTextData();
    const bool hasTextToSummarize = output.HasTextToSummarize();
    if (!hasText && !hasTextToSummarize && info.Summary().empty() && info.Title().empty())
        return;

    Vorsk::BinaryStreamBuf* text = hasText ? output.TextData() : nullptr;
    Vorsk::BinaryStreamBuf* toSummarize = hasTextToSummarize ? output.TextToSummarize() : nullptr;
    // The document's own summary, read in place.
    VorskFile::StaticMemoryBuffer summary(static_cast<const void*>(info.Summary().data()),
                                          static_cast<std::uint32_t>(info.Summary().size() * sizeof(char16_t)));

    if (m_LanguageDetection) {
        info.m_LanguageHasBeenDetected = true;
        Detector::DetectLanguage(text, toSummarize, &summary, info.Title(), info.m_DetectedLanguage,
                                 info.m_FirstDetectedLanguageIfUnsure, info.m_FirstDetectedScore,
                                 info.m_SecondDetectedLanguageIfUnsure, info.m_SecondDetectedScore);
    }

    if (m_SummaryStep && params.SummarySize > NO_SUMMARY && IsSummaryLanguage(info.m_DetectedLanguage)) {
        Vorsk::BinaryStreamBuf* source = toSummarize != nullptr ? toSummarize
                                         : text != nullptr      ? text
                                         : summary.Size() > 0   ? &summary
                                                                : nullptr;
        if (source != nullptr) {
            RewindBuffer(*source);
            const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> summarizing(
                new Vorsk::LogEntryProgressWrapper(params.LogEntry, CONVERSION_SHARE, 1.0 - CONVERSION_SHARE));
            SummarizeText(info.m_DetectedLanguage, *source, params.SummarySize, params.StopWords, info.m_Concepts,
                          info.m_SummarySentences, params.StopFlag, m_TemporaryPath, summarizing);
        }
    }

    if (m_ExcerptStep) {
        // The document's own summary takes precedence over computed sentences.
        if (summary.Size() > 0)
            info.m_SummarySentences.clear();
        if (info.m_SummarySentences.empty()) {
            if (Vorsk::BinaryStreamBuf* source = FirstNonEmpty({&summary, toSummarize, text})) {
                RewindBuffer(*source);
                ExcerptSummary(*source, params.StemmingType, info.m_SummarySentences, params.StopFlag);
            }
        }
    }

    if (m_ShingleExtraction && params.MaxShingles > NO_SHINGLE) {
        if (Vorsk::BinaryStreamBuf* source = FirstNonEmpty({toSummarize, text, &summary})) {
            RewindBuffer(*source);
            info.m_ShingleBag.ExtractShingles(*source, params.ShingleSize, params.MaxShingles);
        }
    }
}

} // namespace ZorvoConvertersNS
