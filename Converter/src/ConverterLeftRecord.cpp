// The record a pass leaves for later: the language accepted before the
// pass returns, the rest written by the pending record, which the
// converter waits for before it leaves another one, changes its
// configuration or goes.

#include "ConverterLeftRecord.h"

#include "ConverterProcess.h"
#include "ConverterRecordParts.h"

#include <Converter/CNVException.h>
#include <Converter/ConvertedRecordWriter.h>

#include <mutex>

namespace Tolvan {

Converter::LeftRecord::~LeftRecord()
{
    End();
}

void Converter::LeftRecord::End()
{
    if (m_Ended)
        return;
    m_Ended = true;
    m_Owner.LeftRecordEnded();
}

void Converter::LeftRecord::Write()
{
    if (m_Ended)
        return;
    // The converter's parts are free again once the record is written,
    // however the writing ends.
    struct Ending {
        LeftRecord& record;
        ~Ending() { record.End(); }
    } ending{*this};
    Document& document = *m_Document;
    RecordParts& parts = *m_Owner.m_LeftRecordParts;
    ConverterPassDetail::PassBuffers& buffers = *m_Buffers;
    // As the failures of the record step leave Convert.
    try {
        ConvertedRecordWriter(m_Owner.m_Config, parts.language, parts.didYouMean, m_Owner.m_TermPositionClasses,
                              m_Owner.m_DocumentLengthClasses, parts.compressedOutput, parts.compressedInput, m_Stop)
            .WriteRecord(m_Document, m_Information, m_LanguageText, buffers.text, buffers.underlined,
                         buffers.bigFont, buffers.bold, buffers.hidden, m_Progress);
    } catch (const ConversionStoppedException&) {
        document.State(ConverterProcess::CONVERSION_STOPPED);
        throw;
    } catch (const CNVException&) {
        FormatAndThrow(document);
    } catch (const Vorsk::BaseException&) {
        document.State(ConverterProcess::CONVERSION_FAILED);
        FormatAndThrow(document);
    } catch (...) {
        document.State(ConverterProcess::CONVERSION_FAILED);
        throw;
    }
    // The buffers' memory and files go at once.
    m_Buffers.reset();
}

void Converter::LeaveDocumentText(const Vorsk::SmartPtr<Document>& document,
                                  const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                                  std::unique_ptr<ConverterPassDetail::PassBuffers> buffers,
                                  const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry)
{
    // The parts of left records serve one at a time.
    WaitForLeftRecord();
    if (!m_LeftRecordParts)
        m_LeftRecordParts = std::make_unique<RecordParts>(m_Config);
    // The step that may refuse the document runs now, so that a refused
    // document falls back to indexing by reference as in Convert.
    const std::string languageText =
        ConvertedRecordWriter(m_Config, m_LeftRecordParts->language, m_LeftRecordParts->didYouMean,
                              m_TermPositionClasses, m_DocumentLengthClasses, m_LeftRecordParts->compressedOutput,
                              m_LeftRecordParts->compressedInput, m_Stop)
            .AcceptLanguage(*document, *documentInfo, buffers->text.Size(), progressEntry);
    {
        const std::lock_guard<std::mutex> lock(m_LeftLock);
        m_RecordLeft = true;
    }
    try {
        m_Left = std::make_unique<LeftRecord>(*this, document, documentInfo, std::move(buffers), languageText,
                                              progressEntry);
    } catch (...) {
        LeftRecordEnded();
        throw;
    }
}

void Converter::WaitForLeftRecord() const
{
    std::unique_lock<std::mutex> lock(m_LeftLock);
    m_LeftEnded.wait(lock, [this] { return !m_RecordLeft; });
}

void Converter::LeftRecordEnded()
{
    {
        const std::lock_guard<std::mutex> lock(m_LeftLock);
        m_RecordLeft = false;
    }
    m_LeftEnded.notify_all();
}

} // namespace Tolvan
