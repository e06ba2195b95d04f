/*
 * Turns a serialized record, such as XMLRecordExporter stores in its attachments, back into
 * document output. The whole record is read first, then its address, title, excerpt and fields go
 * to the document info, and its body is written as text.
 */
#include <ZorvoConverters/ZorvoRecordConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "../ZorvoRewind.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskVariant.h>
#include <VorskXML/VorskXMLRecord.h>

namespace ZorvoConvertersNS {

RecordConverter::RecordConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_RECORD, std::u16string(), temporaryPath, true, true, true, true, true, true, true)
{
}

RecordConverter::~RecordConverter() = default;

void RecordConverter::vConvert(const ConvertParams& params) const
{
    params.LogEntry->SetProgress(0.5);
    RewindBuffer(params.Input);
    OutputDevice& output = params.Output;
    output.StartDocument(OutputDevice::StartDocumentParams{params.URI});

    VorskXML::Record record;
    Vorsk::BinaryStream stream(params.Input);
    // Must mirror the stream form that ExportRecord writes with its << operator; a change to one
    // side needs the same change on the other.
    stream >> record;

    DocumentInfo& info = *output.GetDocumentInfo();
    // A record without an address of its own takes that of the document being converted.
    info.URI(record.URI().empty() ? params.URI : record.URI());
    info.Title(record.Title());
    info.Summary(record.Excerpt());
    std::string name;
    for (auto field = record.FieldBegin(); field != record.FieldEnd(); ++field) {
        // A stop ends only the copying of fields; the body and EndDocument still follow.
        if (params.StopFlag.load())
            break;
        name.clear();
        VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, field->first, name);
        info.Field(name, Vorsk::Variant(field->second));
    }

    if (!record.Body().empty()) {
        ConverterString body(record.Body());
        output.WriteString(body);
    }
    output.EndDocument();
}

} // namespace ZorvoConvertersNS
