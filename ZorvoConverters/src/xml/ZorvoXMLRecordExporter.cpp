#include "ZorvoXMLRecordExporter.h"

#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskXML/VorskXMLRecord.h>

namespace ZorvoConvertersNS {

XMLRecordExporter::XMLRecordExporter(OutputDevice& output, const std::string& temporaryPath)
    : m_Output(output),
      m_TemporaryPath(temporaryPath),
      m_Compressor(1, 8, 15),
      m_Compressing(nullptr, &m_Compressor, COMPRESSION_BUFFER_SIZE)
{
}

XMLRecordExporter::~XMLRecordExporter() = default;

bool XMLRecordExporter::ExportRecord(VorskXML::RecordPtr& record)
{
    const VorskXML::Record& r = *record;
    const Vorsk::SmartPtr<Document> document(
        new Document(r.XMLFileName() + u'?' + r.Path(), r.Path(), r.Date(), m_TemporaryPath));
    document->OriginalSize(r.OriginalSize());
    document->BoundConverter(CONVERTER_TYPE_RECORD);

    // A new target abandons whatever a failed record left staged, so every
    // record's data is a zlib stream of its own, header to check value.
    m_Compressing.SetBuffer(&document->CmpDocumentData());
    Vorsk::BinaryStream stream(m_Compressing);
    stream << r;
    m_Compressing.EndRun();
    m_Compressing.SetBuffer(nullptr);

    m_Output.AddAttachment(document);
    return true;
}

} // namespace ZorvoConvertersNS
