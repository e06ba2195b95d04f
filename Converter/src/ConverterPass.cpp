// One conversion pass of the converter: the factory of the document's
// source, the converter by type, by content or by reference, the HTML
// device writing the stored copy and the text device with its side
// buffers, the conversion itself (its failures translated, its warnings
// logged), the stored copy finished (or dropped), the title and clickable
// address it found, the fields and the attachments, and last the
// converted-document record.

#include <Converter/Converter.h>

#include "ConverterPassBuffers.h"
#include "ConverterRecordParts.h"

#include <Converter/CNVException.h>
#include <Converter/ConvertedRecordWriter.h>

#include <Tolvan/CachedDocumentCopy.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/LoggingFields.h>

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskLogProgressWrappers.h>

#include <memory>
#include <utility>

namespace Tolvan {

namespace {

using ConverterPassDetail::PassBuffers;

void Rewind(Vorsk::BinaryStreamBuf& buffer)
{
    buffer.Flush();
    buffer.SeekG(0);
}

std::u16string Stripped(std::u16string text)
{
    Vorsk::StripLeadingBlanks(text);
    Vorsk::StripTrailingBlanks(text);
    return text;
}

// Keeps the stored copy's writer on the document's buffer for the pass
// only: a failed pass leaves no writer pointing into a document.
class StoredCopyAttachment {
public:
    StoredCopyAttachment(VorskCompression::OSeekableCompressedBuffer& writer, Vorsk::BinaryStreamBuf& target)
        : m_Writer(writer)
    {
        m_Writer.SetBuffer(&target);
    }
    ~StoredCopyAttachment() { m_Writer.SetBuffer(nullptr); }

    StoredCopyAttachment(const StoredCopyAttachment&) = delete;
    StoredCopyAttachment& operator=(const StoredCopyAttachment&) = delete;

private:
    VorskCompression::OSeekableCompressedBuffer& m_Writer;
};

bool IsWritable(const Vorsk::BinaryStreamBuf& buffer)
{
    return (buffer.GetMode() & 2) != 0;
}

// The text of the document's system field `id`, when it has one.
bool SystemFieldText(const Document& document, CustomField::SYSTEM_FIELD_ID id, std::u16string& text)
{
    const CustomField* field = document.GetCustomField(id);
    if (field == nullptr)
        return false;
    field->GetValue(text);
    return true;
}

} // namespace

void Converter::ConvertInternal(Vorsk::SmartPtr<Document>& documentHolder, SavedFields& savedFields,
                                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool summarize)
{
    namespace Z = ZorvoConvertersNS;
    Document& document = *documentHolder;
    const std::string folder = Document::GetTemporaryPath();
    Vorsk::SmartPtr<Z::MultipleOutputDevice> device(new Z::MultipleOutputDevice(folder));
    auto passBuffers = std::make_unique<PassBuffers>(folder);
    PassBuffers& buffers = *passBuffers;

    if (m_Stop)
        throw ConversionStoppedException();
    const Vorsk::SmartPtr<Z::ConvertersFactory> factory = FactoryFor(document);
    if (m_Stop)
        throw ConversionStoppedException();

    const ExtensionSettings& settings = document.GetExtensionSettings();
    Vorsk::SmartPtrToConst<Z::BaseConverter> converter;
    bool usedCopy = false;
    if (document.IsReference()) {
        converter = factory->CreateConverter(Z::CONVERTER_TYPE_VOID);
        document.Summarize(false);
    } else if (settings.DetectConverter()) {
        Rewind(document.DocumentData());
        converter = factory->CreateConverter(document.DocumentData(), true, &buffers.preProcessed, usedCopy);
    } else if (settings.ConverterType() == Z::CONVERTER_TYPE_CUSTOM) {
        converter = factory->CreateConverter(settings.CustomConverterScript(), m_Config.GetPostConversionScript());
    } else {
        converter = factory->CreateConverter(settings.ConverterType());
    }
    if (converter.IsNull())
        throw UnsupportedFileFormatException();

    // The stored copy: its header (the character set comes once the
    // conversion has told it), then the HTML version compressed after it.
    Vorsk::BinaryStreamBuf& stored = document.DataToStore();
    VorskCompression::OSeekableCompressedBuffer& storedCopy = m_RecordParts->storedCopy;
    if (IsWritable(stored))
        CachedDocumentCopy::WriteHeader(stored, 0);
    const StoredCopyAttachment attachment(storedCopy, stored);
    if (document.GenerateHTML())
        device->AddOutputDevice(
            factory->CreateOutputDevice(Z::OutputDevice::OUTPUT_HTML, 1, &storedCopy, Z::OutputDevice::Buffers()));
    const auto textDevice =
        factory->CreateOutputDevice(Z::OutputDevice::OUTPUT_TEXT, 1, &buffers.text, buffers.Extra());
    device->AddOutputDevice(textDevice);

    entry->SetField(LoggingFields::FIELD_CRAWLER_FORMAT, converter->FileType());
    const double ratio = ConvertedRecordWriter::GetConverterRatio(converter->ConverterType());
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> progress(new Vorsk::LogEntryProgressWrapper(entry, 0, ratio));

    const std::u16string fileName = document.PrintableURI().empty() ? document.URI() : document.PrintableURI();
    Vorsk::BinaryStreamBuf& input = usedCopy ? static_cast<Vorsk::BinaryStreamBuf&>(buffers.preProcessed)
                                             : document.DocumentData();
    Rewind(input);
    const std::uint32_t options = 1 | (document.Beautify() ? 2 : 0) | (document.CaseSensitive() ? 8 : 0);
    const Vorsk::SmartPtr<Z::DocumentInfo>& information = device->GetDocumentInfo();
    std::u16string text;
    if (SystemFieldText(document, CustomField::SYSCOLLECTION, text))
        information->Collection(text);
    if (SystemFieldText(document, CustomField::SYSSOURCE, text))
        information->Source(text);
    information->Date(document.ModifiedDate());
    // What the conversion may attach goes with it; the bound that stopped
    // its attachments, if any, comes back to the document.
    information->Attachments() = document.AttachmentAllowance();
    information->Attachments().Reached = ZorvoConvertersNS::AttachmentAllowance::NO_BOUND;
    const Z::BaseConverter::ConvertParams params(
        fileName, input, !usedCopy, options, m_Stop, *device, progress, document.StemmingType(),
        document.Summarize() ? m_Config.GetSummarySize() : 0,
        m_Config.GetStopWordsForPhysical(document.GetPhysicalIndexID()), 4, document.FilterDuplicate() ? 300 : 0,
        m_Config.GetPostConversionScript());
    RunTranslated([&] { converter->Convert(params); }, entry);
    document.AttachmentAllowance().Reached = information->Attachments().Reached;
    // What the converter left out of the document is said in the log; the
    // document is indexed with what was converted.
    for (const std::u16string& warning : information->Warnings())
        LogDetached(entry, Vorsk::LogEntryCallInterface::WARNING, warning);

    const bool copied = storedCopy.Size() != 0;
    storedCopy.CompressEnd();
    stored.ClearEnd();
    if (IsWritable(stored)) {
        if (copied)
            CachedDocumentCopy::SetCharset(stored, static_cast<std::uint32_t>(information->OriginalCharset()));
        else
            stored.Clear();
    }
    if (!document.IsReference()) {
        if (stored.Size() != 0 && !information->DocumentCopyProtected()) {
            document.HasHTMLVersion(true);
        } else {
            stored.Clear();
            stored.ClearMemory();
        }
    }

    const std::u16string title = Stripped(information->Title());
    if (!title.empty())
        document.Title(title);
    if (information->URI() != fileName) {
        const std::u16string address = Stripped(information->URI());
        if (!address.empty() && address != document.URI())
            document.ClickableURI(address);
    }
    AddCustomFields(document, *device, savedFields);
    ExtractAttachments(document, *device, summarize);

    if (m_Stop)
        throw ConversionStoppedException();
    Rewind(buffers.text);
    Rewind(buffers.underlined);
    Rewind(buffers.bigFont);
    Rewind(buffers.bold);
    Rewind(buffers.hidden);
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> recordProgress(
        new Vorsk::LogEntryProgressWrapper(entry, ratio, 1 - ratio));
    if (m_MayLeaveRecord && !document.IsReference())
        LeaveDocumentText(documentHolder, information, std::move(passBuffers), recordProgress);
    else
        SaveDocumentText(documentHolder, information, buffers.text, buffers.underlined, buffers.bigFont, buffers.bold,
                         buffers.hidden, recordProgress);
}

} // namespace Tolvan
